"""A second, independent writer and reader of XMPP payloads: slixmpp's own
stanza classes, with Debian's interpreter.

  write        prints the payloads slixmpp builds, one element per line
  read FILE    reads one payload per line of FILE, as the same kinds in the
               same order as `write` prints them, and prints what slixmpp
               sees in each, one line each
"""
import datetime
import sys

from slixmpp import Iq, Message
from slixmpp.plugins.xep_0033 import stanza as addresses
from slixmpp.plugins.xep_0184 import stanza as receipts
from slixmpp.plugins.xep_0203 import stanza as delay
from slixmpp.stanza import roster
from slixmpp.xmlstream import ET, register_stanza_plugin, tostring

register_stanza_plugin(Message, receipts.Request)
register_stanza_plugin(Message, receipts.Received)
register_stanza_plugin(Message, addresses.Addresses)
register_stanza_plugin(Message, delay.Delay)
register_stanza_plugin(Iq, roster.Roster)


def child(stanza, tag):
    return tostring(stanza.xml.find(tag))


def write():
    message = Message()
    message['request_receipt'] = True
    print(child(message, '{urn:xmpp:receipts}request'))
    message = Message()
    message['receipt'] = 'richard2-4.1.247'
    print(child(message, '{urn:xmpp:receipts}received'))
    message = Message()
    message['addresses'].add_address(atype='to', jid='hildjj@jabber.org/Work', desc='Joe & "Hildebrand"')
    message['addresses'].add_address(atype='cc', jid='jer@jabber.org/Home', delivered=True)
    message['addresses'].add_address(atype='bcc', uri='mailto:a@b?x=1&y=<2>')
    print(child(message, '{http://jabber.org/protocol/address}addresses'))
    message = Message()
    message['delay']['from'] = 'capulet.com'
    message['delay']['stamp'] = datetime.datetime(2002, 9, 10, 23, 8, 25, tzinfo=datetime.timezone.utc)
    message['delay']['text'] = 'Offline <Storage>'
    print(child(message, '{urn:xmpp:delay}delay'))
    iq = Iq()
    iq['roster']['ver'] = 'ver11'
    iq['roster']['items'] = {
        'romeo@example.net': {'name': 'Romeo', 'subscription': 'both', 'groups': ['Friends', 'Lovers']},
        'nurse@example.com': {'name': 'Nurse', 'subscription': 'none', 'ask': 'subscribe', 'groups': []},
    }
    print(child(iq, '{jabber:iq:roster}query'))


def read(path):
    with open(path, encoding='utf-8') as lines:
        payloads = [line.rstrip('\n') for line in lines if line.strip()]
    wrap = lambda kind, payload: ET.fromstring('<%s xmlns="jabber:client">%s</%s>' % (kind, payload, kind))
    message = Message(xml=wrap('message', payloads[0]))
    print('request', message['request_receipt'])
    message = Message(xml=wrap('message', payloads[1]))
    print('received', message['receipt'])
    message = Message(xml=wrap('message', payloads[2]))
    for address in message['addresses']:
        print('address', address['type'], address['jid'], address['uri'], address['desc'], address['delivered'])
    message = Message(xml=wrap('message', payloads[3]))
    print('delay', message['delay']['from'], message['delay']['stamp'].isoformat(), message['delay']['text'])
    iq = Iq(xml=wrap('iq', payloads[4]))
    print('roster', iq['roster']['ver'])
    for jid, item in sorted(iq['roster']['items'].items(), key=lambda pair: str(pair[0])):
        print('item', jid, item['name'], item['subscription'], item['ask'] or '-', ','.join(sorted(item['groups'])))


if __name__ == '__main__':
    if sys.argv[1:] == ['write']:
        write()
    elif len(sys.argv) == 3 and sys.argv[1] == 'read':
        read(sys.argv[2])
    else:
        sys.exit(__doc__)
