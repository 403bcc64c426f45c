# A user directory on the test's prosody for the service's discovery: it
# says what it is when asked for its information and offers a search form,
# printing "ready" once connected and one line per request:
#   QelXmppSlixmppDiscoComponent.py <jid> <secret> <component port>
import sys
import xml.etree.ElementTree as ET

import slixmpp
from slixmpp.xmlstream.handler import Callback
from slixmpp.xmlstream.matcher import MatchXPath

INFO = 'http://jabber.org/protocol/disco#info'
SEARCH = 'jabber:iq:search'

ANSWERS = {
    INFO: ("<query xmlns='%s'><identity category='directory' type='user' name='People'/>"
           "<feature var='%s'/><feature var='%s'/><feature var='urn:xmpp:receipts'/></query>" % (INFO, INFO, SEARCH)),
    SEARCH: ("<query xmlns='%s'><instructions>Find a colleague</instructions><nick/>"
             "<x xmlns='jabber:x:data' type='form'>"
             "<field type='hidden' var='FORM_TYPE'><value>jabber:iq:search</value></field>"
             "<field type='text-single' label='Nick name' var='nick'/></x></query>" % SEARCH),
}


class Directory(slixmpp.ComponentXMPP):
    def __init__(self, jid, secret, port):
        super().__init__(jid, secret, '127.0.0.1', port)
        for namespace in ANSWERS:
            self.register_handler(Callback(namespace, MatchXPath('{%s}iq/{%s}query' % (self.default_ns, namespace)),
                                           self.answer))
        self.add_event_handler('session_start', lambda _: print('ready', flush=True))

    def answer(self, iq):
        namespace = next(ns for ns in ANSWERS if iq.xml.find('{%s}query' % ns) is not None)
        print('%s %s' % (iq['type'], namespace), flush=True)
        reply = iq.reply(clear=True)
        reply.xml.append(ET.fromstring(ANSWERS[namespace]))
        reply.send()


if __name__ == '__main__':
    directory = Directory(sys.argv[1], sys.argv[2], int(sys.argv[3]))
    directory.connect()
    directory.loop.run_until_complete(directory.disconnected)
