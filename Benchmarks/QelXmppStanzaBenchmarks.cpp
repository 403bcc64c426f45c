// Stanzas of a client stream read into records and written back, beside
// expat tokenizing the same bytes (no records built) and pugixml building
// its tree: a chat message with a receipt request, a room presence with a
// delay, a disco answer and a roster of 200 items, as a server sends them.
#include "QelBenchmarkHeap.h"
#include "Xml/QelXml.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Bindings/QelXmppStanza.h"

#include <benchmark/benchmark.h>
#include <expat.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

namespace {

std::string RosterResult() {
  std::string iq =
      "<iq xmlns='jabber:client' type='result' id='roster-1' to='alice@localhost/desk'>"
      "<query xmlns='jabber:iq:roster' ver='200'>";
  for (int i = 0; i < 200; ++i) {
    const std::string n = std::to_string(i);
    iq += "<item jid='contact" + n + "@example.org' name='Contact " + n + "' subscription='both'><group>" +
          (i % 2 == 0 ? "Friends" : "Work") + "</group></item>";
  }
  return iq + "</query></iq>";
}

// The stanzas of the mix, each a document of its own.
const std::vector<std::string>& Mix() {
  static const std::vector<std::string> stanzas = {
      "<message xmlns='jabber:client' xml:lang='en' id='m1' from='bob@localhost/phone' to='alice@localhost' "
      "type='chat'><body>Hello &amp; welcome, are you joining the call at ten?</body><thread>t-1</thread>"
      "<request xmlns='urn:xmpp:receipts'/><active xmlns='http://jabber.org/protocol/chatstates'/></message>",
      "<presence xmlns='jabber:client' from='room@conference.localhost/bob' to='alice@localhost/desk'>"
      "<show>dnd</show><status>In a call</status><priority>5</priority>"
      "<x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='member' role='participant' "
      "jid='bob@localhost/phone'/></x><c xmlns='http://jabber.org/protocol/caps' hash='sha-1' "
      "node='https://example.org/client' ver='QgayPKawpkPSDYmwT/WM94uAlu0='/>"
      "<delay xmlns='urn:xmpp:delay' from='room@conference.localhost' stamp='2026-01-01T12:00:00Z'/></presence>",
      "<iq xmlns='jabber:client' type='result' from='localhost' to='alice@localhost/desk' id='d1'>"
      "<query xmlns='http://jabber.org/protocol/disco#info'><identity category='server' name='Prosody' type='im'/>"
      "<feature var='msgoffline'/><feature var='http://jabber.org/protocol/disco#info'/>"
      "<feature var='http://jabber.org/protocol/disco#items'/><feature var='jabber:iq:roster'/>"
      "<feature var='urn:xmpp:ping'/><feature var='vcard-temp'/></query></iq>",
      RosterResult(),
  };
  return stanzas;
}

std::int64_t MixBytes() {
  std::int64_t bytes = 0;
  for (const std::string& stanza : Mix()) bytes += static_cast<std::int64_t>(stanza.size());
  return bytes;
}

QelAllocator* Heap() {
  static const bool started = QelBenchmarkHeap() != nullptr && QelXmlInitialize();
  return started ? QelBenchmarkHeap() : nullptr;
}

// One stanza into its record and the record released again.
void ReadStanza(const std::string& text) {
  switch (text[1]) {
    case 'i': {
      QelXmppIq* iq = QelXmppClientIqCreateFromXml(text.data(), text.size(), Heap());
      benchmark::DoNotOptimize(iq);
      QelXmppClientIqDelete(iq);
      break;
    }
    case 'm': {
      QelXmppMessage* message = QelXmppClientMessageCreateFromXml(text.data(), text.size(), Heap());
      benchmark::DoNotOptimize(message);
      QelXmppClientMessageDelete(message);
      break;
    }
    default: {
      QelXmppPresence* presence = QelXmppClientPresenceCreateFromXml(text.data(), text.size(), Heap());
      benchmark::DoNotOptimize(presence);
      QelXmppClientPresenceDelete(presence);
    }
  }
}

void BM_ReadStanzas_Ours(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& stanza : Mix()) ReadStanza(stanza);
  }
  state.SetBytesProcessed(state.iterations() * MixBytes());
}
BENCHMARK(BM_ReadStanzas_Ours);

void XMLCALL ExpatStart(void* data, const XML_Char*, const XML_Char**) { ++*static_cast<int*>(data); }
void XMLCALL ExpatEnd(void*, const XML_Char*) {}

void BM_ReadStanzas_ExpatTokenizing(benchmark::State& state) {
  for (auto _ : state) {
    int elements = 0;
    for (const std::string& stanza : Mix()) {
      XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
      XML_SetUserData(parser, &elements);
      XML_SetElementHandler(parser, ExpatStart, ExpatEnd);
      XML_Parse(parser, stanza.data(), static_cast<int>(stanza.size()), 1);
      XML_ParserFree(parser);
    }
    benchmark::DoNotOptimize(elements);
  }
  state.SetBytesProcessed(state.iterations() * MixBytes());
}
BENCHMARK(BM_ReadStanzas_ExpatTokenizing);

void BM_ReadStanzas_Pugixml(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& stanza : Mix()) {
      pugi::xml_document dom;
      dom.load_buffer(stanza.data(), stanza.size());
      benchmark::DoNotOptimize(dom.first_child().attribute("id").value());
    }
  }
  state.SetBytesProcessed(state.iterations() * MixBytes());
}
BENCHMARK(BM_ReadStanzas_Pugixml);

// The mix read once, written as the client writes its stanzas.
void BM_WriteStanzas_Ours(benchmark::State& state) {
  std::vector<QelXmppIq*> iqs;
  std::vector<QelXmppMessage*> messages;
  std::vector<QelXmppPresence*> presences;
  for (const std::string& text : Mix()) {
    if (text[1] == 'i') iqs.push_back(QelXmppClientIqCreateFromXml(text.data(), text.size(), Heap()));
    if (text[1] == 'm') messages.push_back(QelXmppClientMessageCreateFromXml(text.data(), text.size(), Heap()));
    if (text[1] == 'p') presences.push_back(QelXmppClientPresenceCreateFromXml(text.data(), text.size(), Heap()));
  }
  std::int64_t written = 0;
  for (auto _ : state) {
    QelString output;
    QelStringConstructDefault(&output, Heap());
    for (QelXmppIq* iq : iqs) QelXmppClientIqSerializeElement(iq, 0, &output);
    for (QelXmppMessage* message : messages) QelXmppClientMessageSerializeElement(message, 0, &output);
    for (QelXmppPresence* presence : presences) QelXmppClientPresenceSerializeElement(presence, 0, &output);
    written += static_cast<std::int64_t>(output.length);
    benchmark::DoNotOptimize(output.buffer);
    QelStringDestruct(&output);
  }
  for (QelXmppIq* iq : iqs) QelXmppClientIqDelete(iq);
  for (QelXmppMessage* message : messages) QelXmppClientMessageDelete(message);
  for (QelXmppPresence* presence : presences) QelXmppClientPresenceDelete(presence);
  state.SetBytesProcessed(written);
}
BENCHMARK(BM_WriteStanzas_Ours);

}  // namespace
