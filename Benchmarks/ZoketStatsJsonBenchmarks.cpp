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

// The full tree and an output kept between iterations, made outside the
// timed region.
struct StatsBenchTree {
  QelAllocator* heap = QelBenchmarkHeap();
  ZoketEndpointStats endpoint;
  QelString output;
  StatsBenchTree() {
    ZoketStatsBuildFullTree(&endpoint, heap);
    QelStringConstructDefault(&output, heap);
  }
  ~StatsBenchTree() {
    QelStringDestruct(&output);
    ZoketEndpointStatsDestruct(&endpoint);
  }
  void Report(benchmark::State& state) const {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output.length));
  }
};

void StatsTree_Qel(benchmark::State& state) {
  StatsBenchTree tree;
  for (auto _ : state) {
    QelJson object;
    QelJsonConstructObject(&object, tree.heap);
    ZoketEndpointStatsToJson(&tree.endpoint, &object, tree.heap);
    QelStringClear(&tree.output);
    benchmark::DoNotOptimize(QelJsonSerialize(&object, &tree.output));
    QelJsonDestruct(&object);
  }
  tree.Report(state);
}
BENCHMARK(StatsTree_Qel);

void StatsTree_QelText(benchmark::State& state) {
  StatsBenchTree tree;
  const std::string written = Write(&tree.endpoint, tree.heap, &tree.output);
  for (auto _ : state) {
    QelStringClear(&tree.output);
    benchmark::DoNotOptimize(ZoketEndpointStatsWriteJson(&tree.endpoint, &tree.output));
  }
  if (std::string(QelStringCStr(&tree.output), tree.output.length) != written) state.SkipWithError("texts differ");
  tree.Report(state);
}
BENCHMARK(StatsTree_QelText);

// Our serializer alone over the value tree, built outside the timed region:
// the share of the first figure that is writing rather than tree building.
void StatsTree_QelSerializeOnly(benchmark::State& state) {
  StatsBenchTree tree;
  QelJson object;
  QelJsonConstructObject(&object, tree.heap);
  ZoketEndpointStatsToJson(&tree.endpoint, &object, tree.heap);
  for (auto _ : state) {
    QelStringClear(&tree.output);
    benchmark::DoNotOptimize(QelJsonSerialize(&object, &tree.output));
  }
  tree.Report(state);
  QelJsonDestruct(&object);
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
