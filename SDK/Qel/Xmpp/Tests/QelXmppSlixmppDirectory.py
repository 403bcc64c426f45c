# A directory-search component on the test's prosody, in one of two
# dialects, printing "ready" once connected and one line per request:
#   QelXmppSlixmppDirectory.py basic <jid> <secret> <component port>
#     jabber:iq:search: legacy fields and a form; searches by legacy
#     elements answer with items, searches by form with a result form; both
#     paged by XEP-0059 (index, max) with the total count.
#   QelXmppSlixmppDirectory.py advanced <jid> <secret> <component port>
#     the product's advanced search: getfields answers with a form; search
#     answers with one record whose "seen" field is the expression as this
#     side read it, a nested record, and the paging it was asked for.
import sys
import xml.etree.ElementTree as ET

import slixmpp
from slixmpp.xmlstream.handler import Callback
from slixmpp.xmlstream.matcher import MatchXPath

SEARCH = 'jabber:iq:search'
DATA = 'jabber:x:data'
RSM = 'http://jabber.org/protocol/rsm'
ADVANCED = 'http://www.zoket.com/ns/QelXmppAdvancedSearch.xsd'

# nick, first, last, email, team
USERS = [
    ('al', 'Alan', 'Turing', 'al@localhost', 'red'),
    ('ada', 'Ada', 'Lovelace', 'ada@localhost', 'blue'),
    ('gh', 'Grace', 'Hopper', 'grace@localhost', 'red'),
    ('kat', 'Katherine', 'Johnson', 'kat@localhost', 'red'),
    ('ed', 'Edsger', 'Dijkstra', 'ed@localhost', 'blue'),
]
COLUMNS = ('nick', 'first', 'last', 'email', 'team')

BASIC_FIELDS = (
    "<query xmlns='jabber:iq:search'><instructions>Find a colleague</instructions>"
    "<first/><last/><nick/><email/>"
    "<x xmlns='jabber:x:data' type='form'><title>Directory</title>"
    "<field type='hidden' var='FORM_TYPE'><value>jabber:iq:search</value></field>"
    "<field type='text-single' label='Nick name' var='nick'/>"
    "<field type='list-single' label='Team' var='team'>"
    "<option label='Red'><value>red</value></option><option label='Blue'><value>blue</value></option>"
    "</field></x></query>")

ADVANCED_FORM = (
    "<query xmlns='http://www.zoket.com/ns/QelXmppAdvancedSearch.xsd'><form><searchfields>"
    "<queryfield name='name' desc='Room name' type='string'/>"
    "<queryfield name='created' desc='Created' type='datetime'><options>today</options>"
    "<options>this week</options></queryfield>"
    "<queryfield name='members' desc='Members' type='number'/></searchfields>"
    "<returnfields><fielddescription name='name' desc='Room name' type='simple'/>"
    "<fielddescription name='owner' desc='Owner' type='records' multivalue='true'>"
    "<fielddescription name='jid' desc='Address' type='simple'/></fielddescription></returnfields>"
    "<orderbyfields><fielddescription name='name' desc='Room name' type='simple'/></orderbyfields>"
    "</form></query>")


def text_of(element, name, namespace):
    child = element.find('{%s}%s' % (namespace, name))
    return None if child is None else (child.text or '')


def expression(node):
    tag = node.tag.split('}')[1]
    if tag == 'field':
        return '%s=%s %s' % (node.get('name'), node.get('value'), node.get('compare', '-'))
    return '%s(%s)' % (tag, ','.join(expression(child) for child in node))


