"""Time for two aioice agents, each in a network namespace of its own behind
a NAT, to reach a nominated pair: the reference figure beside ours.

Each agent runs its own asyncio loop on a thread that first entered its
namespace, so the sockets it opens live there; the descriptions (credentials
and candidates, server-reflexive ones from --stun) go between the threads
inside the process. A run lasts from the start of gathering until both
agents connected.

Prints one JSON object: the median and every run in milliseconds and, per
run, the candidate types of the pair each agent nominated or accepted
("local -> remote", controlling agent first); or {"error": text}.
"""

import argparse
import asyncio
import ctypes
import json
import logging
import os
import statistics
import sys
import threading
import time

import aioice

CLONE_NEWNET = 0x40000000
LIBC = ctypes.CDLL(None, use_errno=True)


def enter_network_namespace(path):
    """Moves the calling thread (only) into the network namespace at path."""
    descriptor = os.open(path, os.O_RDONLY | os.O_CLOEXEC)
    try:
        if LIBC.setns(descriptor, CLONE_NEWNET) != 0:
            error = ctypes.get_errno()
            raise OSError(error, os.strerror(error), path)
    finally:
        os.close(descriptor)


class Agent:
    """One aioice connection on a loop of its own, on a thread in its namespace."""

    def __init__(self, namespace, controlling, stun_server, timeout, started, finished):
        self.namespace = namespace
        self.controlling = controlling
        self.stun_server = stun_server
        self.timeout = timeout
        self.started_together = started
        self.finished_together = finished
        self.peer = None
        self.loop = None
        self.description = None
        self.started = self.connected = None
        self.pair = None
        self.error = None
        self.thread = threading.Thread(target=self.run)

    def deliver(self, description):
        """Called from the peer's thread with its credentials and candidates."""
        self.loop.call_soon_threadsafe(self.description.set_result, description)

    def run(self):
        try:
            enter_network_namespace(self.namespace)
            asyncio.run(self.main())
        except threading.BrokenBarrierError:
            self.error = self.error or "the peer agent did not start"
        except Exception as error:  # reported to the parent, never raised past the thread
            self.error = "%s: %s" % (type(error).__name__, error)
            self.started_together.abort()
            self.finished_together.abort()

    async def main(self):
        self.loop = asyncio.get_running_loop()
        self.description = self.loop.create_future()
        connection = aioice.Connection(
            ice_controlling=self.controlling, components=1, stun_server=self.stun_server, use_ipv6=False
        )
        # Both loops exist (and can be delivered to) once both threads pass.
        self.started_together.wait()
        self.started = time.perf_counter()
        try:
            await asyncio.wait_for(self.connect(connection), self.timeout)
            self.connected = time.perf_counter()
            # aioice offers no public view of the nominated pair.
            pair = connection._nominated[1]
            self.pair = "%s -> %s" % (pair.local_candidate.type, pair.remote_candidate.type)
        except asyncio.TimeoutError:
            self.error = "no nominated pair within %g s" % self.timeout
        except ConnectionError as error:
            self.error = str(error)
        finally:
            # The first agent done still answers the other's checks until
            # that one is done too.
            await self.loop.run_in_executor(None, self.wait_for_peer)
            await connection.close()

    def wait_for_peer(self):
        try:
            self.finished_together.wait()
        except threading.BrokenBarrierError:
            pass

    async def connect(self, connection):
        await connection.gather_candidates()
        self.peer.deliver((connection.local_username, connection.local_password, connection.local_candidates))
        ufrag, password, candidates = await self.description
        connection.remote_username, connection.remote_password = ufrag, password
        for candidate in candidates:
            await connection.add_remote_candidate(candidate)
        await connection.add_remote_candidate(None)
        await connection.connect()


def once(arguments):
    """One run: milliseconds and pair types, or raises RuntimeError."""
    host, port = arguments.stun.rsplit(":", 1)
    stun_server = (host, int(port))
    started, finished = (threading.Barrier(2, timeout=arguments.timeout) for _ in range(2))
    a = Agent(arguments.a_netns, True, stun_server, arguments.timeout, started, finished)
    b = Agent(arguments.b_netns, False, stun_server, arguments.timeout, started, finished)
    a.peer, b.peer = b, a
    for agent in (a, b):
        agent.thread.start()
    for agent in (a, b):
        agent.thread.join()
    errors = [agent.error for agent in (a, b) if agent.error]
    if errors:
        raise RuntimeError("; ".join(errors))
    elapsed = max(a.connected, b.connected) - min(a.started, b.started)
    return elapsed * 1000.0, [a.pair, b.pair]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--a-netns", required=True, help="controlling agent's network namespace (a path)")
    parser.add_argument("--b-netns", required=True, help="controlled agent's network namespace (a path)")
    parser.add_argument("--stun", required=True, help="STUN server as address:port")
    parser.add_argument("--timeout", type=float, default=30.0)
    arguments = parser.parse_args()
    # With QEL_AIOICE_LOG set, aioice's own log goes to standard error, for
    # reading a failing run.
    if os.environ.get("QEL_AIOICE_LOG"):
        logging.basicConfig(level=logging.DEBUG, format="%(relativeCreated)d %(threadName)s %(message)s")
    try:
        results = [once(arguments) for _ in range(arguments.runs)]
    except (RuntimeError, OSError) as error:
        print(json.dumps({"error": str(error)}))
        return 1
    runs = [milliseconds for milliseconds, _ in results]
    print(json.dumps({"median_ms": statistics.median(runs), "runs_ms": runs, "pairs": [p for _, p in results]}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
