"""A raw HTTP/1.1 server for edge cases our client must survive.

Prints its port, then answers each request by its path:
  /ext        chunked body with chunk extensions and a trailer
  /split      Content-Length body, the whole answer written one byte at a time
  /split-chunked  the same with a chunked body
  /never      reads the request and never answers
  /oversized  announces and sends more than the message limit
  /huge-chunk a chunk size that overflows 64 bits
  /bad-status a status line without a numeric code
  /continue   an unasked "100 Continue", then the answer in a later write
  /interims   "102 Processing" and "103 Early Hints" with a header, then the
              answer, all in one write
  /late-trailer  a chunked body whose last chunk line, trailer field and
              final empty line each come in a write of their own
  /no-content 204 announcing a length it does not send
  /not-modified  304 announcing the length of the body it does not send
  /until-close  a body of 5000 bytes without length or chunks, in pieces,
              ended by closing the connection
Answers to HEAD announce the body's length and send none. Connections stay
open (keep-alive) until the client closes them, except after /until-close.
"""
import socket
import sys
import threading
import time

BODY = b'{"servers":["a.example","b.example"]}'
UNTIL_CLOSE_BODY = bytes(ord("a") + i % 26 for i in range(5000))
PAUSE = 0.05


def answer(method, path):
    """The writes of the answer; None between two writes is a pause."""
    if method == "HEAD":
        return [b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                + str(len(BODY)).encode() + b"\r\n\r\n"]
    if path == "/continue":
        return [b"HTTP/1.1 100 Continue\r\n\r\n", None,
                b"HTTP/1.1 200 OK\r\nContent-Length: " + str(len(BODY)).encode() + b"\r\n\r\n" + BODY]
    if path == "/interims":
        return [b"HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n"
                b"HTTP/1.1 200 OK\r\nContent-Length: " + str(len(BODY)).encode() + b"\r\n\r\n" + BODY]
    if path == "/late-trailer":
        return [b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                + format(len(BODY), "x").encode() + b"\r\n" + BODY + b"\r\n0\r\n", None,
                b"X-Checksum: 1234\r\n", None, b"\r\n"]
    if path == "/no-content":
        return [b"HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n"]
    if path == "/not-modified":
        return [b"HTTP/1.1 304 Not Modified\r\nETag: \"1\"\r\nContent-Length: "
                + str(len(BODY)).encode() + b"\r\n\r\n"]
    if path == "/until-close":
        return [b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n"
                + UNTIL_CLOSE_BODY[:1000], None, UNTIL_CLOSE_BODY[1000:3000], None, UNTIL_CLOSE_BODY[3000:]]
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
            method, path = head.split(b"\r\n")[0].decode().split(" ")[:2]
            pieces = answer(method, path)
            for piece in pieces:
                if piece is None:
                    time.sleep(PAUSE)
                    continue
                connection.sendall(piece)
                if len(pieces) > 1:
                    time.sleep(0.001)
            if path == "/until-close":
                return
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
