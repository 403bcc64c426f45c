"""A raw HTTP/1.1 server for edge cases our client must survive.

Prints its port, then answers each request by its path:
  /ext        chunked body with chunk extensions and a trailer
  /split      Content-Length body, the whole answer written one byte at a time
  /split-chunked  the same with a chunked body
  /never      reads the request and never answers
  /oversized  announces and sends more than the message limit
  /huge-chunk a chunk size that overflows 64 bits
  /bad-status a status line without a numeric code
Connections stay open (keep-alive) until the client closes them.
"""
import socket
import sys
import threading
import time

BODY = b'{"servers":["a.example","b.example"]}'


def answer(path):
    if path == "/ext":
        return [b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                b"10;name=value;flag\r\n" + BODY[:16] + b"\r\n"
                + format(len(BODY) - 16, "x").encode() + b"\r\n" + BODY[16:] + b"\r\n"
                b"0;last\r\nX-Trailer: yes\r\n\r\n"]
    if path == "/split":
        whole = (b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                 + str(len(BODY)).encode() + b"\r\n\r\n" + BODY)
        return [whole[i:i + 1] for i in range(len(whole))]
    if path == "/split-chunked":
        whole = (b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                 + format(len(BODY), "X").encode() + b"\r\n" + BODY + b"\r\n0\r\n\r\n")
        return [whole[i:i + 1] for i in range(len(whole))]
    if path == "/never":
        return []
    if path == "/oversized":
        return [b"HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n", b"x" * 1100000]
    if path == "/huge-chunk":
        return [b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                b"1FFFFFFFFFFFFFFFF\r\nabc\r\n0\r\n\r\n"]
    if path == "/bad-status":
        return [b"HTTP/1.1 abc\r\nContent-Length: 0\r\n\r\n"]
    return [b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"]


def serve(connection):
    connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    pending = b""
    try:
        while True:
            while b"\r\n\r\n" not in pending:
                data = connection.recv(4096)
                if not data:
                    return
                pending += data
            head, pending = pending.split(b"\r\n\r\n", 1)
            path = head.split(b"\r\n")[0].split(b" ")[1].decode()
            pieces = answer(path)
            for piece in pieces:
                connection.sendall(piece)
                if len(pieces) > 1:
                    time.sleep(0.001)
    except OSError:
        pass
    finally:
        connection.close()


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
