#!/usr/bin/python3
"""A slixmpp occupant of a room of ours (XEP-0045): it joins, greets the
room, answers the first message of another occupant, then leaves; one line
per step.

Usage: QelXmppSlixmppOccupant.py <client port> <jid> <password> <room> <nick> <room password>
"""
import asyncio
import sys

import slixmpp


class Occupant(slixmpp.ClientXMPP):
    def __init__(self, jid, password, room, nick, room_password):
        super().__init__(jid, password)
        self.room, self.nick, self.room_password = room, nick, room_password
        self.register_plugin('xep_0045')
        self.add_event_handler('session_start', self.start)
        self.add_event_handler('groupchat_message', self.message)
        self.add_event_handler('muc::%s::got_online' % room, self.online)
        self.answered = asyncio.Event()

    async def start(self, _event):
        await self.get_roster()
        self.send_presence()
        self.plugin['xep_0045'].join_muc(self.room, self.nick, password=self.room_password)
        print('joining', flush=True)
        try:
            await asyncio.wait_for(self.answered.wait(), 20)
        except asyncio.TimeoutError:
            print('no message', flush=True)
        self.plugin['xep_0045'].leave_muc(self.room, self.nick)
        self.disconnect(wait=1.0)

    def online(self, presence):
        nick = presence['muc']['nick']
        if nick == self.nick:
            print('joined', flush=True)
            self.send_message(mto=self.room, mbody='hello from carol', mtype='groupchat')
        else:
            print('occupant %s %s' % (presence['muc']['affiliation'], presence['muc']['role']), flush=True)

    def message(self, message):
        if message['mucnick'] == self.nick or not message['body']:
            return
        print('heard %s' % message['body'], flush=True)
        self.answered.set()


def main():
    occupant = Occupant(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6])
    occupant['feature_mechanisms'].unencrypted_plain = True
    occupant.connect(('127.0.0.1', int(sys.argv[1])), force_starttls=False, disable_starttls=True)
    occupant.loop.run_until_complete(occupant.disconnected)


if __name__ == '__main__':
    main()
