// A burst of 1000 occupant presences, as a room sends them to a client that
// enters it (each with the room user data, status codes and a delay), read
// into records beside expat tokenizing the same bytes (no records built).
#include "QelBenchmarkHeap.h"
#include "QelXmppOccupantBurst.h"
#include "Xml/QelXml.h"
#include "Xmpp/Bindings/QelXmppClient.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>

namespace {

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