class Directory(slixmpp.ComponentXMPP):
    def __init__(self, kind, jid, secret, port):
        super().__init__(jid, secret, '127.0.0.1', port)
        self.kind = kind
        self.namespace = SEARCH if kind == 'basic' else ADVANCED
        self.register_handler(Callback('directory', MatchXPath('{%s}iq/{%s}query' % (self.default_ns, self.namespace)),
                                       self.on_query))
        self.add_event_handler('session_start', lambda _: print('ready', flush=True))

    def on_query(self, iq):
        query = iq.xml.find('{%s}query' % self.namespace)
        answer = self.basic(iq, query) if self.kind == 'basic' else self.advanced(iq, query)
        reply = iq.reply(clear=True)
        reply.xml.append(ET.fromstring(answer))
        reply.send()

    def basic(self, iq, query):
        if iq['type'] == 'get':
            print('fields', flush=True)
            return BASIC_FIELDS
        wanted = {}
        for name in ('first', 'last', 'nick', 'email'):
            value = text_of(query, name, SEARCH)
            if value is not None:
                wanted[name] = value
        form = query.find('{%s}x' % DATA)
        if form is not None:
            for field in form.findall('{%s}field' % DATA):
                value = field.find('{%s}value' % DATA)
                if field.get('var') != 'FORM_TYPE' and value is not None:
                    wanted[field.get('var')] = value.text or ''
        paging = query.find('{%s}set' % RSM)
        index = int(text_of(paging, 'index', RSM) or 0) if paging is not None else 0
        limit = int(text_of(paging, 'max', RSM) or 10) if paging is not None else 10
        found = [user for user in USERS
                 if all(wanted[name].lower() in user[COLUMNS.index(name)].lower() for name in wanted)]
        page = found[index:index + limit]
        print('search %s index %d max %d: %d of %d' % (sorted(wanted.items()), index, limit, len(page), len(found)),
              flush=True)
        paged = "<set xmlns='%s'><count>%d</count>" % (RSM, len(found))
        if page:
            paged += "<first index='%d'>%s</first><last>%s</last>" % (index, page[0][0], page[-1][0])
        paged += '</set>'
        if form is None:
            items = ''.join("<item jid='%s'><first>%s</first><last>%s</last><nick>%s</nick><email>%s</email></item>"
                            % (user[3], user[1], user[2], user[0], user[3]) for user in page)
            return "<query xmlns='%s'>%s%s</query>" % (SEARCH, items, paged)
        reported = ''.join("<field var='%s' label='%s' type='text-single'/>" % (name, name.title()) for name in COLUMNS)
        items = ''.join('<item>%s</item>' % ''.join("<field var='%s'><value>%s</value></field>" % (name, value)
                                                   for name, value in zip(COLUMNS, user)) for user in page)
        return ("<query xmlns='%s'><x xmlns='%s' type='result'><reported>%s</reported>%s</x>%s</query>"
                % (SEARCH, DATA, reported, items, paged))

    def advanced(self, iq, query):
        getfields = query.find('{%s}getfields' % ADVANCED)
        if getfields is not None:
            print('getfields %s' % getfields.get('searchtype'), flush=True)
            return ADVANCED_FORM
        search = query.find('{%s}search' % ADVANCED)
        find = search.find('{%s}find' % ADVANCED)
        seen = expression(find[0]) if len(find) else ''
        paging = search.find('{%s}return' % ADVANCED)
        wanted = ','.join(field.get('name') for field in paging.findall('{%s}returnfield' % ADVANCED))
        order = ','.join('%s %s' % (key[0].get('name'), key.get('direction', '-'))
                         for key in paging.findall('{%s}orderby' % ADVANCED))
        print('search %s %s' % (search.get('searchtype'), seen), flush=True)
        return ("<query xmlns='%s'><result count='3'><reported>"
                "<fielddescription name='seen' desc='Seen' type='simple'/>"
                "<fielddescription name='owner' desc='Owner' type='records'>"
                "<fielddescription name='jid' desc='Address' type='simple'/></fielddescription></reported>"
                "<record><recordfield name='seen'><value>%s</value></recordfield>"
                "<recordfield name='paging'><value>%s %s</value><value>%s</value><value>%s</value></recordfield>"
                "<recordfield name='owner' count='2'><record><recordfield name='jid'><value>al@localhost</value>"
                "</recordfield></record><record><recordfield name='jid'><value>ada@localhost</value></recordfield>"
                "</record></recordfield></record></result></query>"
                % (ADVANCED, escape(seen), paging.get('offset'), paging.get('max'), escape(wanted), escape(order)))


def escape(text):
    return text.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;').replace("'", '&apos;')


if __name__ == '__main__':
    directory = Directory(sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]))
    directory.connect()
    directory.loop.run_until_complete(directory.disconnected)
