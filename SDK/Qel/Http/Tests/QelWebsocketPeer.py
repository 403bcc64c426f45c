"""A WebSocket server (python3-websockets) for our client, over TLS.

Arguments: certificate and key files. Prints its port, then one line per
connection that ends: "closed CODE REASON" with what the client sent.
It offers the subprotocol "xmpp" and answers each connection by its path:
  /echo       the chosen subprotocol (or "none"), then every message echoed
  /fragments  a text message in three fragments and a binary one in two,
              then echo
  /ping       a ping that must be answered, then "pong received", then echo
  /close/N    closes with status N and the reason "server says bye"
  /abort      drops the TCP connection without a close frame
"""
import asyncio
import ssl
import sys

import websockets


async def echo(ws):
    async for message in ws:
        await ws.send(message)


async def handle(ws, path):
    try:
        if path == "/echo":
            await ws.send(ws.subprotocol or "none")
            await echo(ws)
        elif path == "/fragments":
            await ws.send(["<a ", "b='1'", "/>"])
            await ws.send([b"\x00\x01", b"\x02"])
            await echo(ws)
        elif path == "/ping":
            pong = await ws.ping(b"are you there")
            await asyncio.wait_for(pong, 5)
            await ws.send("pong received")
            await echo(ws)
        elif path.startswith("/close/"):
            await ws.close(int(path[len("/close/"):]), "server says bye")
        elif path == "/abort":
            ws.transport.abort()
            return
    except websockets.ConnectionClosed:
        pass
    await ws.wait_closed()
    print("closed", ws.close_code, ws.close_reason, flush=True)


async def main():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    async with websockets.serve(handle, "127.0.0.1", 0, ssl=context, subprotocols=["xmpp"],
                                ping_interval=None) as server:
        print(server.sockets[0].getsockname()[1], flush=True)
        await asyncio.Future()


asyncio.run(main())
