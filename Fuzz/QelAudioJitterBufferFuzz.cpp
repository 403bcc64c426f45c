// Packet sequences with adversarial media times, sizes, arrival times and
// flags through the jitter buffer (and with it its ring, its re-cutting and
// its state calculator), interleaved with playout requests. Every inserted
// sample carries its own running number, so the oracle can see what comes
// out: numbers only ever increase (nothing is played twice or out of
// order), what is queued never exceeds the ring's bound, a fill hands out a
// whole frame or nothing, and nothing is leaked.
#include "Audio/QelAudioSampleFormat.h"
#include "AudioDevice/QelAudioBuffer.h"
#include "QelFuzzCheckedHeap.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void JitterFuzzCheck(bool condition) {
  if (!condition) std::abort();
}

class JitterFuzzReader {
 public:
  JitterFuzzReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint64_t Bytes(int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | Byte();
    return value;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

constexpr QelUint kJitterFuzzRate = 48000;
constexpr QelUint kJitterFuzzFrame = 960;             // 20 ms, mono
constexpr QelUint kJitterFuzzCapacity = 400;          // ms: 20 slots, 19 frames
constexpr std::uint32_t kJitterFuzzLimit = 1u << 24;  // exact in a float

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QelAllocator* heap = QelFuzzCheckedHeap();
  const QelMediaFormat fl32 = {QEL_AUDIOFORMAT_Fl32};
  QelAudioBuffer buffer;
  JitterFuzzCheck(QelAudioBufferConstruct(&buffer, kJitterFuzzRate, 1, &fl32, 20, kJitterFuzzCapacity, "fuzz", heap) !=
                  nullptr);
  QelAudioFrame out{};
  JitterFuzzCheck(QelAudioFrameConstruct(&out, &fl32, nullptr, kJitterFuzzFrame * 4, kJitterFuzzFrame, kJitterFuzzRate,
                                         1, nullptr, heap) != nullptr);
  JitterFuzzReader reader(data, size);
  std::uint32_t next = 1;  // running number of the next inserted sample
  std::int64_t lastRead = 0;
  QelInt64 arrival = 1000000000;
  std::uint64_t elapsed = 0;  // media times wrap
  std::vector<QelFloat32> samples;
  const QelInt64 bound = static_cast<QelInt64>(buffer.ringBuffer.slotCount - 1) * buffer.intervalNs;
  // One playout request: a whole frame of numbers above all played before.
  auto playOne = [&] {
    if (!QelAudioBufferFillAudioFrame(&buffer, &out)) return;
    JitterFuzzCheck(QelAudioFrameGetNumberOfSamples(&out) == kJitterFuzzFrame);
    const auto* played = reinterpret_cast<const QelFloat32*>(QelAudioFrameGetData(&out));
    for (QelUint i = 0; i < kJitterFuzzFrame; ++i) {
      const std::int64_t number = static_cast<std::int64_t>(played[i]);
      JitterFuzzCheck(number > lastRead && number < next);
      lastRead = number;
    }
  };
  while (reader.More()) {
    const std::uint8_t op = reader.Byte();
    if ((op & 3) == 0) {
      if (op & 4) QelAudioBufferSetDeJitter(&buffer, (op & 8) != 0);
      if (op & 16) QelAudioBufferSetActiveStatus(&buffer, false);
      playOne();
      continue;
    }
    // A packet: 1 to 5760 samples (peers send up to 120 ms).
    const QelUint count = 1 + static_cast<QelUint>(reader.Bytes(2) % 5760);
    if (next + count >= kJitterFuzzLimit) break;
    const std::uint8_t timing = reader.Byte();
    switch (timing & 7) {
      case 0: elapsed += static_cast<std::uint64_t>(count) * 1000000000 / kJitterFuzzRate; break;
      case 1: break;  // a duplicate media time
      case 2: elapsed = reader.Bytes(8); break;
      case 3: elapsed -= reader.Bytes(3) * 1000; break;
      case 4: elapsed += reader.Bytes(4) * 1000; break;
      case 5: elapsed = 0; break;
      default: elapsed += 20000000; break;
    }
    arrival += static_cast<QelInt64>(reader.Bytes(timing & 8 ? 5 : 3)) * 1000;
    samples.resize(count);
    for (QelUint i = 0; i < count; ++i) samples[i] = static_cast<QelFloat32>(next + i);
    QelAudioFrame frame{};
    JitterFuzzCheck(QelAudioFrameConstruct(&frame, &fl32, samples.data(), count * 4, count, kJitterFuzzRate, 1, nullptr,
                                           heap) != nullptr);
    QelMediaFrameSetTimes(&frame, static_cast<QelInt64>(elapsed), 0);
    if (timing & 16) QelAudioFrameSetDiscontinuityBit(&frame, true);
    if (timing & 32) QelAudioFrameSetSpeechDetected(&frame, (timing & 64) != 0);
    next += count;
    QelAudioBufferInsertAudioFrameAt(&buffer, &frame, arrival);
    QelAudioFrameDestruct(&frame);
    JitterFuzzCheck(QelAudioRingBufferGetBufferedDuration(&buffer.ringBuffer) <= bound);
    for (int fills = op >> 5; fills > 0; --fills) playOne();
  }
  QelAudioFrameDestruct(&out);
  QelAudioBufferDestruct(&buffer);
  return 0;
}
