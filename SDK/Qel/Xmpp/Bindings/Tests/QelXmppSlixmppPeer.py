"""A second, independent writer and reader of XMPP payloads: slixmpp's own
stanza classes, with Debian's interpreter.

  write        prints the payloads slixmpp builds, one element per line
  read FILE    reads one payload per line of FILE, as the same kinds in the
               same order as `write` prints them, and prints what slixmpp
               sees in each, one line each
  stanzas      prints whole stanzas slixmpp builds (message, presence, iq
               error, iq get), one per line
  read-stanzas FILE
               reads one stanza per line of FILE, in the order `stanzas`
               prints them, and prints what slixmpp sees in each
  search       prints the discovery answers and the search request and
               result (data forms, paging) slixmpp builds, one a line
  read-search FILE
               reads them back, in that order, and prints what slixmpp sees
"""
import datetime
import sys

from slixmpp import Iq, Message, Presence
from slixmpp.plugins.xep_0004 import stanza as forms
from slixmpp.plugins.xep_0030 import stanza as disco
from slixmpp.plugins.xep_0055 import stanza as search
from slixmpp.plugins.xep_0059 import stanza as rsm
from slixmpp.plugins.xep_0085 import stanza as chatstates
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
register_stanza_plugin(Message, chatstates.Active)
register_stanza_plugin(disco.DiscoInfo, forms.Form, iterable=True)
register_stanza_plugin(search.Search, forms.Form)
register_stanza_plugin(search.Search, rsm.Set)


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


def stanzas():
    message = Message(sto='juliet@example.com/balcony', sfrom='romeo@example.net/orchard', stype='chat')
    message['id'] = 'ktx72v49'
    message['body'] = 'Art thou not Romeo, & a Montague?'
    message['subject'] = 'Balcony'
    message['thread'] = 'e0ffe42b28561960c6b12b944a092794b9683a38'
    message['lang'] = 'en'
    message['request_receipt'] = True
    message['chat_state'] = 'active'
    print(tostring(message.xml))
    presence = Presence(sfrom='romeo@example.net/orchard')
    presence['show'] = 'dnd'
    presence['status'] = 'Wooing <Juliet>'
    presence['priority'] = -3
    print(tostring(presence.xml))
    iq = Iq(sto='romeo@example.net/orchard', sfrom='example.net', stype='error')
    iq['id'] = 'rg1'
    iq['error']['type'] = 'cancel'
    iq['error']['condition'] = 'item-not-found'
    iq['error']['text'] = 'No such "item"'
    print(tostring(iq.xml))
    iq = Iq(sto='example.net', stype='get')
    iq['id'] = 'ping-1'
    iq.xml.append(ET.Element('{urn:xmpp:ping}ping'))
    print(tostring(iq.xml))


def read_stanzas(path):
    with open(path, encoding='utf-8') as lines:
        texts = [line.rstrip('\n') for line in lines if line.strip()]
    message = Message(xml=ET.fromstring(texts[0]))
    print('message', message['type'], message['id'], message['to'], message['from'], message['lang'])
    print('body', message['body'], '|', message['subject'], '|', message['thread'])
    print('request', message['request_receipt'], message['chat_state'])
    presence = Presence(xml=ET.fromstring(texts[1]))
    print('presence', presence['type'], presence['show'], presence['status'], presence['priority'])
    iq = Iq(xml=ET.fromstring(texts[2]))
    print('iq', iq['type'], iq['id'], iq['error']['type'], iq['error']['condition'], iq['error']['text'])
    iq = Iq(xml=ET.fromstring(texts[3]))
    print('iq', iq['type'], iq['id'], iq['to'], iq.xml.find('{urn:xmpp:ping}ping') is not None)


def search_payloads():
    info = disco.DiscoInfo()
    info.add_identity('server', 'im', 'Prosody & "co"')
    info.add_identity('conference', 'text', lang=None)
    for feature in ('http://jabber.org/protocol/disco#info', 'jabber:iq:search', 'http://jabber.org/protocol/rsm'):
        info.add_feature(feature)
    extension = forms.Form()
    extension['type'] = 'result'
    extension.add_field(var='FORM_TYPE', ftype='hidden', value='http://jabber.org/network/serverinfo')
    extension.add_field(var='admin-addresses', ftype='list-multi', value=['xmpp:admin@localhost', 'mailto:a@b'])
    info.append(extension)
    print(tostring(info.xml))
    items = disco.DiscoItems()
    items.add_item('conference.localhost', name='Chatrooms')
    items.add_item('search.localhost', node='users', name='User <search>')
    print(tostring(items.xml))
    request = search.Search()
    request['form']['type'] = 'submit'
    request['form'].add_field(var='FORM_TYPE', ftype='hidden', value='jabber:iq:search')
    request['form'].add_field(var='last', value='Capulet')
    request['rsm']['max'] = '10'
    request['rsm']['index'] = '20'
    print(tostring(request.xml))
    result = search.Search()
    result['form']['type'] = 'result'
    result['form'].add_reported('jid', ftype='jid-single', label='JID')
    result['form'].add_reported('last', label='Family name')
    result['form'].add_item({'jid': 'juliet@capulet.com', 'last': 'Capulet'})
    result['form'].add_item({'jid': 'tybalt@capulet.com', 'last': 'Capulet'})
    result['rsm']['first'] = 'juliet@capulet.com'
    result['rsm']['first_index'] = '0'
    result['rsm']['last'] = 'tybalt@capulet.com'
    result['rsm']['count'] = '800'
    print(tostring(result.xml))


def print_form(form):
    print('form', form['type'])
    for element in form.xml.findall('{jabber:x:data}field'):
        field = forms.FormField(xml=element)
        print('field', field['var'], field['type'], field['label'], field.get_value(convert=False))
    for var, field in form.get_reported().items():
        print('reported', var, field['type'], field['label'])
    for item in form.get_items():
        print('item', sorted(item.items()))


def read_search(path):
    with open(path, encoding='utf-8') as lines:
        texts = [line.rstrip('\n') for line in lines if line.strip()]
    info = disco.DiscoInfo(xml=ET.fromstring(texts[0]))
    print('identities', sorted(info['identities']))
    print('features', sorted(info['features']))
    for form in info['substanzas']:
        print_form(form)
    items = disco.DiscoItems(xml=ET.fromstring(texts[1]))
    print('items', sorted(items['items'], key=str))
    for text in texts[2:4]:
        query = search.Search(xml=ET.fromstring(text))
        print_form(query['form'])
        page = query['rsm']
        print('rsm', page['max'], page['index'], page['first'], page['first_index'], page['last'], page['count'])


if __name__ == '__main__':
    if sys.argv[1:] == ['write']:
        write()
    elif len(sys.argv) == 3 and sys.argv[1] == 'read':
        read(sys.argv[2])
    elif sys.argv[1:] == ['stanzas']:
        stanzas()
    elif len(sys.argv) == 3 and sys.argv[1] == 'read-stanzas':
        read_stanzas(sys.argv[2])
    elif sys.argv[1:] == ['search']:
        search_payloads()
    elif len(sys.argv) == 3 and sys.argv[1] == 'read-search':
        read_search(sys.argv[2])
    else:
        sys.exit(__doc__)
