// The H.264 encoder's configuration beside libxml2: reading a full
// configuration (three dependency layers, four temporal layers each) into
// records and writing it back as text, against libxml2 parsing the same
// document into a tree (xmlReadMemory) and freeing it. Ours does more work
// than the peer: it converts every number and name into its record member,
// holds numbers to their ranges, and writes the document again.
#include "CodecConfig/QelCodecConfig.h"
#include "QelBenchmarkHeap.h"
#include "Xml/QelXml.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <string>

namespace {

QelAllocator* ConfigHeap() {
  static const bool started = QelBenchmarkHeap() != nullptr && QelXmlInitialize();
  return started ? QelBenchmarkHeap() : nullptr;
}

// High complexity, bitrate and scalability: the largest configuration the
// operating modes give.
const std::string& ConfigDocument() {
  static const std::string text = [] {
    QelVideoOperatingMode mode;
    QelVideoOperatingModeConstruct(&mode, QEL_VIDEOOPERATINGMODELEVEL_High, QEL_VIDEOOPERATINGMODELEVEL_High,
                                   QEL_VIDEOOPERATINGMODELEVEL_High, ConfigHeap());
    QelH264EncoderConfig config;
    QelH264EncoderConfigConstructFromOperatingMode(&config, &mode, ConfigHeap());
    QelString output;
    QelStringConstructDefault(&output, ConfigHeap());
    QelH264EncoderConfigEncodeRoot(&config, 0, &output);
    std::string xml(QelStringCStr(&output), output.length);
    QelStringDestruct(&output);
    QelH264EncoderConfigDestruct(&config);
    QelVideoOperatingModeDestruct(&mode);
    return xml;
  }();
  return text;
}

void BM_EncoderConfigReadWrite_Ours(benchmark::State& state) {
  const std::string& text = ConfigDocument();
  QelString output;
  QelStringConstructDefault(&output, ConfigHeap());
  for (auto _ : state) {
    QelH264EncoderConfig* config = QelH264EncoderConfigCreateFromXml(text.data(), text.size(), ConfigHeap());
    QelStringClear(&output);
    benchmark::DoNotOptimize(QelH264EncoderConfigEncodeRoot(config, 0, &output));
    QelH264EncoderConfigDelete(config);
  }
  QelStringDestruct(&output);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EncoderConfigReadWrite_Ours);

void BM_EncoderConfigRead_Ours(benchmark::State& state) {
  const std::string& text = ConfigDocument();
  for (auto _ : state) {
    QelH264EncoderConfig* config = QelH264EncoderConfigCreateFromXml(text.data(), text.size(), ConfigHeap());
    benchmark::DoNotOptimize(config);
    QelH264EncoderConfigDelete(config);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EncoderConfigRead_Ours);

void BM_EncoderConfigTree_Libxml2(benchmark::State& state) {
  const std::string& text = ConfigDocument();
  for (auto _ : state) {
    xmlDocPtr document = xmlReadMemory(text.data(), static_cast<int>(text.size()), "config.xml", nullptr, 0);
    benchmark::DoNotOptimize(document);
    xmlFreeDoc(document);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EncoderConfigTree_Libxml2);

}  // namespace
