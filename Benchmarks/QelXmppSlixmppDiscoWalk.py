# slixmpp on the benchmark's prosody, in one of two modes:
#   QelXmppSlixmppDiscoWalk.py rooms <jid> <password> <port> <certificate> <muc host> <count>
#     makes <count> rooms on the MUC host (they stay: the host keeps rooms
#     persistent and public) and prints "done" once the host lists them all;
#   QelXmppSlixmppDiscoWalk.py walk <jid> <password> <port> <certificate> <count>
#     logs in <count> times and walks the server's discovery tree each time,
#     printing one time in seconds per line, from the connection attempt to
#     the last answer.
# The walk follows the rules the service's own discovery follows, so both do
# the same requests: each address asked once, the domain's information and
# items, the information of every item, the items of items at most two steps
# from the domain, never the items of a conference service (its rooms); the
# requests of one step go out together.
import asyncio
import sys
import time

import slixmpp

MAX_DEPTH = 2


class RoomMaker(slixmpp.ClientXMPP):
    def __init__(self, jid, password, host, count):
        super().__init__(jid, password)
        self.register_plugin('xep_0030')
        self.register_plugin('xep_0045')
        self.host = host
        self.count = count
        self.add_event_handler('session_start', self.make)

    async def make(self, _):
        for index in range(self.count):
            self['xep_0045'].join_muc('room%03d@%s' % (index, self.host), 'maker')
        for _ in range(100):
            try:
                items = await self['xep_0030'].get_items(jid=self.host, timeout=5)
                if len(items['disco_items']['items']) >= self.count:
                    print('done', flush=True)
                    break
            except (slixmpp.exceptions.IqError, slixmpp.exceptions.IqTimeout):
                pass
            await asyncio.sleep(0.1)
        self.disconnect()


class Walker(slixmpp.ClientXMPP):
    def __init__(self, jid, password):
        super().__init__(jid, password)
        self.register_plugin('xep_0030')
        self.began = None
        self.took = None
        self.asked = set()
        self.add_event_handler('session_start', self.walk)
        self.add_event_handler('failed_auth', self.on_failure)
        self.add_event_handler('connection_failed', self.on_failure)

    def on_failure(self, reason):
        print('failed', reason, file=sys.stderr, flush=True)
        self.disconnect()

    async def info(self, address, depth):
        if ('info', address) in self.asked:
            return
        self.asked.add(('info', address))
        try:
            answer = await self['xep_0030'].get_info(jid=address, cached=False)
        except (slixmpp.exceptions.IqError, slixmpp.exceptions.IqTimeout):
            return
        identities = answer['disco_info']['identities']
        features = answer['disco_info']['features']
        conference = any(category == 'conference' for category, *_ in identities)
        if 'http://jabber.org/protocol/disco#items' in features and depth < MAX_DEPTH and not conference:
            await self.items(address, depth)

    async def items(self, address, depth):
        if ('items', address) in self.asked:
            return
        self.asked.add(('items', address))
        try:
            answer = await self['xep_0030'].get_items(jid=address)
        except (slixmpp.exceptions.IqError, slixmpp.exceptions.IqTimeout):
            return
        await asyncio.gather(*(self.info(item[0], depth + 1) for item in answer['disco_items']['items']))

    async def walk(self, _):
        await self.info(self.boundjid.domain, 0)
        self.took = time.perf_counter() - self.began
        self.disconnect()


def main():
    mode, jid, password, port, certificate = sys.argv[1:6]
    if mode == 'rooms':
        maker = RoomMaker(jid, password, sys.argv[6], int(sys.argv[7]))
        maker.ca_certs = certificate
        maker.connect(('127.0.0.1', int(port)))
        maker.loop.run_until_complete(maker.disconnected)
        return
    for _ in range(int(sys.argv[6])):
        walker = Walker(jid, password)
        walker.ca_certs = certificate
        walker.began = time.perf_counter()
        walker.connect(('127.0.0.1', int(port)))
        walker.loop.run_until_complete(walker.disconnected)
        if walker.took is None:
            print('failed', flush=True)
            sys.exit(1)
        print(f'{walker.took:.6f}', flush=True)


if __name__ == '__main__':
    main()
