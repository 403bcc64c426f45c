#!/usr/bin/python3
"""Checks of the impairment relay against a UDP echo target on loopback."""

import os
import socket
import subprocess
import sys
import threading
import unittest

RELAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "impairment_relay.py")


class Echo:
    """Echoes every datagram back to its sender until closed."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.settimeout(0.1)
        self.port = self.sock.getsockname()[1]
        self.received = []
        self.running = True
        self.thread = threading.Thread(target=self._run)
        self.thread.start()

    def _run(self):
        while self.running:
            try:
                datagram, source = self.sock.recvfrom(65535)
            except socket.timeout:
                continue
            self.received.append(datagram)
            self.sock.sendto(datagram, source)

    def close(self):
        self.running = False
        self.thread.join()
        self.sock.close()


class Relay:
    def __init__(self, target_port, *rules):
        self.process = subprocess.Popen(
            [sys.executable, RELAY, "--listen", "127.0.0.1:0", "--target", f"127.0.0.1:{target_port}", *rules],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().split()
        assert line[0] == "READY", line
        self.port = int(line[1])

    def stop(self):
        self.process.terminate()
        _, errors = self.process.communicate(timeout=5)
        return errors


class RelayTest(unittest.TestCase):
    def setUp(self):
        self.echo = Echo()
        self.client = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.client.settimeout(0.5)

    def tearDown(self):
        self.client.close()
        self.echo.close()

    def exchange(self, relay, payloads):
        answers = []
        for payload in payloads:
            self.client.sendto(payload, ("127.0.0.1", relay.port))
        try:
            while True:
                answers.append(self.client.recv(65535))
        except socket.timeout:
            pass
        return answers

    def test_drop_first_drops_exactly_the_first(self):
        relay = Relay(self.echo.port, "--drop-first", "2")
        try:
            answers = self.exchange(relay, [b"1", b"2", b"3", b"4"])
        finally:
            errors = relay.stop()
        self.assertEqual(answers, [b"3", b"4"])
        self.assertIn("up: seen=4 forwarded=2 dropped=2", errors)

    def test_same_seed_same_outcome(self):
        outcomes = []
        for _ in range(2):
            relay = Relay(self.echo.port, "--seed", "7", "--drop", "0.5")
            try:
                outcomes.append(self.exchange(relay, [bytes([i]) for i in range(20)]))
            finally:
                relay.stop()
        self.assertEqual(outcomes[0], outcomes[1])
        self.assertTrue(0 < len(outcomes[0]) < 20)

    def test_duplicate_and_reorder(self):
        relay = Relay(self.echo.port, "--duplicate", "1")
        try:
            self.assertEqual(self.exchange(relay, [b"a"]), [b"a", b"a"])
        finally:
            relay.stop()
        relay = Relay(self.echo.port, "--reorder", "1", "--hold-ms", "1000")
        try:
            answers = self.exchange(relay, [b"a", b"b"])
        finally:
            relay.stop()
        self.assertEqual(answers, [b"b", b"a"])

    def test_answers_are_left_alone_unless_asked(self):
        relay = Relay(self.echo.port, "--direction", "down", "--drop-first", "1")
        try:
            answers = self.exchange(relay, [b"x", b"y"])
        finally:
            relay.stop()
        self.assertEqual(self.echo.received, [b"x", b"y"])
        self.assertEqual(answers, [b"y"])


if __name__ == "__main__":
    unittest.main()
