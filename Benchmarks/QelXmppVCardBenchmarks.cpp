// A contact's card with a 64 KB photo and thirty properties, read into its
// records and written back, beside expat tokenizing the same bytes (its text
// handed over, no records built).
#include "QelBenchmarkHeap.h"
#include "Xml/QelXml.h"
#include "Xmpp/Bindings/QelXmppVCard.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>

namespace {

const std::string& VCardBenchmarkCard() {
  static const std::string card = [] {
    std::string photo;
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; photo.size() < 65536; ++i) {
      photo += kDigits[(i * 7 + i / 64) % 64];
      if (i % 76 == 75) photo += '\n';
    }
    return "<vCard xmlns='vcard-temp'><VERSION>2.0</VERSION><FN>Peter Saint-Andre</FN>"
           "<N><FAMILY>Saint-Andre</FAMILY><GIVEN>Peter</GIVEN><MIDDLE/></N><NICKNAME>stpeter</NICKNAME>"
           "<PHOTO><TYPE>image/jpeg</TYPE><BINVAL>" +
           photo +
           "</BINVAL></PHOTO><BDAY>1966-08-06</BDAY>"
           "<ADR><WORK/><EXTADD>Suite 600</EXTADD><STREET>1899 Wynkoop Street</STREET><LOCALITY>Denver</LOCALITY>"
           "<REGION>CO</REGION><PCODE>80202</PCODE><CTRY>USA</CTRY></ADR>"
           "<LABEL><WORK/><LINE>Suite 600</LINE><LINE>Denver</LINE></LABEL>"
           "<TEL><WORK/><VOICE/><NUMBER>303-308-3282</NUMBER></TEL>"
           "<EMAIL><INTERNET/><PREF/><USERID>stpeter@jabber.org</USERID></EMAIL>"
           "<JABBERID>stpeter@jabber.org</JABBERID><MAILER>none</MAILER><TZ>-07:00</TZ>"
           "<GEO><LAT>39.59</LAT><LON>-105.01</LON></GEO><TITLE>Executive Director</TITLE><ROLE>Patron Saint</ROLE>"
           "<LOGO><EXTVAL>http://www.jabber.org/images/logo.png</EXTVAL></LOGO>"
           "<AGENT><EXTVAL>xmpp:agent@example.org</EXTVAL></AGENT>"
           "<ORG><ORGNAME>XMPP Standards Foundation</ORGNAME><ORGUNIT/></ORG>"
           "<CATEGORIES><KEYWORD>one</KEYWORD><KEYWORD>two</KEYWORD></CATEGORIES><NOTE>A note</NOTE>"
           "<PRODID>-//HandGen//NONSGML vGen v1.0//EN</PRODID><REV>2004-01-01T00:00:00Z</REV>"
           "<SORT-STRING>Saint-Andre</SORT-STRING><SOUND><PHONETIC>saint andray</PHONETIC></SOUND>"
           "<UID>urn:uuid:1</UID><URL>http://www.xmpp.org/xsf/people/stpeter.shtml</URL>"
           "<CLASS><PUBLIC/></CLASS><KEY><TYPE>x509</TYPE><CRED>key-data</CRED></KEY>"
           "<DESC>More information about me is located on my personal website.</DESC></vCard>";
  }();
  return card;
}

QelAllocator* VCardBenchmarkHeap() {
  static const bool started = QelBenchmarkHeap() != nullptr && QelXmlInitialize();
  return started ? QelBenchmarkHeap() : nullptr;
}

void BM_ReadVCard_Ours(benchmark::State& state) {
  const std::string& card = VCardBenchmarkCard();
  for (auto _ : state) {
    QelXmppVCard* read = QelXmppVCardCreateFromXml(card.data(), card.size(), VCardBenchmarkHeap());
    benchmark::DoNotOptimize(read);
    QelXmppVCardDelete(read);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(card.size()));
}
BENCHMARK(BM_ReadVCard_Ours);

void XMLCALL VCardBenchmarkStart(void* data, const XML_Char*, const XML_Char**) { ++*static_cast<long*>(data); }
void XMLCALL VCardBenchmarkEnd(void*, const XML_Char*) {}
void XMLCALL VCardBenchmarkText(void* data, const XML_Char*, int length) { *static_cast<long*>(data) += length; }

void BM_ReadVCard_ExpatTokenizing(benchmark::State& state) {
  const std::string& card = VCardBenchmarkCard();
  for (auto _ : state) {
    long seen = 0;
    XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
    XML_SetUserData(parser, &seen);
    XML_SetElementHandler(parser, VCardBenchmarkStart, VCardBenchmarkEnd);
    XML_SetCharacterDataHandler(parser, VCardBenchmarkText);
    XML_Parse(parser, card.data(), static_cast<int>(card.size()), 1);
    XML_ParserFree(parser);
    benchmark::DoNotOptimize(seen);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(card.size()));
}
BENCHMARK(BM_ReadVCard_ExpatTokenizing);

void BM_WriteVCard_Ours(benchmark::State& state) {
  const std::string& card = VCardBenchmarkCard();
  QelXmppVCard* read = QelXmppVCardCreateFromXml(card.data(), card.size(), VCardBenchmarkHeap());
  if (read == nullptr) {
    state.SkipWithError("the card was not read");
    return;
  }
  QelString output;
  QelStringConstructDefault(&output, VCardBenchmarkHeap());
  for (auto _ : state) {
    QelStringClear(&output);
    benchmark::DoNotOptimize(QelXmppVCardSerialize(read, 0, &output));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(output.length));
  QelStringDestruct(&output);
  QelXmppVCardDelete(read);
}
BENCHMARK(BM_WriteVCard_Ours);

}  // namespace
