# A second user of the test's prosody, as a contact of the first: publishes
# a card with a PNG photo, goes online away with a status, asks to see the
# first user's presence and approves the first user's request. Once
# approved it forges a roster push at the first user's full address and
# prints how it was answered; it stays online until the first user goes
# offline. One line per outcome.
#   QelXmppSlixmppContact.py <jid> <password> <user bare jid> <user full jid> <port> <server certificate>
import base64
import struct
import sys
import zlib
from xml.etree import ElementTree

import slixmpp


def png_1x1():
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    header = struct.pack('>IIBBBBB', 1, 1, 8, 2, 0, 0, 0)
    pixels = zlib.compress(b'\x00\xff\x00\x00')
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', pixels) + chunk(b'IEND', b'')


class Contact(slixmpp.ClientXMPP):
    def __init__(self, jid, password, user, user_full):
        super().__init__(jid, password)
        self.user = user
        self.user_full = user_full
        self.forged = False
        self.roster.auto_authorize = True
        self.roster.auto_subscribe = False
        self.add_event_handler('session_start', self.start)
        self.add_event_handler('failed_auth', self.failed)
        self.add_event_handler('presence_subscribed', self.subscribed)
        self.add_event_handler('presence_subscribe', self.asked)
        self.add_event_handler('got_offline', self.offline)

    def failed(self, _):
        print('auth failed', flush=True)
        self.disconnect()

    async def start(self, _):
        photo = base64.b64encode(png_1x1()).decode()
        folded = '\n'.join(photo[i:i + 16] for i in range(0, len(photo), 16))
        card = ElementTree.fromstring(
            "<vCard xmlns='vcard-temp'><FN>Bob Example</FN><NICKNAME>bob</NICKNAME>"
            "<PHOTO><TYPE>image/gif</TYPE><BINVAL>" + folded + "</BINVAL></PHOTO></vCard>")
        iq = self.make_iq_set()
        iq.append(card)
        await iq.send(timeout=10)
        print('card published', flush=True)
        await self.get_roster()
        self.send_presence(pshow='away', pstatus='here')
        self.send_presence(pto=self.user, ptype='subscribe')
        print('subscribe sent', flush=True)
        self.loop.call_later(60, self.disconnect)

    def asked(self, presence):
        if presence['from'].bare == self.user:
            print('asked by user', flush=True)

    async def subscribed(self, presence):
        if presence['from'].bare != self.user or self.forged:
            return
        self.forged = True
        print('approved by user', flush=True)
        iq = self.make_iq_set(ito=self.user_full)
        iq['roster']['items'] = {'mallory@localhost': {'subscription': 'both', 'name': 'Mallory'}}
        try:
            await iq.send(timeout=10)
            print('forged push result', flush=True)
        except slixmpp.exceptions.IqError as error:
            print('forged push error', error.iq['error']['condition'], flush=True)
        except slixmpp.exceptions.IqTimeout:
            print('forged push timeout', flush=True)

    def offline(self, presence):
        if presence['from'].bare == self.user:
            print('user offline', flush=True)
            self.disconnect()


if __name__ == '__main__':
    contact = Contact(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4])
    contact.ca_certs = sys.argv[6]
    contact.connect(('127.0.0.1', int(sys.argv[5])))
    contact.loop.run_until_complete(contact.disconnected)
