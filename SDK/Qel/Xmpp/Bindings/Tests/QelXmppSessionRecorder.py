"""Records the server's side of a client session with prosody, flight by
flight (what the server sends before the client must answer), as the
stream root's reader meets it: over TCP with STARTTLS (the bytes after the
TLS handshake as they are decrypted) or over WebSocket (each frame's text).

Usage: QelXmppSessionRecorder.py tls|websocket PORT USER PASSWORD OUT_PREFIX
Writes OUT_PREFIX-1.xml, OUT_PREFIX-2.xml, ... and exits 0 when the session
went through: authentication, restart, bind, presence, a ping and a chat to
itself. Loopback only; the server's certificate is not checked (the test's
own, made for localhost).
"""

import base64
import os
import socket
import ssl
import struct
import sys

HOST = "localhost"
HEADER = ("<?xml version='1.0'?><stream:stream to='%s' version='1.0' xmlns='jabber:client' "
          "xmlns:stream='http://etherx.jabber.org/streams'>" % HOST)
OPEN = "<open xmlns='urn:ietf:params:xml:ns:xmpp-framing' to='%s' version='1.0'/>" % HOST


def tls_context():
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return context


class TcpSession:
    def __init__(self, port):
        self.socket = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.pending = b""

    def send(self, text):
        self.socket.sendall(text.encode())

    def until(self, end):
        """The bytes up to and including `end`, as text."""
        while end.encode() not in self.pending:
            chunk = self.socket.recv(65536)
            if not chunk:
                raise RuntimeError("the server closed before " + end)
            self.pending += chunk
        cut = self.pending.index(end.encode()) + len(end)
        taken, self.pending = self.pending[:cut], self.pending[cut:]
        return taken.decode()

    def start_tls(self):
        self.socket = tls_context().wrap_socket(self.socket, server_hostname=HOST)


class WebSocketSession:
    def __init__(self, port):
        raw = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.socket = tls_context().wrap_socket(raw, server_hostname=HOST)
        key = base64.b64encode(os.urandom(16)).decode()
        self.socket.sendall(("GET /xmpp-websocket HTTP/1.1\r\nHost: %s\r\nUpgrade: websocket\r\n"
                             "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n"
                             "Sec-WebSocket-Protocol: xmpp\r\n\r\n" % (HOST, key)).encode())
        self.pending = b""
        while b"\r\n\r\n" not in self.pending:
            self.pending += self.socket.recv(4096)
        head, self.pending = self.pending.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise RuntimeError("no upgrade: " + head.decode(errors="replace"))

    def send(self, text):
        payload = text.encode()
        mask = os.urandom(4)
        if len(payload) < 126:
            head = struct.pack("!BB", 0x81, 0x80 | len(payload))
        else:
            head = struct.pack("!BBH", 0x81, 0x80 | 126, len(payload))
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.socket.sendall(head + mask + masked)

    def take(self, count):
        while len(self.pending) < count:
            chunk = self.socket.recv(65536)
            if not chunk:
                raise RuntimeError("the server closed")
            self.pending += chunk
        taken, self.pending = self.pending[:count], self.pending[count:]
        return taken

    def frame(self):
        first, second = self.take(2)
        length = second & 0x7F
        if length == 126:
            length = struct.unpack("!H", self.take(2))[0]
        elif length == 127:
            length = struct.unpack("!Q", self.take(8))[0]
        return first & 0x0F, self.take(length)

    def until(self, end):
        """The text frames up to and including the one holding `end`."""
        text = ""
        while end not in text:
            opcode, payload = self.frame()
            if opcode == 8:
                raise RuntimeError("the server closed: " + payload[2:].decode(errors="replace") + " after " + text)
            if opcode == 1:
                text += payload.decode()
        return text


def plain(user, password):
    return base64.b64encode(("\0%s\0%s" % (user, password)).encode()).decode()


def session_steps(user, password):
    """What the client sends after each flight, and where the next ends.
    Stanzas name their namespace, as WebSocket framing has no stream to
    inherit it from."""
    jid = "%s@%s" % (user, HOST)
    return [
        ("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>%s</auth>" % plain(user, password),
         "/>"),
        (None, "</stream:features>"),
        ("<iq xmlns='jabber:client' type='set' id='bind-1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><resource>desk</resource>"
         "</bind></iq>", "</iq>"),
        ("<presence xmlns='jabber:client'/>"
         "<iq xmlns='jabber:client' type='get' id='ping-1' to='%s'><ping xmlns='urn:xmpp:ping'/></iq>"
         "<message xmlns='jabber:client' to='%s/desk' type='chat' id='m1'><body>to myself</body></message>" % (HOST, jid),
         "</message>"),
    ]


def record(mode, port, user, password, prefix):
    flights = []
    if mode == "tls":
        session = TcpSession(port)
        session.send(HEADER)
        flights.append(session.until("</stream:features>"))
        session.send("<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>")
        flights.append(session.until("/>"))
        session.start_tls()
        session.send(HEADER)
        flights.append(session.until("</stream:features>"))
        restart = HEADER
    else:
        session = WebSocketSession(port)
        session.send(OPEN)
        flights.append(session.until("</stream:features>"))
        restart = OPEN
    for sent, end in session_steps(user, password):
        session.send(restart if sent is None else sent)
        flights.append(session.until(end))
    for number, flight in enumerate(flights, 1):
        with open("%s-%d.xml" % (prefix, number), "w", encoding="utf-8") as out:
            out.write(flight)


if __name__ == "__main__":
    record(sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5])
