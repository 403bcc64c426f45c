"""slixmpp as an external component (XEP-0114) of a prosody on loopback,
playing the services the client searches: a jabber:iq:search service with
the legacy fields and an extended form (XEP-0055, XEP-0004) whose results are
paged (XEP-0059), and the product's advanced search, which answers every
query with a prepared result.

Usage: QelXmppSearchComponent.py JID SECRET PORT RESULT_FILE
Prints "ready" once the server has accepted the component, then serves
until the server closes the stream (or for a minute at most). RESULT_FILE
holds the advanced search's prepared answer.
"""

import asyncio
import sys
import xml.etree.ElementTree as ET

from slixmpp import Iq
from slixmpp.componentxmpp import ComponentXMPP
from slixmpp.plugins.xep_0004 import stanza as forms
from slixmpp.plugins.xep_0059 import stanza as rsm
from slixmpp.xmlstream import register_stanza_plugin
from slixmpp.xmlstream.handler import Callback
from slixmpp.xmlstream.matcher import MatchXPath

SEARCH = "jabber:iq:search"
RSM = "http://jabber.org/protocol/rsm"
ADVANCED = "http://www.zoket.com/ns/QelXmppAdvancedSearch.xsd"

# The directory: (jid, first, last, nick, email).
PEOPLE = [
    ("juliet@capulet.lit", "Juliet", "Capulet", "JuliC", "juliet@shakespeare.lit"),
    ("tybalt@capulet.lit", "Tybalt", "Capulet", "ty", "tybalt@shakespeare.lit"),
    ("nurse@capulet.lit", "Angelica", "Capulet", "nurse", "nurse@shakespeare.lit"),
    ("romeo@montague.lit", "Romeo", "Montague", "romeo", "romeo@shakespeare.lit"),
]


def child(parent, name, text=None):
    element = ET.SubElement(parent, "{%s}%s" % (SEARCH, name))
    if text is not None:
        element.text = text
    return element


class SearchComponent(ComponentXMPP):
    def __init__(self, jid, secret, port, advanced_answer):
        super().__init__(jid, secret, "127.0.0.1", port)
        self.advanced_answer = advanced_answer
        register_stanza_plugin(Iq, forms.Form)
        self.register_handler(Callback("search", MatchXPath("{jabber:component:accept}iq/{%s}query" % SEARCH),
                                       self.on_search))
        self.register_handler(Callback("advanced", MatchXPath("{jabber:component:accept}iq/{%s}query" % ADVANCED),
                                       self.on_advanced))
        self.add_event_handler("session_start", lambda _: print("ready", flush=True))
        self.add_event_handler("disconnected", lambda _: self.loop.stop())

    def on_search(self, iq):
        query = iq.xml.find("{%s}query" % SEARCH)
        reply = iq.reply(clear=True)
        answer = ET.SubElement(reply.xml, "{%s}query" % SEARCH)
        if iq["type"] == "get":
            child(answer, "instructions", "Fill in a field to search for any matching users.")
            for name in ("first", "last", "nick", "email"):
                child(answer, name)
            form = forms.Form()
            form["type"] = "form"
            form["title"] = "User Directory Search"
            form.add_field(var="FORM_TYPE", ftype="hidden", value=SEARCH)
            form.add_field(var="last", ftype="text-single", label="Family Name")
            answer.append(form.xml)
        else:
            wanted = (query.findtext("{%s}last" % SEARCH) or "").strip()
            form = query.find("{jabber:x:data}x")
            if form is not None:
                wanted = forms.Form(xml=form).get_values().get("last", wanted) or wanted
            found = [person for person in PEOPLE if not wanted or person[2] == wanted]
            limit = query.findtext("{%s}set/{%s}max" % (RSM, RSM))
            page = found[:int(limit)] if limit else found
            for jid, first, last, nick, email in page:
                item = child(answer, "item")
                item.set("jid", jid)
                for name, text in (("first", first), ("last", last), ("nick", nick), ("email", email)):
                    child(item, name, text)
            paging = rsm.Set()
            if page:
                paging["first"] = page[0][0]
                paging["last"] = page[-1][0]
            paging["count"] = str(len(found))
            answer.append(paging.xml)
        reply.send()

    def on_advanced(self, iq):
        reply = iq.reply(clear=True)
        reply.xml.append(ET.fromstring(self.advanced_answer))
        reply.send()


def main():
    jid, secret, port, answer = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    with open(answer, encoding="utf-8") as text:
        component = SearchComponent(jid, secret, port, text.read())
    component.connect()
    component.loop.call_later(60, component.loop.stop)
    component.loop.run_forever()


if __name__ == "__main__":
    main()
