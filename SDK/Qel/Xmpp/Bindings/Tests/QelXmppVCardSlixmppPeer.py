"""slixmpp's own card classes as a second writer and reader of vCards, with
Debian's interpreter.

  write       prints a card holding every property type, on one line
  write-phonetic
              prints a card whose SOUND is given its phonetic text, which
              slixmpp writes as an empty SOUND, between a name and a note
  read FILE   prints what slixmpp sees in the card held by FILE: each
              property's fields in document order, one property a line

slixmpp spells SOUND's phonetic member apart and writes SORT-STRING as an
attribute; the card it writes keeps to the properties it writes as the
protocol says (SOUND by its external value, the sort string as text).
"""
import datetime
import json
import sys

from slixmpp.plugins.xep_0054 import stanza as vcard
from slixmpp.xmlstream import ET, tostring


def card():
    c = vcard.VCardTemp()
    c['FN'] = 'Peter Saint-Andre'
    c['N']['FAMILY'] = 'Saint-Andre'
    c['N']['GIVEN'] = 'Peter'
    c['NICKNAME'] = 'stpeter'
    parts = []
    tel = vcard.Telephone()
    tel['NUMBER'] = '303-308-3282'
    tel['WORK'] = True
    tel['VOICE'] = True
    parts.append(tel)
    email = vcard.Email()
    email['USERID'] = 'stpeter@jabber.org'
    email['INTERNET'] = True
    email['PREF'] = True
    parts.append(email)
    adr = vcard.Address()
    adr['STREET'] = '1899 Wynkoop Street'
    adr['LOCALITY'] = 'Denver'
    adr['WORK'] = True
    adr['INTL'] = True
    adr['CTRY'] = 'USA'
    parts.append(adr)
    photo = vcard.Photo()
    photo['TYPE'] = 'image/png'
    photo['BINVAL'] = b'\x89PNG\r\n\x1a\n'
    parts.append(photo)
    geo = vcard.Geo()
    geo['LAT'] = '39.59'
    geo['LON'] = '-105.01'
    parts.append(geo)
    org = vcard.Org()
    org['ORGNAME'] = 'XMPP Standards Foundation'
    org['ORGUNIT'] = 'Council'
    parts.append(org)
    categories = vcard.Categories()
    categories['CATEGORIES'] = ['one', 'two']
    parts.append(categories)
    sort = vcard.SortString()
    sort.xml.text = 'Saint-Andre'
    parts.append(sort)
    label = vcard.Label()
    label['WORK'] = True
    for text in ('Suite 600', 'Denver'):
        line = ET.Element('{vcard-temp}LINE')
        line.text = text
        label.xml.append(line)
    parts.append(label)
    access = vcard.Classification()
    access['PRIVATE'] = True
    parts.append(access)
    sound = vcard.Sound()
    sound['EXTVAL'] = 'http://example.org/name.wav'
    parts.append(sound)
    logo = vcard.Logo()
    logo['EXTVAL'] = 'http://example.org/logo.png'
    parts.append(logo)
    agent = vcard.Agent()
    agent['EXTVAL'] = 'xmpp:agent@example.org'
    parts.append(agent)
    for kind, key, value in ((vcard.Birthday, 'BDAY', '1966-08-06'), (vcard.JabberID, 'JABBERID', 'stpeter@jabber.org'),
                             (vcard.Mailer, 'MAILER', 'none'), (vcard.TimeZone, 'TZ', -25200),
                             (vcard.Title, 'TITLE', 'Executive Director'), (vcard.Role, 'ROLE', 'Patron Saint'),
                             (vcard.Note, 'NOTE', 'A note & more'), (vcard.ProdID, 'PRODID', '-//HandGen//EN'),
                             (vcard.Rev, 'REV', datetime.datetime(2004, 1, 1, tzinfo=datetime.timezone.utc)),
                             (vcard.UID, 'UID', 'urn:uuid:1'), (vcard.URL, 'URL', 'http://example.org/'),
                             (vcard.Desc, 'DESC', 'More about me')):
        part = kind()
        part[key] = value
        parts.append(part)
    for part in parts:
        c.append(part)
    return c


def fields(value):
    if isinstance(value, dict):
        return {key: fields(inner) for key, inner in value.items() if key != 'lang'}
    if isinstance(value, list):
        return [fields(inner) for inner in value]
    return str(value)


def read(path):
    with open(path, encoding='utf-8') as source:
        c = vcard.VCardTemp(xml=ET.fromstring(source.read()))
    print(json.dumps(fields(c.values['N']), sort_keys=True))
    print('FN ' + c['FN'])
    for part in c.values['substanzas']:
        print(json.dumps(fields(part), sort_keys=True))


def phonetic_card():
    c = vcard.VCardTemp()
    c['FN'] = 'Peter Saint-Andre'
    sound = vcard.Sound()
    sound['PHONETIC'] = 'saint ahn-dray'
    note = vcard.Note()
    note['NOTE'] = 'A note'
    c.append(sound)
    c.append(note)
    return c


if __name__ == '__main__':
    if sys.argv[1] == 'write':
        print(tostring(card().xml))
    elif sys.argv[1] == 'write-phonetic':
        print(tostring(phonetic_card().xml))
    else:
        read(sys.argv[2])
