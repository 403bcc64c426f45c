#!/usr/bin/python3
"""A slixmpp occupant of a room of ours (XEP-0045) that we moderate: it
joins, tells each change of its own affiliation and role, and how it was
put out of the room; one line per step.

Usage: QelXmppSlixmppBooted.py <client port> <jid> <password> <room> <nick>
"""
import asyncio
import sys

import slixmpp


class Booted(slixmpp.ClientXMPP):
    def __init__(self, jid, password, room, nick):
        super().__init__(jid, password)
        self.room, self.nick = room, nick
        self.register_plugin('xep_0045')
        self.add_event_handler('session_start', self.start)
        self.add_event_handler('muc::%s::presence' % room, self.presence)
        self.out = asyncio.Event()

    async def start(self, _event):
        await self.get_roster()
        self.send_presence()
        self.plugin['xep_0045'].join_muc(self.room, self.nick)
        try:
            await asyncio.wait_for(self.out.wait(), 30)
        except asyncio.TimeoutError:
            print('still in', flush=True)
        self.disconnect(wait=1.0)

    def presence(self, presence):
        if presence['muc']['nick'] != self.nick:
            return
        codes = sorted(int(code) for code in presence['muc']['status_codes'])
        if presence['type'] == 'unavailable':
            reason = presence.xml.find('{http://jabber.org/protocol/muc#user}x/'
                                       '{http://jabber.org/protocol/muc#user}item/'
                                       '{http://jabber.org/protocol/muc#user}reason')
            print('out %s %s' % (' '.join(str(code) for code in codes), reason.text if reason is not None else '-'),
                  flush=True)
            self.out.set()
        else:
            print('now %s %s' % (presence['muc']['affiliation'], presence['muc']['role']), flush=True)


def main():
    booted = Booted(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])
    booted['feature_mechanisms'].unencrypted_plain = True
    booted.connect(('127.0.0.1', int(sys.argv[1])), force_starttls=False, disable_starttls=True)
    booted.loop.run_until_complete(booted.disconnected)


if __name__ == '__main__':
    main()
