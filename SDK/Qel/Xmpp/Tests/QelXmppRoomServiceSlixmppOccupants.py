# Two occupants of a room that our component hosts, as slixmpp's XEP-0045
# plugin drives them: they join, see each other, chat, ask for the member
# list, a unique room name, the configuration form and the history, change
# an affiliation, try what the room refuses, leave, come back and are
# kicked. One line per outcome.
#   QelXmppRoomServiceSlixmppOccupants.py <port> <room> <closed room> <server certificate>
import asyncio
import sys
import xml.etree.ElementTree as ET

import slixmpp
from slixmpp.exceptions import IqError, PresenceError

PORT, ROOM, CLOSED, CERTIFICATE = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
SERVICE = ROOM.split('@', 1)[1]
DOMAIN = SERVICE.split('.', 1)[1]
HISTORY = 'http://www.zoket.com/ns/QelXmppMucHistory.xsd'
MUC_USER = 'http://jabber.org/protocol/muc#user'


def say(*words):
    print(*words, flush=True)


class Occupant(slixmpp.ClientXMPP):
    def __init__(self, jid):
        super().__init__(jid, 'secret')
        self.ca_certs = CERTIFICATE
        self.register_plugin('xep_0045')
        self.ready = None
        self.add_event_handler('session_start', self.started)
        self.add_event_handler('failed_auth', lambda _: say('auth failed'))

    def started(self, _):
        self.send_presence()
        self.ready.set_result(True)

    def muc(self):
        return self.plugin['xep_0045']

    def next_incoming(self, accept):
        future = asyncio.get_event_loop().create_future()

        def check(stanza):
            if not future.done() and accept(stanza):
                future.set_result(stanza)
            return stanza
        self.add_filter('in', check)
        return future

    def next_event(self, name, accept=lambda _: True):
        future = asyncio.get_event_loop().create_future()

        def handler(stanza):
            if not future.done() and accept(stanza):
                future.set_result(stanza)
        self.add_event_handler(name, handler)
        return future


async def scenario(alice, bob):
    room = slixmpp.JID(ROOM)
    pres, subject, _, _ = await alice.muc().join_muc_wait(room, 'alice', maxstanzas=5, timeout=10)
    say('alice joined', sorted(pres['muc']['status_codes']), pres['muc']['role'], subject['subject'])

    bob_seen = alice.next_event('muc::%s::got_online' % ROOM, lambda p: p['muc']['nick'] == 'bob')
    pres, _, occupants, _ = await bob.muc().join_muc_wait(room, 'bob', timeout=10)
    say('bob joined', sorted(pres['muc']['status_codes']), 'sees', [p['muc']['nick'] for p in occupants])
    seen = await asyncio.wait_for(bob_seen, 10)
    say('alice sees bob as', seen['muc']['affiliation'], seen['muc']['role'])

    hello = alice.next_event('groupchat_message', lambda m: m['body'] == 'hello')
    bob.send_message(mto=room, mbody='hello', mtype='groupchat')
    got = await asyncio.wait_for(hello, 10)
    say('alice got', got['body'], 'from', got['from'].resource)

    members = await alice.muc().get_affiliation_list(room, 'member', timeout=10)
    say('members', sorted(str(jid) for jid in members))

    iq = alice.Iq()
    iq['type'] = 'get'
    iq['to'] = SERVICE
    iq.append(ET.Element('{http://jabber.org/protocol/muc#unique}unique'))
    answer = await iq.send(timeout=10)
    say('unique', answer.xml.find('{http://jabber.org/protocol/muc#unique}unique').text)

    form = await alice.muc().get_room_config(room, timeout=10)
    say('config', form['title'], form.get_fields()['muc#roomconfig_roomname']['value'])

    try:
        await bob.muc().set_role(room, 'alice', 'visitor', timeout=10)
        say('visitor accepted')
    except IqError as error:
        say('visitor refused', error.iq['error']['type'], error.iq['error']['condition'])

    try:
        await bob.muc().join_muc_wait(slixmpp.JID(CLOSED), 'bob', timeout=10)
        say('closed joined')
    except PresenceError as error:
        say('closed refused', error.presence['error']['type'], error.presence['error']['condition'])

    await alice.muc().set_affiliation(room, 'admin', jid=slixmpp.JID('bob@' + DOMAIN), timeout=10)
    say('affiliation set')

    iq = alice.Iq()
    iq['type'] = 'get'
    iq['to'] = ROOM
    query = ET.Element('{%s}query' % HISTORY)
    ET.SubElement(ET.SubElement(query, '{%s}gethistory' % HISTORY, before='20'), '{%s}apexmessageid' % HISTORY).text = '5'
    iq.append(query)
    answer = await iq.send(timeout=10)
    page = answer.xml.find('{%s}query/{%s}history' % (HISTORY, HISTORY))
    say('history', page.get('count'), [(i.get('from'), i.get('type'), i.get('body')) for i in page])

    # The plugin forgets the room as it leaves, and reports no presence of
    # it afterwards: the presences are taken as they arrive.
    own_exit = bob.next_incoming(lambda p: p.name == 'presence' and p['from'] == ROOM + '/bob')
    bob_gone = alice.next_incoming(lambda p: p.name == 'presence' and p['from'] == ROOM + '/bob')
    bob.muc().leave_muc(room, 'bob')
    left = await asyncio.wait_for(own_exit, 10)
    gone = await asyncio.wait_for(bob_gone, 10)
    say('bob left', left['type'], sorted(left['muc']['status_codes']), left['muc']['role'], '; alice sees', gone['type'],
        gone['muc']['role'])

    await bob.muc().join_muc_wait(room, 'bob', timeout=10)
    kicked = bob.next_incoming(lambda p: p.name == 'presence' and p['from'] == ROOM + '/bob' and p['type'] == 'unavailable')
    bob_gone = alice.next_incoming(lambda p: p.name == 'presence' and p['from'] == ROOM + '/bob' and p['type'] == 'unavailable')
    await alice.muc().set_role(room, 'bob', 'none', reason='Out', timeout=10)
    kick = (await asyncio.wait_for(kicked, 10)).xml
    gone = await asyncio.wait_for(bob_gone, 10)
    item = kick.find('{%s}x/{%s}item' % (MUC_USER, MUC_USER))
    say('bob kicked', [s.get('code') for s in kick.findall('{%s}x/{%s}status' % (MUC_USER, MUC_USER))],
        item.find('{%s}actor' % MUC_USER).get('nick'), item.findtext('{%s}reason' % MUC_USER), '; alice sees', gone['type'])


async def main():
    alice = Occupant('alice@' + DOMAIN + '/desk')
    bob = Occupant('bob@' + DOMAIN + '/phone')
    for client in (alice, bob):
        client.ready = asyncio.get_event_loop().create_future()
        client.connect(('127.0.0.1', PORT))
    await asyncio.wait_for(asyncio.gather(alice.ready, bob.ready), 20)
    try:
        await scenario(alice, bob)
    except Exception as error:  # the log shows where the scenario stopped
        say('failed', type(error).__name__, error)
    for client in (alice, bob):
        client.disconnect()
    say('done')


if __name__ == '__main__':
    asyncio.get_event_loop().run_until_complete(main())
