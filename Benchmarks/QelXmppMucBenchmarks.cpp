// A burst of 1000 occupant presences, as a room sends them to a client that
// enters it (each with the room user data, status codes and a delay), read
// into records beside expat tokenizing the same bytes (no records built).
#include "QelBenchmarkHeap.h"
#include "Xml/QelXml.h"
#include "Xmpp/Bindings/QelXmppClient.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>
#include <vector>

namespace {

const std::vector<std::string>& OccupantPresences() {
  static const std::vector<std::string> presences = [] {
    std::vector<std::string> burst;
    for (int i = 0; i < 1000; ++i) {
      const std::string n = std::to_string(i);
      burst.push_back("<presence xmlns='jabber:client' from='room@conference.example.org/occupant" + n +
                      "' to='alice@example.org/desk' id='p" + n +
                      "'><show>away</show><x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='" +
                      (i % 3 == 0 ? "member" : "none") + "' jid='occupant" + n + "@example.org/phone' role='" +
                      (i % 7 == 0 ? "moderator" : "participant") +
                      "'/><status code='100'/><status code='170'/></x><delay xmlns='urn:xmpp:delay' "
                      "from='room@conference.example.org' stamp='2026-12-17T10:00:00Z'/></presence>");
    }
    return burst;
  }();
  return presences;
}

std::int64_t BurstBytes() {
  std::int64_t bytes = 0;
  for (const std::string& presence : OccupantPresences()) bytes += static_cast<std::int64_t>(presence.size());
  return bytes;
}

QelAllocator* MucHeap() {
  static const bool started = QelBenchmarkHeap() != nullptr && QelXmlInitialize();
  return started ? QelBenchmarkHeap() : nullptr;
}

void BM_ReadOccupantPresences_Ours(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& text : OccupantPresences()) {
      QelXmppPresence* presence = QelXmppClientPresenceCreateFromXml(text.data(), text.size(), MucHeap());
      benchmark::DoNotOptimize(presence);
      QelXmppClientPresenceDelete(presence);
    }
  }
  state.SetBytesProcessed(state.iterations() * BurstBytes());
}
BENCHMARK(BM_ReadOccupantPresences_Ours)->Unit(benchmark::kMillisecond);

void XMLCALL MucExpatStart(void* data, const XML_Char*, const XML_Char**) { ++*static_cast<int*>(data); }
void XMLCALL MucExpatEnd(void*, const XML_Char*) {}

void BM_ReadOccupantPresences_ExpatTokenizing(benchmark::State& state) {
  for (auto _ : state) {
    int elements = 0;
    for (const std::string& text : OccupantPresences()) {
      XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
      XML_SetUserData(parser, &elements);
      XML_SetElementHandler(parser, MucExpatStart, MucExpatEnd);
      XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1);
      XML_ParserFree(parser);
    }
    benchmark::DoNotOptimize(elements);
  }
  state.SetBytesProcessed(state.iterations() * BurstBytes());
}
BENCHMARK(BM_ReadOccupantPresences_ExpatTokenizing)->Unit(benchmark::kMillisecond);

}  // namespace
