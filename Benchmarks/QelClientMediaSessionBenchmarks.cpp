// One bandwidth reallocation of a media session with 1, 8 and 32 enabled
// video senders (fake-codec encoders): the session runs it every 100 ms, so
// it must stay far below 1% of that period (1 ms).
#include <benchmark/benchmark.h>

#include "MediaSession/QelClientMediaSession.h"
#include "Net/QelSocketTimerLoop.h"
#include "Net/QelUdpTransport.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelThread.h"
#include "Support/QelFakeCodec.h"
#include "Support/QelFakeCodecLine.h"

#include <string>

namespace {

// A session on one video line with `senders` interactive video sources shown.
class ReallocationBenchmarkSession {
 public:
  explicit ReallocationBenchmarkSession(int senders) {
    QelClientInitialize();
    QelAllocator* heap = QelAllocatorGetDefault();
    QelSocketTimerLoopConstruct(&loop_, "ReallocBench", QelThreadGetNormalPriority(), heap);
    QelUdpTransportConstructSingle(&udp_, QelSocketTimerLoopGetSocketEngine(&loop_), heap);
    QelCodecRegistryConstruct(&registry_, heap);
    QelFakeCodecRegister(&registry_, "FAKEV", &settings_);
    QelClientMediaSessionConstruct(&session_, "bench", "bench", false, nullptr, &registry_, nullptr,
                                   QelSocketTimerLoopGetTimerManager(&loop_), false, nullptr, nullptr, heap, nullptr);
    QelVector_QelMediaDescription lines;
    QelVector_QelMediaDescriptionConstructDefault(&lines, heap);
    QelMediaDescription line;
    QelFakeCodecBuildLine(&line, QelUdpTransportGetBase(&udp_), QEL_MEDIATYPE_Video, heap);
    QelVector_QelMediaDescriptionPushBack(&lines, &line);
    QelClientMediaSessionSetMediaDescriptions(&session_, &lines);
    QelVector_QelMediaDescriptionDestruct(&lines);
    for (int i = 0; i < senders; ++i) {
      const std::string id = "cam" + std::to_string(i);
      QelString text;
      QelStringConstructCStr(&text, id.c_str(), heap);
      QelSourceDescription source;
      QelSourceDescriptionConstruct(&source, QEL_SOURCETYPE_InteractiveVideo, &text, heap);
      QelSourceDescriptionSetPrimarySsrc(&source, static_cast<QelUint>(0x100 + i));
      QelClientMediaSessionRegisterResult result;
      QelClientSender* sender = QelClientMediaSessionRegisterLocalSource(&session_, &source, nullptr, &result);
      if (sender != nullptr) QelClientSenderRelease(sender);
      QelClientMediaSessionSelectCodec(&session_, &text, &line.payloadFormats.begin->codec,
                                       static_cast<QelUint>(line.payloadFormats.begin->payloadType));
      QelClientMediaSessionEnableEncoder(&session_, &text, nullptr);
      QelSourceDescriptionDestruct(&source);
      QelStringDestruct(&text);
    }
    QelMediaDescriptionDestruct(&line);
  }
  ~ReallocationBenchmarkSession() {
    QelClientMediaSessionDestruct(&session_);
    QelCodecRegistryDestruct(&registry_);
    QelSocketTimerLoopStop(&loop_);
    QelUdpTransportDestruct(&udp_);
    QelSocketTimerLoopDestruct(&loop_);
    QelClientUninitialize();
  }
  ReallocationBenchmarkSession(const ReallocationBenchmarkSession&) = delete;
  ReallocationBenchmarkSession& operator=(const ReallocationBenchmarkSession&) = delete;
  QelClientMediaSession* get() { return &session_; }

 private:
  QelSocketTimerLoop loop_{};
  QelUdpTransport udp_{};
  QelCodecRegistry registry_{};
  qel::test::QelFakeCodecSettings settings_{};
  QelClientMediaSession session_{};
};

void BM_Reallocation(benchmark::State& state) {
  ReallocationBenchmarkSession session(static_cast<int>(state.range(0)));
  for (auto _ : state) QelClientMediaSessionReallocateBandwidth(session.get());
  state.counters["senders"] = static_cast<double>(QelClientMediaSessionGetEnabledSenderCount(session.get(), 1));
}
BENCHMARK(BM_Reallocation)->Arg(1)->Arg(8)->Arg(32);

}  // namespace
