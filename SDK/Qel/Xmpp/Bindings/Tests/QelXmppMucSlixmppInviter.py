#!/usr/bin/python3
"""A slixmpp client that sends one direct room invitation (XEP-0249).

Usage: QelXmppMucSlixmppInviter.py <client port> <jid> <password> <invitee> <room> <password> <reason>
Prints "sent" once the invitation is out, then disconnects.
"""
import sys

import slixmpp


class Inviter(slixmpp.ClientXMPP):
    def __init__(self, jid, password, invitation):
        super().__init__(jid, password)
        self.invitation = invitation
        self.register_plugin('xep_0249')
        self.add_event_handler('session_start', self.start)

    async def start(self, _event):
        invitee, room, password, reason = self.invitation
        self.plugin['xep_0249'].send_invitation(invitee, room, password=password, reason=reason)
        print('sent', flush=True)
        self.disconnect(wait=1.0)


def main():
    inviter = Inviter(sys.argv[2], sys.argv[3], sys.argv[4:8])
    inviter['feature_mechanisms'].unencrypted_plain = True
    inviter.connect(('127.0.0.1', int(sys.argv[1])), force_starttls=False, disable_starttls=True)
    inviter.loop.run_until_complete(inviter.disconnected)


if __name__ == '__main__':
    main()
