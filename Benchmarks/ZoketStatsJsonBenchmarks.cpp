// The statistics form of a full tree (one user in two rooms, sixteen
// participants with a camera, a microphone and a share each, four local
// devices) written as text. Ours writes it straight from the records, as the
// endpoint does on every request, and, for the page's replies, builds the
// JSON value tree and serializes it; RapidJSON's Writer serializes a
// document of the same text that is already built, so its figure is a bound
// that leaves out reading the records. All write into an output kept
// between iterations; the records are made outside the timed region.
#include "Api/Records/ZoketStatsJson.h"
#include "Json/QelJson.h"
#include "QelBenchmarkHeap.h"
#include "Support/ZoketStatsTestTree.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

namespace {

std::string Write(const ZoketEndpointStats* endpoint, QelAllocator* allocator, QelString* output) {
  QelJson object;
  QelJsonConstructObject(&object, allocator);
  ZoketEndpointStatsToJson(endpoint, &object, allocator);
  QelStringClear(output);
  QelJsonSerialize(&object, output);
  QelJsonDestruct(&object);
  return std::string(QelStringCStr(output), output->length);
}

void StatsTree_Qel(benchmark::State& state) {
  QelAllocator* heap = QelBenchmarkHeap();
  ZoketEndpointStats endpoint;
  ZoketStatsBuildFullTree(&endpoint, heap);
  QelString output;
  QelStringConstructDefault(&output, heap);
  for (auto _ : state) {
    QelJson object;
    QelJsonConstructObject(&object, heap);
    ZoketEndpointStatsToJson(&endpoint, &object, heap);
    QelStringClear(&output);
    benchmark::DoNotOptimize(QelJsonSerialize(&object, &output));
    QelJsonDestruct(&object);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output.length));
  QelStringDestruct(&output);
  ZoketEndpointStatsDestruct(&endpoint);
}
BENCHMARK(StatsTree_Qel);

void StatsTree_QelText(benchmark::State& state) {
  QelAllocator* heap = QelBenchmarkHeap();
  ZoketEndpointStats endpoint;
  ZoketStatsBuildFullTree(&endpoint, heap);
  QelString output;
  QelStringConstructDefault(&output, heap);
  const std::string tree = Write(&endpoint, heap, &output);
  for (auto _ : state) {
    QelStringClear(&output);
    benchmark::DoNotOptimize(ZoketEndpointStatsWriteJson(&endpoint, &output));
  }
  if (std::string(QelStringCStr(&output), output.length) != tree) state.SkipWithError("texts differ");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output.length));
  QelStringDestruct(&output);
  ZoketEndpointStatsDestruct(&endpoint);
}
BENCHMARK(StatsTree_QelText);

// Our serializer alone over the value tree, built outside the timed region:
// the share of the figure above that is writing rather than tree building.
void StatsTree_QelSerializeOnly(benchmark::State& state) {
  QelAllocator* heap = QelBenchmarkHeap();
  ZoketEndpointStats endpoint;
  ZoketStatsBuildFullTree(&endpoint, heap);
  QelJson object;
  QelJsonConstructObject(&object, heap);
  ZoketEndpointStatsToJson(&endpoint, &object, heap);
  QelString output;
  QelStringConstructDefault(&output, heap);
  for (auto _ : state) {
    QelStringClear(&output);
    benchmark::DoNotOptimize(QelJsonSerialize(&object, &output));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output.length));
  QelStringDestruct(&output);
  QelJsonDestruct(&object);
  ZoketEndpointStatsDestruct(&endpoint);
}
BENCHMARK(StatsTree_QelSerializeOnly);

void StatsTree_RapidJsonWriter(benchmark::State& state) {
  QelAllocator* heap = QelBenchmarkHeap();
  ZoketEndpointStats endpoint;
  ZoketStatsBuildFullTree(&endpoint, heap);
  QelString ours;
  QelStringConstructDefault(&ours, heap);
  const std::string text = Write(&endpoint, heap, &ours);
  QelStringDestruct(&ours);
  ZoketEndpointStatsDestruct(&endpoint);
  rapidjson::Document document;
  document.Parse(text.c_str(), text.size());
  rapidjson::StringBuffer output;
  for (auto _ : state) {
    output.Clear();
    rapidjson::Writer<rapidjson::StringBuffer> writer(output);
    benchmark::DoNotOptimize(document.Accept(writer));
  }
  if (std::string(output.GetString(), output.GetSize()) != text) state.SkipWithError("texts differ");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output.GetSize()));
}
BENCHMARK(StatsTree_RapidJsonWriter);

}  // namespace
