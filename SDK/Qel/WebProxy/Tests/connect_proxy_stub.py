"""A CONNECT proxy for the tests: answers by a script chosen on the command
line, logs every request header it reads (one JSON string per line) and, once
it has answered 200, echoes the tunnel's bytes.

Usage: connect_proxy_stub.py <mode> <port file> <request log> [<certificate> <key>]
Modes: open, basic, ntlm, garbage, silent. With a certificate and key the
proxy is reached over TLS.
"""
import base64
import json
import socket
import socketserver
import ssl
import struct
import sys

MODE, PORT_FILE, LOG = sys.argv[1], sys.argv[2], sys.argv[3]
CHALLENGE = (b"NTLMSSP\0" + struct.pack("<I", 2) + struct.pack("<HHI", 0, 0, 48)
             + struct.pack("<I", 0x00088205) + bytes.fromhex("0123456789abcdef") + bytes(8)
             + struct.pack("<HHI", 0, 0, 48))
BODY = b"<html>HTTP/1.1 200 OK\r\n\r\nnot yet</html>"


def read_header(sock, pending):
    while b"\r\n\r\n" not in pending:
        chunk = sock.recv(4096)
        if not chunk:
            return None, b""
        pending += chunk
    header, rest = pending.split(b"\r\n\r\n", 1)
    with open(LOG, "a") as log:
        log.write(json.dumps(header.decode("latin-1")) + "\n")
    return header.decode("latin-1"), rest


def authorization(header):
    for line in header.split("\r\n"):
        if line.lower().startswith("proxy-authorization:"):
            return line.split(":", 1)[1].strip()
    return ""


def denied(schemes, body=b"denied"):
    lines = ["HTTP/1.1 407 Proxy Authentication Required"]
    lines += ["Proxy-Authenticate: " + s for s in schemes]
    lines += ["Content-Length: %d" % len(body), "", ""]
    return "\r\n".join(lines).encode() + body


def echo(sock, rest):
    if rest:
        sock.sendall(rest)
    while True:
        chunk = sock.recv(4096)
        if not chunk:
            return
        sock.sendall(chunk)


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        sock = self.request
        pending = b""
        while True:
            header, pending = read_header(sock, pending)
            if header is None:
                return
            auth = authorization(header)
            if MODE == "silent":
                continue
            if MODE == "garbage":
                sock.sendall(b"SSH-2.0-nothing here\r\n" * 4000)
                return
            if MODE == "open":
                sock.sendall(b"junk HTTP/1.1 200 Connection established\r\nVia: stub\r\n\r\nhello")
                return echo(sock, pending)
            if MODE == "basic":
                if auth == "Basic " + base64.b64encode(b"ann:s3cret").decode():
                    sock.sendall(b"HTTP/1.0 200 OK\r\n\r\n")
                    return echo(sock, pending)
                sock.sendall(denied(["Digest realm=x", 'Basic realm="stub"']))
                continue
            if MODE == "ntlm":
                if not auth:
                    sock.sendall(denied(["Negotiate", "NTLM"]))
                    return
                token = base64.b64decode(auth.split(" ", 1)[1])
                kind = struct.unpack("<I", token[8:12])[0]
                if kind == 1:
                    # The body mentions HTTP: only its length tells where it ends.
                    sock.sendall(denied(["NTLM " + base64.b64encode(CHALLENGE).decode()], BODY))
                    continue
                length, _, offset = struct.unpack("<HHI", token[36:44])
                user = token[offset:offset + length].decode("utf-16-le")
                sock.sendall(b"HTTP/1.1 200 OK\r\n\r\n" if user == "ann" else denied(["NTLM"]))
                return echo(sock, pending)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


server = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) > 5:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[4], sys.argv[5])
    server.socket = context.wrap_socket(server.socket, server_side=True)
with open(PORT_FILE + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.rename(PORT_FILE + ".tmp", PORT_FILE)
server.serve_forever()
