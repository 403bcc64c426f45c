#!/usr/bin/python3
"""A slixmpp owner of a room it makes (XEP-0045) who moderates us: once the
user `target` is in, it makes that occupant a visitor, an admin, a member,
waits for a line from it, then kicks it; after each change it prints the
role and affiliation the room then announced for the occupant, one line per
step.

Usage: QelXmppSlixmppModerator.py <client port> <jid> <password> <room> <nick> <target bare jid>
"""
import asyncio
import sys

import slixmpp


class Moderator(slixmpp.ClientXMPP):
    def __init__(self, jid, password, room, nick, target):
        super().__init__(jid, password)
        self.room, self.nick, self.target = room, nick, target
        self.register_plugin('xep_0045')
        self.presences = asyncio.Queue()
        self.heard = asyncio.Queue()
        self.add_event_handler('session_start', self.start)
        self.add_event_handler('muc::%s::presence' % room, self.presence)
        self.add_event_handler('groupchat_message', self.message)

    async def start(self, _event):
        await self.plugin['xep_0045'].join_muc_wait(self.room, self.nick, maxstanzas=0)
        form = await self.plugin['xep_0045'].get_room_config(self.room)
        await self.plugin['xep_0045'].set_room_config(self.room, form)
        print('ready', flush=True)
        try:
            await asyncio.wait_for(self.moderate(), 30)
        except asyncio.TimeoutError:
            print('timed out', flush=True)
        self.disconnect(wait=1.0)

    async def moderate(self):
        nick, kind, role, affiliation, _ = await self.presences.get()
        print('joined %s %s' % (role, affiliation), flush=True)
        muc = self.plugin['xep_0045']
        steps = [
            lambda: muc.set_role(self.room, nick, 'visitor'),
            lambda: muc.set_affiliation(self.room, 'admin', jid=self.target),
            lambda: muc.set_affiliation(self.room, 'member', jid=self.target),
        ]
        for step in steps:
            await step()
            _, kind, role, affiliation, _ = await self.presences.get()
            print('now %s %s' % (role, affiliation), flush=True)
        body = await self.heard.get()
        print('heard %s' % body, flush=True)
        await muc.set_role(self.room, nick, 'none', reason='enough')
        _, kind, role, affiliation, codes = await self.presences.get()
        print('kicked %s %s %s' % (kind, role, ' '.join(sorted(str(c) for c in codes))), flush=True)

    def presence(self, presence):
        jid = presence['muc']['jid']
        if presence['muc']['nick'] == self.nick or not jid or jid.bare != self.target:
            return
        # The target's presences: (nick, type, role, affiliation, status codes).
        self.presences.put_nowait((presence['muc']['nick'], presence['type'],
                                   presence['muc']['role'], presence['muc']['affiliation'],
                                   presence['muc']['status_codes']))

    def message(self, message):
        if message['mucnick'] != self.nick and message['body']:
            self.heard.put_nowait(message['body'])


def main():
    moderator = Moderator(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6])
    moderator['feature_mechanisms'].unencrypted_plain = True
    moderator.connect(('127.0.0.1', int(sys.argv[1])), force_starttls=False, disable_starttls=True)
    moderator.loop.run_until_complete(moderator.disconnected)


if __name__ == '__main__':
    main()
