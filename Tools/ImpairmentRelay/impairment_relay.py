#!/usr/bin/python3
"""A seeded UDP impairment relay for tests.

Forwards datagrams between the clients that send to its listening address
and one target: each client gets its own upstream socket, so answers find
their way back. Datagrams in the impaired direction(s) are dropped,
duplicated or reordered by rules and a seeded random generator, so a run is
reproducible for a given packet sequence.

Prints "READY <port>" on standard output once it listens (use port 0 for a
free port), runs until SIGTERM or SIGINT, and prints its counts on standard
error when it stops.
"""

import argparse
import random
import select
import signal
import socket
import sys
import time


def parse_address(text):
    """'a.b.c.d:port' or '[ipv6]:port' -> (family, (host, port))."""
    if text.startswith("["):
        host, _, port = text[1:].partition("]:")
        return socket.AF_INET6, (host, int(port))
    host, _, port = text.rpartition(":")
    return socket.AF_INET, (host, int(port))


class Direction:
    """The impairment of one direction: its rules, its generator, its counts."""

    def __init__(self, name, args, impaired):
        self.name = name
        self.impaired = impaired
        self.drop_first = args.drop_first
        self.drop = args.drop
        self.duplicate = args.duplicate
        self.reorder = args.reorder
        self.random = random.Random(f"{args.seed}/{name}")
        self.seen = 0
        self.counts = {"forwarded": 0, "dropped": 0, "duplicated": 0, "reordered": 0}
        self.held = None  # (socket, datagram, address, release time)
        self.hold_seconds = args.hold_ms / 1000.0

    def pass_on(self, sock, datagram, address):
        """Sends the datagram as the rules decide."""
        self.seen += 1
        if not self.impaired:
            self._send(sock, datagram, address)
            self._release()
            return
        # Every draw is made for every datagram, so one rule's outcome never
        # shifts the draws of another.
        drop_draw = self.random.random()
        duplicate_draw = self.random.random()
        reorder_draw = self.random.random()
        if self.seen <= self.drop_first or drop_draw < self.drop:
            self.counts["dropped"] += 1
            return
        copies = 2 if duplicate_draw < self.duplicate else 1
        if copies == 2:
            self.counts["duplicated"] += 1
        if reorder_draw < self.reorder and self.held is None:
            self.counts["reordered"] += 1
            self.held = (sock, datagram, address, time.monotonic() + self.hold_seconds)
            return
        for _ in range(copies):
            self._send(sock, datagram, address)
        self._release()

    def release_due(self):
        if self.held is not None and time.monotonic() >= self.held[3]:
            self._release()

    def next_release(self):
        return None if self.held is None else self.held[3]

    def _release(self):
        if self.held is not None:
            sock, datagram, address, _ = self.held
            self.held = None
            self._send(sock, datagram, address)

    def _send(self, sock, datagram, address):
        try:
            sock.sendto(datagram, address)
            self.counts["forwarded"] += 1
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--listen", required=True, help="address to listen on, e.g. 127.0.0.1:0")
    parser.add_argument("--target", required=True, help="address to forward to, e.g. 127.0.0.1:3478")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--direction", choices=["up", "down", "both"], default="up",
                        help="impaired direction: up is client to target (default)")
    parser.add_argument("--drop-first", type=int, default=0, help="drop the first N datagrams")
    parser.add_argument("--drop", type=float, default=0.0, help="probability of dropping a datagram")
    parser.add_argument("--duplicate", type=float, default=0.0, help="probability of sending a datagram twice")
    parser.add_argument("--reorder", type=float, default=0.0,
                        help="probability of holding a datagram until the next one has gone")
    parser.add_argument("--hold-ms", type=int, default=50, help="longest hold of a reordered datagram")
    args = parser.parse_args()

    family, listen_address = parse_address(args.listen)
    target_family, target_address = parse_address(args.target)
    listener = socket.socket(family, socket.SOCK_DGRAM)
    listener.bind(listen_address)
    up = Direction("up", args, args.direction in ("up", "both"))
    down = Direction("down", args, args.direction in ("down", "both"))
    upstream_of = {}  # client address -> upstream socket
    client_of = {}  # upstream socket -> client address

    running = [True]

    def stop(*_):
        running[0] = False

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    print(f"READY {listener.getsockname()[1]}", flush=True)

    while running[0]:
        deadlines = [d for d in (up.next_release(), down.next_release()) if d is not None]
        timeout = max(0.0, min(deadlines) - time.monotonic()) if deadlines else 0.2
        try:
            readable, _, _ = select.select([listener, *client_of], [], [], min(timeout, 0.2))
        except InterruptedError:
            continue
        for sock in readable:
            if sock is listener:
                datagram, client = listener.recvfrom(65535)
                upstream = upstream_of.get(client)
                if upstream is None:
                    upstream = socket.socket(target_family, socket.SOCK_DGRAM)
                    upstream_of[client] = upstream
                    client_of[upstream] = client
                up.pass_on(upstream, datagram, target_address)
            else:
                try:
                    datagram = sock.recv(65535)
                except OSError:
                    continue
                down.pass_on(listener, datagram, client_of[sock])
        up.release_due()
        down.release_due()

    for direction in (up, down):
        counts = " ".join(f"{key}={value}" for key, value in direction.counts.items())
        print(f"{direction.name}: seen={direction.seen} {counts}", file=sys.stderr, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
