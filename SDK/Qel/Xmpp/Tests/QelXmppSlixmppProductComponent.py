# A services component on the test's prosody, as the product runs one:
# it says what it is when asked for its information, answers identify with a
# hello of its own, component requests with a reply and notifies and
# update-disco with a result. The first entity that asks for its information
# (the service under test, once its discovery found it) gets, once that
# answer is out, an information request, a hello, an identify, a component
# request, a notify and an update-disco of the component's own. One line per event:
#   QelXmppSlixmppProductComponent.py <jid> <secret> <component port>
import asyncio
import sys
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

import slixmpp
from slixmpp.xmlstream.handler import Callback
from slixmpp.xmlstream.matcher import MatchXPath

INFO = 'http://jabber.org/protocol/disco#info'
HELLO = 'http://www.zoket.com/ns/QelXmppHello.xsd'
UPDATE = 'http://www.zoket.com/ns/QelXmppUpdateDisco.xsd'
MESSAGE = 'http://www.zoket.com/ns/QelXmppComponentMessage.xsd'
PROPS = 'http://www.zoket.com/ns/QelProps.xsd'

OWN_INFO = ("<query xmlns='%s'><identity category='component' type='generic'/>"
            "<identity category='zoket' type='svcs' name='Services'/>"
            "<feature var='%s'/><feature var='%s'/><feature var='%s'/><feature var='%s'/></query>"
            % (INFO, INFO, HELLO, UPDATE, MESSAGE))
OWN_HELLO = "<hello xmlns='%s' type='svcs'><props xmlns='%s'/></hello>" % (HELLO, PROPS)


def say(*words):
    print(*words, flush=True)


def element(name, namespace, iq):
    return iq.xml.find('{%s}%s' % (namespace, name))


class Services(slixmpp.ComponentXMPP):
    def __init__(self, jid, secret, port):
        super().__init__(jid, secret, '127.0.0.1', port)
        self.visitor = None
        for name, namespace, handler in (('query', INFO, self.on_info), ('identify', HELLO, self.on_identify),
                                         ('hello', HELLO, self.on_hello), ('request', MESSAGE, self.on_request),
                                         ('notify', MESSAGE, self.on_notify), ('UpdateDisco', UPDATE, self.on_update)):
            self.register_handler(
                Callback(name + namespace, MatchXPath('{%s}iq/{%s}%s' % (self.default_ns, namespace, name)), handler))
        self.add_event_handler('session_start', lambda _: say('ready'))

    def answer(self, iq, payload=None):
        if iq['type'] not in ('get', 'set'):
            return
        reply = iq.reply(clear=True)
        if payload is not None:
            reply.xml.append(ET.fromstring(payload))
        reply.send()

    def on_info(self, iq):
        if iq['type'] != 'get':
            return
        say('info from', iq['from'])
        self.answer(iq, OWN_INFO)
        if self.visitor is None:
            self.visitor = iq['from'].full
            asyncio.ensure_future(self.visit(self.visitor))

    def on_identify(self, iq):
        say('identify from', iq['from'])
        self.answer(iq)
        self.send_own(iq['from'].full, 'set', OWN_HELLO)

    def on_hello(self, iq):
        if iq['type'] == 'set':
            say('hello from', iq['from'], element('hello', HELLO, iq).get('type'))
            self.answer(iq)

    def on_request(self, iq):
        request = element('request', MESSAGE, iq)
        topic, text = request.findtext('{%s}topic' % MESSAGE), request.findtext('{%s}message' % MESSAGE)
        say('request from', iq['from'], topic, text)
        self.answer(iq, "<reply xmlns='%s'><topic>%s</topic><message>pong %s</message></reply>"
                    % (MESSAGE, escape(topic), escape(text)))

    def on_notify(self, iq):
        notify = element('notify', MESSAGE, iq)
        say('notify from', iq['from'], notify.findtext('{%s}topic' % MESSAGE))
        self.answer(iq)

    def on_update(self, iq):
        say('updatedisco from', iq['from'])
        self.answer(iq)

    def send_own(self, to, kind, payload):
        iq = self.make_iq(ito=to, itype=kind)
        iq.xml.append(ET.fromstring(payload))
        return iq.send(timeout=10)

    async def ask(self, label, to, kind, payload):
        try:
            answer = await self.send_own(to, kind, payload)
            return answer
        except slixmpp.exceptions.IqError as error:
            say(label, 'error', error.iq['error']['condition'])
        except slixmpp.exceptions.IqTimeout:
            say(label, 'timeout')
        return None

    async def visit(self, to):
        # The visitor registers us while it reads our information answer.
        await asyncio.sleep(0.3)
        info = await self.ask('info of visitor', to, 'get', "<query xmlns='%s'/>" % INFO)
        if info is not None:
            identities = sorted('%s/%s' % (i.get('category'), i.get('type'))
                                for i in info.xml.iter('{%s}identity' % INFO))
            say('info of visitor', ' '.join(identities))
        if await self.ask('hello to visitor', to, 'set', OWN_HELLO) is not None:
            say('hello to visitor result')
        if await self.ask('identify to visitor', to, 'get', "<identify xmlns='%s'/>" % HELLO) is not None:
            say('identify to visitor result')
        reply = await self.ask('request to visitor', to, 'get',
                               "<request xmlns='%s'><topic>status</topic><message>ask</message></request>" % MESSAGE)
        if reply is not None:
            say('request to visitor reply', reply.xml.findtext('.//{%s}message' % MESSAGE))
        if await self.ask('notify to visitor', to, 'set',
                          "<notify xmlns='%s'><topic>note</topic><message>n</message></notify>" % MESSAGE) is not None:
            say('notify to visitor result')
        if await self.ask('updatedisco to visitor', to, 'set', "<UpdateDisco xmlns='%s'/>" % UPDATE) is not None:
            say('updatedisco to visitor result')


if __name__ == '__main__':
    services = Services(sys.argv[1], sys.argv[2], int(sys.argv[3]))
    services.connect()
    services.loop.run_until_complete(services.disconnected)
