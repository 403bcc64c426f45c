"""A raw WebSocket server that sends what a proper server never would.

Prints its port. Each connection gets a correct opening handshake, then by
its path:
  /oversized-ping  a ping with 126 payload bytes
  /fragmented-ping a ping without its final flag
  /huge-length     a binary frame whose 64-bit length has its top bit set
  /overlong        a 16-bit length field holding 100
  /unknown-opcode  a frame with opcode 3
  /lenient         a text frame with reserved bits set, a masked text frame
                   and a text frame that is not UTF-8, then a close (1000)
After that it reads the client's frames and prints "close CODE REASON" for
its close frame, answers it with a close and ends the connection.
"""
import base64
import hashlib
import socket
import struct
import sys
import threading

GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


def frame(opcode, payload, fin=True, rsv=0, mask=None, length=None):
    head = bytes([(0x80 if fin else 0) | rsv | opcode])
    length = len(payload) if length is None else length
    mask_bit = 0x80 if mask else 0
    if length < 126:
        head += bytes([mask_bit | length])
    elif length < 65536:
        head += bytes([mask_bit | 126]) + struct.pack(">H", length)
    else:
        head += bytes([mask_bit | 127]) + struct.pack(">Q", length)
    if mask:
        head += mask
        payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
    return head + payload


BAD = {
    "/oversized-ping": frame(9, b"p" * 126),
    "/fragmented-ping": frame(9, b"p", fin=False),
    "/huge-length": b"\x82\x7f\x80\x00\x00\x00\x00\x00\x00\x00",
    "/overlong": b"\x82\x7e\x00\x64" + b"x" * 100,
    "/unknown-opcode": frame(3, b"?"),
    "/lenient": frame(1, b"rsv", rsv=0x70) + frame(1, b"masked", mask=b"\x01\x02\x03\x04")
    + frame(1, b"\xff\xfe") + frame(8, struct.pack(">H", 1000) + b"done"),
}


def read_exactly(connection, count):
    data = b""
    while len(data) < count:
        chunk = connection.recv(count - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def read_frame(connection):
    first, second = read_exactly(connection, 2)
    length = second & 0x7f
    if length == 126:
        length = struct.unpack(">H", read_exactly(connection, 2))[0]
    elif length == 127:
        length = struct.unpack(">Q", read_exactly(connection, 8))[0]
    mask = read_exactly(connection, 4) if second & 0x80 else b"\0\0\0\0"
    payload = bytes(b ^ mask[i % 4] for i, b in enumerate(read_exactly(connection, length)))
    return first & 0x0f, payload


def serve(connection):
    with connection:
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = connection.recv(4096)
            if not chunk:
                return
            head += chunk
        lines = head.decode("latin-1").split("\r\n")
        path = lines[0].split(" ")[1]
        key = next(line.split(":", 1)[1].strip() for line in lines if line.lower().startswith("sec-websocket-key:"))
        accept = base64.b64encode(hashlib.sha1(key.encode() + GUID).digest()).decode()
        connection.sendall(("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Accept: " + accept + "\r\nSec-WebSocket-Protocol: xmpp\r\n\r\n").encode())
        connection.sendall(BAD[path])
        try:
            while True:
                opcode, payload = read_frame(connection)
                if opcode == 8:
                    code = struct.unpack(">H", payload[:2])[0] if len(payload) >= 2 else 0
                    print("close", code, payload[2:].decode("utf-8", "replace"), flush=True)
                    if path != "/lenient":
                        connection.sendall(frame(8, payload[:2]))
                    return
        except (EOFError, OSError):
            print("ended without close", flush=True)


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


main()
