// A client stream read through the primed stream root as the client reads
// it (every stanza handed to the element callbacks, records built), whole
// and in random pieces of 1 to 64 bytes, beside expat tokenizing the same
// bytes whole.
#include "QelBenchmarkHeap.h"
#include "Xml/QelXml.h"
#include "Xml/QelXsdParser.h"
#include "Xmpp/Bindings/QelXmppRoot.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The server's side of a bound session: the header and features, then
// presences, chats and pings as a busy roster sends them.
const std::string& Session() {
  static const std::string bytes = [] {
    std::string text =
        "<?xml version='1.0'?><stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' "
        "id='c3d4' from='localhost' version='1.0' xml:lang='en'><stream:features>"
        "<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><required/></bind></stream:features>";
    for (int i = 0; i < 100; ++i) {
      const std::string n = std::to_string(i);
      text += "<presence from='contact" + n +
              "@example.org/phone' to='alice@localhost/desk'><show>dnd</show>"
              "<status>In a call</status><priority>5</priority><c xmlns='http://jabber.org/protocol/caps' "
              "hash='sha-1' node='https://example.org/client' ver='QgayPKawpkPSDYmwT/WM94uAlu0='/></presence>"
              "<message from='contact" +
              n + "@example.org/phone' to='alice@localhost' type='chat' id='m" + n +
              "'><body>Are you joining the call at ten? &amp; bring the slides</body>"
              "<request xmlns='urn:xmpp:receipts'/><active xmlns='http://jabber.org/protocol/chatstates'/></message>"
              "<iq type='get' id='p" +
              n + "' from='localhost'><ping xmlns='urn:xmpp:ping'/></iq>";
    }
    return text;
  }();
  return bytes;
}

QelAllocator* Heap() {
  static const bool started = QelBenchmarkHeap() != nullptr && QelXmlInitialize();
  return started ? QelBenchmarkHeap() : nullptr;
}

std::string Priming() {
  QelXmppRoot root;
  QelXmppRootConstruct(&root, Heap());
  QelString output;
  QelStringConstructDefault(&output, Heap());
  QelXmppRootSerializeElement(&root, 0, &output);
  std::string text(QelStringCStr(&output), output.length);
  QelStringDestruct(&output);
  QelXmppRootDestruct(&root);
  return text.substr(0, text.rfind('<'));
}

void CountStanza(QelXsdParser*, const char*, const char*, const char*, void*, QelBool* keep, void* user) {
  ++*static_cast<int*>(user);
  *keep = false;
}

// The session through a primed root reader, fed in the given pieces.
int ReadThroughRoot(const std::string& priming, const std::vector<std::size_t>& cuts) {
  int stanzas = 0;
  QelXsdParser parser;
  QelXsdParserConstruct(&parser, &QelXsdRoot_QelXmppRoot_root, 0, Heap());
  QelXsdParserSetUserData(&parser, &stanzas);
  for (const char* name : {"message", "presence", "iq"}) {
    QelXsdParserSetElementCallback(&parser, name, "jabber:client", CountStanza);
  }
  const std::string& bytes = Session();
  QelXmlParserInput input;
  QelXmlParserInputConstructBuffer(&input, priming.data(), priming.size(), false);
  QelXsdParserParseStream(&parser, &input);
  std::size_t at = 0;
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    const std::size_t end = i < cuts.size() ? cuts[i] : bytes.size();
    QelXmlParserInputConstructBuffer(&input, bytes.data() + at, end - at, false);
    QelXsdParserParseStream(&parser, &input);
    at = end;
  }
  QelXsdParserDestruct(&parser);
  return stanzas;
}

void BM_ReadSession_RootWhole(benchmark::State& state) {
  const std::string priming = Priming();
  for (auto _ : state) benchmark::DoNotOptimize(ReadThroughRoot(priming, {}));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Session().size()));
}
BENCHMARK(BM_ReadSession_RootWhole);

void BM_ReadSession_RootInPieces(benchmark::State& state) {
  const std::string priming = Priming();
  std::mt19937 random(20261217);
  std::vector<std::size_t> cuts;
  for (std::size_t at = 1 + random() % 64; at < Session().size(); at += 1 + random() % 64) cuts.push_back(at);
  for (auto _ : state) benchmark::DoNotOptimize(ReadThroughRoot(priming, cuts));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Session().size()));
}
BENCHMARK(BM_ReadSession_RootInPieces);

void XMLCALL SessionExpatStart(void* data, const XML_Char*, const XML_Char**) { ++*static_cast<int*>(data); }
void XMLCALL SessionExpatEnd(void*, const XML_Char*) {}

void BM_ReadSession_ExpatTokenizing(benchmark::State& state) {
  const std::string& bytes = Session();
  for (auto _ : state) {
    int elements = 0;
    XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
    XML_SetUserData(parser, &elements);
    XML_SetElementHandler(parser, SessionExpatStart, SessionExpatEnd);
    XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 0);
    XML_ParserFree(parser);
    benchmark::DoNotOptimize(elements);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadSession_ExpatTokenizing);

}  // namespace
