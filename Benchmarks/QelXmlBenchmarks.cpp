// The tokenizer and the schema-driven reader beside expat, libxml2's SAX2
// parser and pugixml (a DOM parser) over three inputs: a stream of small
// XMPP-sized stanzas, one large text node, and Base64 content. The SAX
// handlers of every parser do the same small work (count elements and text
// bytes); compare the bytes per second side by side.
//
// Two realistic documents are then read through a generated binding beside
// pugixml: an XMPP mix (messages with a body and a delay, presences with
// entity capabilities and multi-user chat items, a roster result of 500
// items) and a SOAP response of 100 entries. No generated binding holds
// stanzas or SOAP bodies yet; the host-meta binding's XRD root, whose
// content ends in a wildcard, is the closest that takes any element, so both
// are read as its kept children inside an XRD element.
#include "QelBenchmarkHeap.h"
#include "Utils/QelBase64.h"
#include "Xml/Bindings/QelHostMeta.h"
#include "Xml/QelXml.h"
#include "Xml/Tests/QelXsdTestBinding.h"

#include <benchmark/benchmark.h>
#include <expat.h>
#include <libxml/parser.h>
#include <pugixml.hpp>

#include <random>
#include <string>

namespace {

// Inputs: 0 stanzas, 1 one text node, 2 Base64 content; about 1 MiB each.
enum Input { kStanzas, kText, kBase64 };

std::string Stanzas() {
  std::string text =
      "<stream:stream xmlns:stream='urn:test:streams' xmlns='jabber:client' to='example.com' "
      "version='1.0'>";
  for (int i = 0; text.size() < (1u << 20); ++i) {
    const std::string id = std::to_string(i);
    text += "<message type='chat' to='juliet@example.com/balcony' from='romeo@example.net/orchard' id='m" + id +
            "'><body>Art thou not Romeo, and a Montague? &lt;" + id + "&gt;</body></message>";
    text += "<iq type='result' id='r" + id +
            "' to='romeo@example.net/orchard'><query><item jid='nurse@example.com' "
            "name='Nurse' subscription='both'><group>Servants</group></item></query></iq>";
  }
  return text + "</stream:stream>";
}

std::string Text() {
  std::mt19937 random(5);
  std::string text = "<doc><title>";
  const char* words[] = {"wherefore ", "art ", "thou ", "Romeo", "\n", "deny ", "thy ", "father ", "and ", "refuse "};
  while (text.size() < (1u << 20)) text += words[random() % 10];
  return text + "</title></doc>";
}

std::string Base64() {
  std::mt19937 random(9);
  std::string bytes(768 * 1024, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  std::string encoded(QelBase64EncodedLength(bytes.size()) + 1, '\0');
  encoded.resize(QelBase64Encode(bytes.data(), bytes.size(), encoded.data(), false));
  std::string text = "<values><bin>";
  for (std::size_t i = 0; i < encoded.size(); i += 76) text += encoded.substr(i, 76) + "\n";
  return text + "</bin></values>";
}

const std::string& Document(Input input) {
  static const std::string documents[] = {Stanzas(), Text(), Base64()};
  return documents[input];
}

const QelXsdParticle* const* Root(Input input) {
  const QelXsdParticle* const* roots[] = {&qel::test::kTestStreamRoot, &qel::test::kTestDocRoot,
                                          &qel::test::kTestValuesRoot};
  return roots[input];
}

struct Counts {
  std::size_t elements = 0;
  std::size_t textBytes = 0;
};

void Finish(benchmark::State& state, const Counts& counts, std::size_t bytes) {
  benchmark::DoNotOptimize(counts.elements + counts.textBytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// ----------------------------------------------------------------- ours

Counts* CountsOf(QelXmlParser* parser) { return static_cast<Counts*>(parser->owner); }

void Tokenize_Qel(benchmark::State& state) {
  const std::string& document = Document(static_cast<Input>(state.range(0)));
  Counts counts;
  QelXmlParser parser;
  QelXmlParserConstruct(&parser, 4, &counts, QelBenchmarkHeap());
  QelXmlParserSetStartElementHandler(&parser, [](QelXmlParser* p, const QelString*) -> QelBool {
    ++CountsOf(p)->elements;
    return true;
  });
  QelXmlParserSetAttributeHandler(&parser, [](QelXmlParser* p, const QelString*, const QelString* value) -> QelBool {
    CountsOf(p)->textBytes += value->length;
    return true;
  });
  QelXmlParserSetEndElementHandler(&parser, [](QelXmlParser*, const QelString*) -> QelBool { return true; });
  QelXmlParserSetCharacterDataHandler(&parser, [](QelXmlParser* p, const QelString* text) -> QelBool {
    CountsOf(p)->textBytes += text->length;
    return true;
  });
  for (auto _ : state) {
    QelXmlParserInput input;
    QelXmlParserInputConstructBuffer(&input, document.data(), document.size(), true);
    if (!QelXmlParserParse(&parser, &input)) state.SkipWithError("parse failed");
  }
  QelXmlParserDestruct(&parser);
  Finish(state, counts, document.size());
}
BENCHMARK(Tokenize_Qel)->DenseRange(kStanzas, kBase64);

void Read_Qel(benchmark::State& state) {
  const Input input = static_cast<Input>(state.range(0));
  const std::string& document = Document(input);
  QelAllocator* heap = QelBenchmarkHeap();
  qel::test::SetTestBindingRendering(false);
  QelXsdParser parser;
  QelXsdParserConstruct(&parser, Root(input), 0, heap);
  QelXsdParserSetElementCallback(
      &parser, "message", "jabber:client",
      [](QelXsdParser*, const char*, const char*, const char*, void*, QelBool* keep, void*) { *keep = false; });
  QelXsdParserSetElementCallback(
      &parser, "iq", "jabber:client",
      [](QelXsdParser*, const char*, const char*, const char*, void*, QelBool* keep, void*) { *keep = false; });
  for (auto _ : state) {
    void* value = QelXsdParserParse(&parser, document.data(), document.size());
    if (value == nullptr) {
      state.SkipWithError("read failed");
      break;
    }
    (*Root(input))->destroy(value, heap);
  }
  QelXsdParserDestruct(&parser);
  Finish(state, {}, document.size());
}
BENCHMARK(Read_Qel)->DenseRange(kStanzas, kBase64);

// ---------------------------------------------------------------- expat

void Tokenize_Expat(benchmark::State& state) {
  const std::string& document = Document(static_cast<Input>(state.range(0)));
  Counts counts;
  XML_Parser parser = XML_ParserCreate(nullptr);
  for (auto _ : state) {
    XML_ParserReset(parser, nullptr);
    XML_SetUserData(parser, &counts);
    XML_SetElementHandler(
        parser,
        [](void* user, const XML_Char*, const XML_Char** attributes) {
          auto* c = static_cast<Counts*>(user);
          ++c->elements;
          for (int i = 0; attributes[i] != nullptr; i += 2)
            c->textBytes += std::char_traits<char>::length(attributes[i + 1]);
        },
        [](void*, const XML_Char*) {});
    XML_SetCharacterDataHandler(
        parser, [](void* user, const XML_Char*, int length) { static_cast<Counts*>(user)->textBytes += length; });
    if (XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) != XML_STATUS_OK) {
      state.SkipWithError("parse failed");
    }
  }
  XML_ParserFree(parser);
  Finish(state, counts, document.size());
}
BENCHMARK(Tokenize_Expat)->DenseRange(kStanzas, kBase64);

// --------------------------------------------------------- libxml2 SAX2

void Tokenize_LibXml2Sax(benchmark::State& state) {
  const std::string& document = Document(static_cast<Input>(state.range(0)));
  Counts counts;
  xmlSAXHandler handler{};
  handler.initialized = XML_SAX2_MAGIC;
  handler.startElementNs = [](void* user, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**,
                              int attributeCount, int, const xmlChar** attributes) {
    auto* c = static_cast<Counts*>(user);
    ++c->elements;
    for (int i = 0; i < attributeCount; ++i)
      c->textBytes += static_cast<std::size_t>(attributes[i * 5 + 4] - attributes[i * 5 + 3]);
  };
  handler.endElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*) {};
  handler.characters = [](void* user, const xmlChar*, int length) { static_cast<Counts*>(user)->textBytes += length; };
  for (auto _ : state) {
    if (xmlSAXUserParseMemory(&handler, &counts, document.data(), static_cast<int>(document.size())) != 0) {
      state.SkipWithError("parse failed");
    }
  }
  Finish(state, counts, document.size());
}
BENCHMARK(Tokenize_LibXml2Sax)->DenseRange(kStanzas, kBase64);

// ------------------------------------------------------------- pugixml

void Parse_PugiXml(benchmark::State& state) {
  const std::string& document = Document(static_cast<Input>(state.range(0)));
  for (auto _ : state) {
    pugi::xml_document dom;
    if (!dom.load_buffer(document.data(), document.size())) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(dom.first_child());
  }
  Finish(state, {}, document.size());
}
BENCHMARK(Parse_PugiXml)->DenseRange(kStanzas, kBase64);

// ------------------------------------------------ documents through bindings

constexpr char kXrdOpen[] = "<XRD xmlns='http://docs.oasis-open.org/ns/xri/xrd-1.0'>";
constexpr char kXrdClose[] = "</XRD>";

std::string XmppMix() {
  std::string text = kXrdOpen;
  for (int i = 0; i < 100; ++i) {
    const std::string id = std::to_string(i);
    text +=
        "<message xmlns='jabber:client' type='chat' from='juliet@example.com/balcony' to='romeo@example.net' id='m" +
        id + "'><body>Art thou not Romeo, and a Montague? &lt;" + id +
        "&gt;</body><delay xmlns='urn:xmpp:delay' from='capulet.example.com' "
        "stamp='2002-09-10T23:08:25Z'>Offline Storage</delay></message>";
    text += "<presence xmlns='jabber:client' from='coven@chat.example.com/witch" + id +
            "' to='crone1@example.com/desktop' id='p" + id +
            "'><c xmlns='http://jabber.org/protocol/caps' hash='sha-1' node='http://client.example.com/caps' "
            "ver='QgayPKawpkPSDYmwT/WM94uAlu0='/><x xmlns='http://jabber.org/protocol/muc#user'><item "
            "affiliation='member' role='participant' jid='witch" +
            id + "@example.com/pda'/><status code='110'/></x></presence>";
  }
  text +=
      "<iq xmlns='jabber:client' type='result' id='roster_1' to='juliet@example.com/balcony'><query "
      "xmlns='jabber:iq:roster' ver='ver11'>";
  for (int i = 0; i < 500; ++i) {
    const std::string n = std::to_string(i);
    text += "<item jid='contact" + n + "@example.net' name='Contact " + n +
            "' subscription='both'><group>Friends</group></item>";
  }
  return text + "</query></iq>" + kXrdClose;
}

// About 44 KB: 100 entries of an inventory-style response.
std::string SoapResponse() {
  std::string text = kXrdOpen;
  text +=
      "<soap:Envelope xmlns:soap='http://schemas.xmlsoap.org/soap/envelope/'><soap:Body>"
      "<m:GetEntriesResponse xmlns:m='urn:example:entries'>";
  for (int i = 0; i < 100; ++i) {
    const std::string n = std::to_string(i);
    text += "<m:entry id='" + n + "' revision='7' state='active'><m:name>Conference room " + n +
            "</m:name><m:owner>facilities@example.com</m:owner><m:location>Building 4, floor " + std::to_string(i % 9) +
            "</m:location><m:capacity>" + std::to_string(4 + i % 20) +
            "</m:capacity><m:updated>2026-12-17T10:" + std::to_string(10 + i % 50) +
            ":00Z</m:updated><m:phone>+1 555 0100 ext. " + n +
            "</m:phone><m:description>Projector, whiteboard &amp; speaker phone; booking through the portal, "
            "cancellations up to an hour before the meeting</m:description></m:entry>";
  }
  return text + "</m:GetEntriesResponse></soap:Body></soap:Envelope>" + kXrdClose;
}

enum BoundInput { kXmppMix, kSoapResponse };

const std::string& BoundDocument(BoundInput input) {
  static const std::string documents[] = {XmppMix(), SoapResponse()};
  return documents[input];
}

void ReadBound_Qel(benchmark::State& state) {
  const std::string& document = BoundDocument(static_cast<BoundInput>(state.range(0)));
  // The module's start needs the operating-system layer the heap starts.
  static const bool started = QelBenchmarkHeap() != nullptr && QelXmlInitialize();
  QelAllocator* heap = started ? QelBenchmarkHeap() : nullptr;
  for (auto _ : state) {
    QelHostMetaXrdType* xrd = QelHostMetaXrdTypeConstructFromXmlBuffer(document.data(), document.size(), 0, heap);
    if (xrd == nullptr) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(QelHostMetaXrdTypeGetContent(xrd));
    QelHostMetaXrdTypeDelete(xrd);
  }
  Finish(state, {}, document.size());
}
BENCHMARK(ReadBound_Qel)->DenseRange(kXmppMix, kSoapResponse);

void ReadBound_PugiXml(benchmark::State& state) {
  const std::string& document = BoundDocument(static_cast<BoundInput>(state.range(0)));
  for (auto _ : state) {
    pugi::xml_document dom;
    if (!dom.load_buffer(document.data(), document.size())) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(dom.first_child());
  }
  Finish(state, {}, document.size());
}
BENCHMARK(ReadBound_PugiXml)->DenseRange(kXmppMix, kSoapResponse);

}  // namespace
