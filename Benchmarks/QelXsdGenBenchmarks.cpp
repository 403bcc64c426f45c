// Generated bindings beside pugixml: reading a host-meta document of 1,000
// Link elements into objects and finding its WebSocket endpoint, writing it
// back as text, and the cost of copying a handle (one atomic increment, and
// one decrement to release it) beside std::shared_ptr.
#include "QelBenchmarkHeap.h"
#include "Xml/Bindings/QelHostMeta.h"
#include "Xml/QelXml.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr char kWebSocket[] = "urn:xmpp:alt-connections:websocket";

// 999 other links first, the WebSocket one last.
const std::string& Document() {
  static const std::string text = [] {
    std::string xrd = "<XRD xmlns=\"http://docs.oasis-open.org/ns/xri/xrd-1.0\">";
    for (int i = 0; i < 999; ++i) {
      xrd += "<Link rel=\"urn:xmpp:alt-connections:xbosh\" href=\"https://host" + std::to_string(i) +
             ".example.com:5280/bosh\"/>";
    }
    xrd += std::string("<Link rel=\"") + kWebSocket + "\" href=\"wss://web.example.com:443/ws\"/></XRD>";
    return xrd;
  }();
  return text;
}

QelAllocator* Heap() {
  static const bool started = QelBenchmarkHeap() != nullptr && QelXmlInitialize();
  return started ? QelBenchmarkHeap() : nullptr;
}

const QelString* Endpoint(const QelHostMetaXrdType* xrd) {
  const QelVector_QelHostMetaLinkType* links = QelHostMetaXrdTypeContentGetLink(QelHostMetaXrdTypeGetContent(xrd));
  for (const QelHostMetaLinkType* link = links->begin; link != links->end; ++link) {
    const QelHostMetaLinkTypeAttributes* attributes = QelHostMetaLinkTypeGetAttributes(link);
    const QelString* rel = QelHostMetaLinkTypeAttributesGetRel(attributes);
    if (rel != nullptr && QelStringEqualCStr(rel, kWebSocket)) return QelHostMetaLinkTypeAttributesGetHref(attributes);
  }
  return nullptr;
}

void BM_ReadHostMeta_Ours(benchmark::State& state) {
  const std::string& text = Document();
  for (auto _ : state) {
    QelHostMetaXrdType* xrd = QelHostMetaXrdTypeConstructFromXmlBuffer(text.data(), text.size(), 0, Heap());
    benchmark::DoNotOptimize(Endpoint(xrd));
    QelHostMetaXrdTypeDelete(xrd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadHostMeta_Ours);

void BM_ReadHostMeta_Pugixml(benchmark::State& state) {
  const std::string& text = Document();
  for (auto _ : state) {
    pugi::xml_document dom;
    dom.load_buffer(text.data(), text.size());
    const char* endpoint = nullptr;
    for (pugi::xml_node link : dom.child("XRD").children("Link")) {
      if (std::strcmp(link.attribute("rel").value(), kWebSocket) == 0) {
        endpoint = link.attribute("href").value();
        break;
      }
    }
    benchmark::DoNotOptimize(endpoint);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadHostMeta_Pugixml);

void BM_WriteHostMeta_Ours(benchmark::State& state) {
  const std::string& text = Document();
  QelHostMetaXrdType* xrd = QelHostMetaXrdTypeConstructFromXmlBuffer(text.data(), text.size(), 0, Heap());
  for (auto _ : state) {
    QelString output;
    QelStringConstructDefault(&output, Heap());
    QelHostMetaXrdTypeEncodeRoot(xrd, 0, &output);
    benchmark::DoNotOptimize(output.buffer);
    QelStringDestruct(&output);
  }
  QelHostMetaXrdTypeDelete(xrd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WriteHostMeta_Ours);

struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

void BM_WriteHostMeta_Pugixml(benchmark::State& state) {
  const std::string& text = Document();
  pugi::xml_document dom;
  dom.load_buffer(text.data(), text.size());
  for (auto _ : state) {
    StringWriter writer;
    dom.save(writer, "", pugi::format_raw | pugi::format_no_declaration);
    benchmark::DoNotOptimize(writer.text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WriteHostMeta_Pugixml);

void BM_CopyHandle_Ours(benchmark::State& state) {
  QelHostMetaLinkType link;
  QelHostMetaLinkTypeConstruct(&link, Heap());
  for (auto _ : state) {
    QelHostMetaLinkType copy;
    QelHostMetaLinkTypeConstructCopy(&copy, &link);
    benchmark::DoNotOptimize(copy.object);
    QelHostMetaLinkTypeDestruct(&copy);
  }
  QelHostMetaLinkTypeDestruct(&link);
}
BENCHMARK(BM_CopyHandle_Ours);

void BM_CopyHandle_SharedPtr(benchmark::State& state) {
  auto link = std::make_shared<std::string>("link");
  for (auto _ : state) {
    std::shared_ptr<std::string> copy = link;
    benchmark::DoNotOptimize(copy.get());
  }
}
BENCHMARK(BM_CopyHandle_SharedPtr);

// The floor: one atomic increment and one decrement.
void BM_CopyHandle_AtomicPair(benchmark::State& state) {
  std::atomic<int> count{1};
  for (auto _ : state) {
    count.fetch_add(1, std::memory_order_seq_cst);
    benchmark::DoNotOptimize(count.fetch_sub(1, std::memory_order_seq_cst));
  }
}
BENCHMARK(BM_CopyHandle_AtomicPair);

}  // namespace
