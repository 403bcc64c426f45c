# A raw-XML Jingle peer on the test's prosody (slixmpp has no Jingle
# plugins). It logs in, then either
#   call:   sends the target a session-initiate written after the XEP-0167 and
#           XEP-0176 examples and, once the target accepts, ends the call;
#   answer: waits for the target's session-initiate, accepts it with the same
#           content, trickles one more candidate and ends the call.
# Every jingle request it receives is acknowledged; it prints one line per
# step, each request received as its action and what it carried.
#   QelXmppSlixmppJinglePeer.py <call|answer> <jid> <password> <target full jid> <port> <server certificate>
# STARTTLS, trusting the server's own certificate.
import asyncio
import sys
import xml.etree.ElementTree as ET

import slixmpp
from slixmpp.xmlstream.handler import Callback
from slixmpp.xmlstream.matcher import MatchXPath

JINGLE = 'urn:xmpp:jingle:1'
RTP = 'urn:xmpp:jingle:apps:rtp:1'
ICE = 'urn:xmpp:jingle:transports:ice-udp:1'

DESCRIPTION = (
    "<description xmlns='urn:xmpp:jingle:apps:rtp:1' media='audio'>"
    "<payload-type id='96' name='speex' clockrate='16000'/>"
    "<payload-type id='97' name='speex' clockrate='8000'/>"
    "<payload-type id='0' name='PCMU' clockrate='8000'/>"
    "</description>")


def candidate(identifier, port):
    return ("<candidate component='1' foundation='1' generation='0' id='%s' ip='127.0.0.1' network='1' "
            "port='%d' priority='2130706431' protocol='udp' type='host'/>" % (identifier, port))


def content(name, creator, body):
    return ("<content xmlns='urn:xmpp:jingle:1' creator='%s' name='%s'>%s"
            "<transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' pwd='asd88fgpdd777uzjYhagZg' ufrag='8hhy'>"
            "%s</transport></content>" % (creator, name, body, candidate('el0747fg11', 8998)))


def describe(jingle):
    """The action and what a received jingle element carried, in one line."""
    words = [jingle.get('action')]
    for attribute in ('initiator', 'responder'):
        if jingle.get(attribute) is not None:
            words.append('%s=%s' % (attribute, jingle.get(attribute)))
    for item in jingle.findall('{%s}content' % JINGLE):
        payloads = [p.get('id') for p in item.findall('{%s}description/{%s}payload-type' % (RTP, RTP))]
        cryptos = item.findall('{%s}description/{%s}encryption/{%s}crypto' % (RTP, RTP, RTP))
        transport = item.find('{%s}transport' % ICE)
        candidates = transport.findall('{%s}candidate' % ICE) if transport is not None else []
        protocols = sorted({c.get('protocol') for c in candidates})
        words.append('content=%s creator=%s payloads=%s crypto=%d candidates=%d protocols=%s ufrag=%s' % (
            item.get('name'), item.get('creator'), ','.join(payloads), len(cryptos), len(candidates),
            ','.join(protocols), transport.get('ufrag') if transport is not None else ''))
    reason = jingle.find('{%s}reason' % JINGLE)
    if reason is not None and len(reason):
        words.append('reason=' + reason[0].tag.split('}')[1])
    return ' '.join(words)


class JinglePeer(slixmpp.ClientXMPP):
    def __init__(self, mode, jid, password, target):
        super().__init__(jid, password)
        self.mode = mode
        self.target = target
        self.sid = 'a73sjjvkla37jfea'
        self.register_handler(Callback('jingle', MatchXPath('{jabber:client}iq/{%s}jingle' % JINGLE), self.received))
        self.add_event_handler('session_start', self.start)
        self.add_event_handler('failed_auth', self.failed)

    def failed(self, _):
        print('auth failed', flush=True)
        self.disconnect()

    async def request(self, what, inner, **attributes):
        text = "<jingle xmlns='%s' action='%s' sid='%s'" % (JINGLE, what, self.sid)
        for name, value in attributes.items():
            text += " %s='%s'" % (name, value)
        iq = self.make_iq_set(ito=self.target)
        iq.append(ET.fromstring(text + '>' + inner + '</jingle>'))
        try:
            await iq.send(timeout=10)
            print(what, 'result', flush=True)
            return True
        except slixmpp.exceptions.IqError as error:
            print(what, 'error', error.iq['error']['condition'], flush=True)
        except slixmpp.exceptions.IqTimeout:
            print(what, 'timeout', flush=True)
        return False

    async def start(self, _):
        self.send_presence()
        print('ready', flush=True)
        if self.mode == 'call':
            if not await self.request('session-initiate', content('voice', 'initiator', DESCRIPTION),
                                      initiator=self.boundjid.full):
                self.disconnect()

    def received(self, iq):
        jingle = iq.xml.find('{%s}jingle' % JINGLE)
        iq.reply(clear=True).send()
        print(describe(jingle), flush=True)
        action = jingle.get('action')
        if action == 'session-accept' and self.mode == 'call':
            asyncio.ensure_future(self.end())
        elif action == 'session-initiate' and self.mode == 'answer':
            self.sid = jingle.get('sid')
            name = jingle.find('{%s}content' % JINGLE).get('name')
            asyncio.ensure_future(self.answer(name))

    async def end(self):
        await self.request('session-terminate', "<reason><success/></reason>")
        self.disconnect()

    async def answer(self, name):
        if await self.request('session-accept', content(name, 'initiator', DESCRIPTION),
                              responder=self.boundjid.full):
            trickle = ("<content creator='initiator' name='%s'><transport xmlns='%s' pwd='asd88fgpdd777uzjYhagZg' "
                       "ufrag='8hhy'>%s</transport></content>" % (name, ICE, candidate('y3s2b30v3r', 9000)))
            await self.request('transport-info', trickle)
        await self.end()


if __name__ == '__main__':
    peer = JinglePeer(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4])
    peer.ca_certs = sys.argv[6]
    peer.connect(('127.0.0.1', int(sys.argv[5])))
    peer.loop.run_until_complete(peer.disconnected)
