#!/usr/bin/python3
"""A slixmpp client that sends every jingle iq it receives back to its sender.

Usage: QelJingleSlixmppRelay.py <client port> <jid> <password>
Prints "ready" once its session has started, then relays until killed.
"""
import copy
import sys

import slixmpp
from slixmpp.xmlstream.handler import Callback
from slixmpp.xmlstream.matcher import MatchXPath

JINGLE = '{urn:xmpp:jingle:1}jingle'


class Relay(slixmpp.ClientXMPP):
    def __init__(self, jid, password):
        super().__init__(jid, password)
        self.add_event_handler('session_start', self.start)
        self.register_handler(Callback('jingle relay', MatchXPath('{jabber:client}iq/' + JINGLE), self.relay))

    async def start(self, _event):
        self.send_presence()
        print('ready', flush=True)

    def relay(self, iq):
        jingle = iq.xml.find(JINGLE)
        iq.reply().send()
        back = self.make_iq_set(ito=iq['from'])
        back.xml.append(copy.deepcopy(jingle))
        back.send()


def main():
    relay = Relay(sys.argv[2], sys.argv[3])
    relay['feature_mechanisms'].unencrypted_plain = True
    relay.connect(('127.0.0.1', int(sys.argv[1])), force_starttls=False, disable_starttls=True)
    relay.loop.run_until_complete(relay.disconnected)


if __name__ == '__main__':
    main()
