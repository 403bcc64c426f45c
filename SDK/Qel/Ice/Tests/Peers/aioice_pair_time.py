"""Time for two aioice agents on loopback to reach a nominated pair, the
reference figure beside ours. Prints one JSON object: the median and every
run in milliseconds."""

import argparse
import asyncio
import json
import statistics
import time

import aioice
import aioice.ice


async def once(address):
    aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: [address]
    ipv6 = ":" in address
    a = aioice.Connection(ice_controlling=True, use_ipv4=not ipv6, use_ipv6=ipv6)
    b = aioice.Connection(ice_controlling=False, use_ipv4=not ipv6, use_ipv6=ipv6)
    start = time.perf_counter()
    await asyncio.gather(a.gather_candidates(), b.gather_candidates())
    for x, y in ((a, b), (b, a)):
        x.remote_username, x.remote_password = y.local_username, y.local_password
        for c in y.local_candidates:
            await x.add_remote_candidate(c)
        await x.add_remote_candidate(None)
    await asyncio.gather(a.connect(), b.connect())
    elapsed = time.perf_counter() - start
    await asyncio.gather(a.close(), b.close())
    return elapsed * 1000.0


async def main(arguments):
    runs = [await once(arguments.address) for _ in range(arguments.runs)]
    print(json.dumps({"median_ms": statistics.median(runs), "runs_ms": runs}))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--address", default="127.0.0.1")
    asyncio.run(main(parser.parse_args()))
