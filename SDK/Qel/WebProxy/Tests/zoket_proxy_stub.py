"""A proxy for the UDP tunnel tests: speaks the framed 16-byte-header messages
over TCP, holds real UDP sockets on 127.0.0.1 for its clients and logs every
message it reads (one JSON object per line).

Usage: zoket_proxy_stub.py <mode> <port file> <event log> [<certificate> <key>]
With a certificate and key the proxy is reached over TLS.
Modes: normal; refuse, unexpected, empty, silent, close (answers to the create
request); nostart (start refused); deaf (the first stream ignores pings);
noreplace (replace refused); unconfirmed (pings and replace requests go
unanswered); slowping (ping responses wait for "!pong"); pairend (the socket it reports is port 65535).
A datagram that reaches a held UDP socket and starts with "!" is a command
instead: "!raw <hex>" sends those message bytes to the socket's client,
"!close" closes the client's stream, "!pong" sends the ping responses held.
"""
import json
import os
import socket
import socketserver
import ssl
import struct
import sys
import threading

MODE, PORT_FILE, LOG = sys.argv[1], sys.argv[2], sys.argv[3]
LOCK = threading.Lock()
HELD = {}  # port -> Held
STREAMS = [0]


def log(event):
    with LOCK, open(LOG, "a") as out:
        out.write(json.dumps(event) + "\n")


def message(kind, value=0, body=b""):
    return struct.pack(">II8x", kind, value) + body


class Stream:
    def __init__(self, sock, number):
        self.sock, self.number, self.lock = sock, number, threading.Lock()
        self.held_pongs = []

    def send(self, data):
        with self.lock:
            try:
                self.sock.sendall(b"LM\0\0" + struct.pack(">I", len(data)) + data)
            except OSError:
                pass


class Held:
    """A UDP socket of a client, forwarding what it receives to its stream."""

    def __init__(self, udp, stream):
        self.udp, self.stream = udp, stream
        threading.Thread(target=self.run, daemon=True).start()

    def run(self):
        while True:
            try:
                data, (host, port) = self.udp.recvfrom(65535)
            except OSError:
                return
            if data.startswith(b"!raw "):
                self.stream.send(bytes.fromhex(data[5:].decode()))
            elif data == b"!close":
                self.stream.sock.shutdown(socket.SHUT_RDWR)
            elif data == b"!pong":
                pongs, self.stream.held_pongs = self.stream.held_pongs, []
                for value in pongs:
                    self.stream.send(message(20092, value))
            else:
                source = ("%s:%d" % (host, port)).encode()
                self.stream.send(message(2007, len(source), source + data))


def bind_udp(port):
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    if port:
        udp.bind(("127.0.0.1", port))
        return udp
    # An even port whose successor is free too, so that pairs can follow.
    while True:
        udp.bind(("127.0.0.1", 0))
        port = udp.getsockname()[1]
        if port % 2 == 0 and port < 65534:
            probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            try:
                probe.bind(("127.0.0.1", port + 1))
                probe.close()
                return udp
            except OSError:
                probe.close()
        udp.close()
        udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)


def handle(stream, kind, value, body):
    if kind == 2004:
        if MODE in ("refuse", "unexpected", "empty", "silent", "close"):
            reply = {"refuse": message(20041), "unexpected": message(20050), "empty": message(20040)}
            if MODE == "close":
                stream.sock.shutdown(socket.SHUT_RDWR)
            elif MODE in reply:
                stream.send(reply[MODE])
            return
        if MODE == "pairend":
            stream.send(message(20040, 0, b"127.0.0.1:65535"))
            return
        try:
            udp = bind_udp(int(body))
        except OSError:
            stream.send(message(20041))
            return
        port = udp.getsockname()[1]
        with LOCK:
            HELD[port] = Held(udp, stream)
        stream.send(message(20040, 0, ("127.0.0.1:%d" % port).encode()))
    elif kind == 2005:
        stream.send(message(20051 if MODE == "nostart" else 20050))
    elif kind == 2007:
        address, datagram = body[:value].decode(), body[value:]
        host, _, port = address.rpartition(":")
        held = [h for h in HELD.values() if h.stream is stream]
        try:
            held[0].udp.sendto(datagram, (host, int(port)))
        except (OSError, ValueError, IndexError):
            stream.send(message(20100))
    elif kind == 20091:
        if MODE == "slowping":
            stream.held_pongs.append(value)
        elif not (MODE == "deaf" and stream.number == 1) and MODE != "unconfirmed":
            stream.send(message(20092, value))
    elif kind == 20042:
        held = HELD.get(value & 0xFFFF)
        if MODE == "noreplace" or held is None:
            stream.send(message(20044))
            return
        held.stream = stream
        if MODE != "unconfirmed":
            stream.send(message(20043))


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        with LOCK:
            STREAMS[0] += 1
            stream = Stream(self.request, STREAMS[0])
        pending, parts = b"", b""
        while True:
            try:
                chunk = self.request.recv(65536)
            except OSError:
                chunk = b""
            if not chunk:
                log({"stream": stream.number, "closed": True})
                return
            pending += chunk
            while len(pending) >= 8 and len(pending) >= 8 + struct.unpack(">I", pending[4:8])[0]:
                length = struct.unpack(">I", pending[4:8])[0]
                last = pending[3] == 0
                parts += pending[8:8 + length]
                pending = pending[8 + length:]
                if not last:
                    continue
                whole, parts = parts, b""
                kind, value = struct.unpack(">II", whole[:8])
                body = whole[16:]
                log({"stream": stream.number, "type": kind, "value": value, "body": body.hex()})
                handle(stream, kind, value, body)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    tls = None

    def get_request(self):
        sock, address = super().get_request()
        return (self.tls.wrap_socket(sock, server_side=True) if self.tls else sock), address

    def handle_error(self, request, client_address):
        pass  # a refused handshake ends that stream only


server = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) > 5:
    server.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    server.tls.load_cert_chain(sys.argv[4], sys.argv[5])
with open(PORT_FILE + ".tmp", "w") as out:
    out.write(str(server.server_address[1]))
os.rename(PORT_FILE + ".tmp", PORT_FILE)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
