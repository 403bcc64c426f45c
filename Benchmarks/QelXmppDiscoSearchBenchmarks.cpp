// A discovery answer (40 features and an extended form) and a search result
// (100 items and a page) read into records and written back, beside expat
// tokenizing the same bytes (no records built) and pugixml building its
// tree.
#include "QelBenchmarkHeap.h"
#include "Xml/QelXml.h"
#include "Xmpp/Bindings/QelXmppDiscoInfo.h"
#include "Xmpp/Bindings/QelXmppSearch.h"

#include <benchmark/benchmark.h>
#include <expat.h>
#include <pugixml.hpp>

#include <string>

namespace {

const std::string& DiscoAnswer() {
  static const std::string text = [] {
    std::string xml =
        "<query xmlns='http://jabber.org/protocol/disco#info'><identity category='server' name='Prosody' "
        "type='im'/>";
    for (int i = 0; i < 40; ++i) xml += "<feature var='urn:example:feature:" + std::to_string(i) + "'/>";
    xml +=
        "<x xmlns='jabber:x:data' type='result'><field var='FORM_TYPE' type='hidden'>"
        "<value>http://jabber.org/network/serverinfo</value></field><field var='admin-addresses' "
        "type='list-multi'><value>xmpp:admin@localhost</value><value>mailto:admin@example.org</value></field>"
        "<field var='abuse-addresses' type='list-multi'><value>mailto:abuse@example.org</value></field></x>";
    return xml + "</query>";
  }();
  return text;
}

const std::string& SearchResult() {
  static const std::string text = [] {
    std::string xml = "<query xmlns='jabber:iq:search'>";
    for (int i = 0; i < 100; ++i) {
      const std::string n = std::to_string(i);
      xml += "<item jid='user" + n + "@example.org'><first>First" + n + "</first><last>Last" + n + "</last><nick>nick" +
             n + "</nick><email>user" + n + "@example.org</email></item>";
    }
    return xml +
           "<set xmlns='http://jabber.org/protocol/rsm'><first index='0'>user0@example.org</first>"
           "<last>user99@example.org</last><count>800</count></set></query>";
  }();
  return text;
}

QelAllocator* DiscoSearchHeap() {
  static const bool started = QelBenchmarkHeap() != nullptr && QelXmlInitialize();
  return started ? QelBenchmarkHeap() : nullptr;
}

void BM_ReadDiscoAnswer_Ours(benchmark::State& state) {
  const std::string& text = DiscoAnswer();
  for (auto _ : state) {
    QelXmppDiscoInfoQuery* query = QelXmppDiscoInfoQueryParseBuffer(text.data(), text.size(), DiscoSearchHeap());
    benchmark::DoNotOptimize(query);
    QelXmppDiscoInfoQueryDelete(query);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadDiscoAnswer_Ours);

void BM_ReadSearchResult_Ours(benchmark::State& state) {
  const std::string& text = SearchResult();
  for (auto _ : state) {
    QelXmppSearchQuery* query = QelXmppSearchQueryParseBuffer(text.data(), text.size(), DiscoSearchHeap());
    benchmark::DoNotOptimize(query);
    QelXmppSearchQueryDelete(query);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadSearchResult_Ours);

void XMLCALL DiscoSearchExpatStart(void* data, const XML_Char*, const XML_Char**) { ++*static_cast<int*>(data); }
void XMLCALL DiscoSearchExpatEnd(void*, const XML_Char*) {}

void ExpatTokenizing(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    int elements = 0;
    XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
    XML_SetUserData(parser, &elements);
    XML_SetElementHandler(parser, DiscoSearchExpatStart, DiscoSearchExpatEnd);
    XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1);
    XML_ParserFree(parser);
    benchmark::DoNotOptimize(elements);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void PugixmlTree(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    pugi::xml_document dom;
    dom.load_buffer(text.data(), text.size());
    benchmark::DoNotOptimize(dom.first_child().name());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_ReadDiscoAnswer_ExpatTokenizing(benchmark::State& state) { ExpatTokenizing(state, DiscoAnswer()); }
BENCHMARK(BM_ReadDiscoAnswer_ExpatTokenizing);
void BM_ReadSearchResult_ExpatTokenizing(benchmark::State& state) { ExpatTokenizing(state, SearchResult()); }
BENCHMARK(BM_ReadSearchResult_ExpatTokenizing);
void BM_ReadDiscoAnswer_Pugixml(benchmark::State& state) { PugixmlTree(state, DiscoAnswer()); }
BENCHMARK(BM_ReadDiscoAnswer_Pugixml);
void BM_ReadSearchResult_Pugixml(benchmark::State& state) { PugixmlTree(state, SearchResult()); }
BENCHMARK(BM_ReadSearchResult_Pugixml);

// Both documents read once, written as the client writes its answers.
void BM_WriteDiscoAndSearch_Ours(benchmark::State& state) {
  QelXmppDiscoInfoQuery* info =
      QelXmppDiscoInfoQueryParseBuffer(DiscoAnswer().data(), DiscoAnswer().size(), DiscoSearchHeap());
  QelXmppSearchQuery* search =
      QelXmppSearchQueryParseBuffer(SearchResult().data(), SearchResult().size(), DiscoSearchHeap());
  std::int64_t written = 0;
  for (auto _ : state) {
    QelString output;
    QelStringConstructDefault(&output, DiscoSearchHeap());
    QelXmppDiscoInfoQuerySerializeRoot(info, 0, &output);
    QelXmppSearchQuerySerializeRoot(search, 0, &output);
    written += static_cast<std::int64_t>(output.length);
    benchmark::DoNotOptimize(output.buffer);
    QelStringDestruct(&output);
  }
  QelXmppDiscoInfoQueryDelete(info);
  QelXmppSearchQueryDelete(search);
  state.SetBytesProcessed(written);
}
BENCHMARK(BM_WriteDiscoAndSearch_Ours);

}  // namespace
