"""An independent ICE agent for the interop tests: one aioice connection on
loopback, driven by JSON lines.

Out (stdout), one object per line:
  {"event": "gathered", "ufrag", "pwd", "candidates": [candidate attribute texts]}
  {"event": "connected", "controlling": bool} or {"event": "failed", "reason"}
  {"event": "echoed"} after the first datagram received was sent back
  {"event": "closed"}
In (stdin), one line: {"ufrag", "pwd", "candidates": [candidate attribute texts]}.
"""

import argparse
import asyncio
import json
import sys

import aioice
import aioice.ice


def emit(**fields):
    sys.stdout.write(json.dumps(fields) + "\n")
    sys.stdout.flush()


async def read_line():
    loop = asyncio.get_running_loop()
    return await loop.run_in_executor(None, sys.stdin.readline)


async def run(arguments):
    # aioice leaves loopback addresses out of gathering; the tests run on
    # loopback only, so gathering is given exactly the loopback address.
    address = "::1" if arguments.ipv6 else "127.0.0.1"
    aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: [address]
    connection = aioice.Connection(
        ice_controlling=arguments.controlling, components=1, use_ipv4=not arguments.ipv6, use_ipv6=arguments.ipv6
    )
    if arguments.tie_breaker is not None:
        connection._tie_breaker = arguments.tie_breaker
    await connection.gather_candidates()
    emit(
        event="gathered",
        ufrag=connection.local_username,
        pwd=connection.local_password,
        candidates=[c.to_sdp() for c in connection.local_candidates],
    )
    remote = json.loads(await read_line())
    connection.remote_username = remote["ufrag"]
    connection.remote_password = remote["pwd"]
    for text in remote["candidates"]:
        await connection.add_remote_candidate(aioice.Candidate.from_sdp(text))
    await connection.add_remote_candidate(None)
    try:
        await asyncio.wait_for(connection.connect(), arguments.timeout)
    except (ConnectionError, asyncio.TimeoutError) as error:
        emit(event="failed", reason=str(error) or type(error).__name__)
        await connection.close()
        emit(event="closed")
        return 1
    emit(event="connected", controlling=connection.ice_controlling)
    try:
        data, component = await asyncio.wait_for(connection.recvfrom(), arguments.timeout)
        await connection.sendto(b"echo:" + data, component)
        emit(event="echoed")
    except (ConnectionError, asyncio.TimeoutError) as error:
        emit(event="failed", reason=str(error) or type(error).__name__)
    # Let the peer's last retransmissions and the echo leave before closing.
    await asyncio.sleep(0.2)
    await connection.close()
    emit(event="closed")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--controlling", type=int, choices=(0, 1), required=True)
    parser.add_argument("--ipv6", action="store_true")
    parser.add_argument("--tie-breaker", type=int)
    parser.add_argument("--timeout", type=float, default=10.0)
    arguments = parser.parse_args()
    arguments.controlling = bool(arguments.controlling)
    sys.exit(asyncio.run(run(arguments)))


if __name__ == "__main__":
    main()
