#!/usr/bin/python3
"""A slixmpp component (XEP-0114) speaking the product's own extensions.

Usage: QelXmppComponentSlixmppPeer.py <component port> <jid> <secret>
Prints "ready" once connected. Every iq it receives that carries one of the
product's extension elements is answered with a result carrying the same
element, parsed by ElementTree and serialised again; every message with a
camera-control element comes back the same way. A message whose body is
"send" is answered with the product's example stanzas, written as raw XML.
For each element it echoes it prints one line: the element's name, its
attributes and the texts of its children, so that the test compares fields.
"""
import copy
import sys
import xml.etree.ElementTree as ET

import slixmpp
from slixmpp.xmlstream.handler import Callback
from slixmpp.xmlstream.matcher import MatchXPath

HOST = 'http://www.zoket.com/ns/'
COMPONENT = HOST + 'QelXmppComponentMessage.xsd'
HELLO = HOST + 'QelXmppHello.xsd'
PROPS = HOST + 'QelProps.xsd'
UPDATE = HOST + 'QelXmppUpdateDisco.xsd'
FECC = HOST + 'QelXmppFecc.xsd'
NAMESPACES = (COMPONENT, HELLO, UPDATE)

EXAMPLES = [
    "<iq type='set' id='c1'><request xmlns='%s'><topic>recording</topic>"
    "<message>{\"action\":\"start\"}</message></request></iq>" % COMPONENT,
    "<iq type='set' id='c2'><notify xmlns='%s'><topic>roster</topic><message>changed &amp; saved</message>"
    "<extra xmlns='urn:example:kept' n='1'>x</extra></notify></iq>" % COMPONENT,
    "<iq type='result' id='c3'><reply xmlns='%s'><topic>recording</topic><message>ok</message></reply></iq>"
    % COMPONENT,
    "<iq type='get' id='c4'><identify xmlns='%s'/></iq>" % HELLO,
    "<iq type='set' id='c5'><hello xmlns='%s' type='gateway'><props xmlns='%s'><name>Gateway 1</name>"
    "<pool>eu</pool><loc lat='3000' lon='-600'/></props></hello></iq>" % (HELLO, PROPS),
    "<iq type='set' id='c6'><UpdateDisco xmlns='%s'><feature xmlns='http://jabber.org/protocol/disco#info' "
    "var='urn:xmpp:jingle:1'/></UpdateDisco></iq>" % UPDATE,
    "<message type='chat' id='c7'><fecc xmlns='%s'><cmds source='far'><go param='pan' vel='1.5'/>"
    "<stop param='pan'/><nudge param='zoom' nudges='2'/><set param='tilt' val='-0.25'/></cmds></fecc></message>"
    % FECC,
]


def local(element):
    return element.tag.rsplit('}', 1)[-1]


def fields(element):
    children = ' '.join('%s=%s' % (local(child), (child.text or '')) for child in element)
    attributes = ' '.join('%s=%s' % item for item in sorted(element.attrib.items()))
    return '%s [%s] %s' % (local(element), attributes, children)


class Peer(slixmpp.ComponentXMPP):
    def __init__(self, jid, secret, port):
        super().__init__(jid, secret, '127.0.0.1', port)
        self.add_event_handler('session_start', self.start)
        for namespace in NAMESPACES:
            self.register_handler(Callback('echo ' + namespace, MatchXPath('{jabber:component:accept}iq/{%s}*'
                                                                           % namespace), self.echo_iq))
        self.register_handler(Callback('echo fecc', MatchXPath('{jabber:component:accept}message/{%s}fecc' % FECC),
                                       self.echo_message))
        self.add_event_handler('message', self.on_message)

    async def start(self, _event):
        print('ready', flush=True)

    def echo_iq(self, iq):
        element = list(iq.xml)[0]
        print(fields(element), flush=True)
        if iq['type'] in ('get', 'set'):
            reply = iq.reply()
            reply.xml.append(ET.fromstring(ET.tostring(element)))
            reply.send()

    def echo_message(self, message):
        element = message.xml.find('{%s}fecc' % FECC)
        print(fields(element.find('{%s}cmds' % FECC)), flush=True)
        back = self.make_message(mto=message['from'], mfrom=message['to'], mtype='chat')
        back.xml.append(copy.deepcopy(element))
        back.send()

    def on_message(self, message):
        if message['body'] != 'send':
            return
        for example in EXAMPLES:
            addressed = example.replace(' id=', " from='%s' to='%s' id=" % (message['to'], message['from']), 1)
            self.send_raw(addressed)


def main():
    peer = Peer(sys.argv[2], sys.argv[3], int(sys.argv[1]))
    peer.connect()
    peer.loop.run_until_complete(peer.disconnected)


if __name__ == '__main__':
    main()
