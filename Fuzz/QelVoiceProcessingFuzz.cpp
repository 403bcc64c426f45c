// Random conversations through the voice processing chain (echo removal,
// noise suppression, gain control, muting of non-stationary noise), the echo
// canceller with its band noise suppressor, and the spectral noise
// suppressor: rates, frame lengths, switches, echo delays and gains, samples
// beyond full scale, NaN and infinity, digital silence, timestamp jumps,
// frames without timestamps, resets and reference frames of the wrong
// length, all from the input.
// Oracle: every call stays inside its buffers (the sanitizers), every output
// sample and spectrum value is finite, and every block goes back to the heap
// with its size.
#include "AudioProcessing/QelAudioAec.h"
#include "AudioProcessing/QelAudioNS.h"
#include "AudioProcessing/QelAudioVoiceProcessing.h"
#include "QelFuzzCheckedHeap.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <limits>
#include <vector>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool Done() const { return at_ >= size_; }
  // A sample from one byte: up to twice full scale, now and then not finite.
  float Sample() {
    const std::uint8_t b = Byte();
    if (b == 0x7f) return std::numeric_limits<float>::quiet_NaN();
    if (b == 0x80) return std::numeric_limits<float>::infinity();
    return static_cast<float>(static_cast<std::int8_t>(b)) / 64.0f;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

bool AllFinite(const float* values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

QelAudioFrame Frame(QelAllocator* heap, const std::vector<float>& samples, QelUint rate, QelInt64 time) {
  QelMediaFormat format;
  QelMediaFormatConstructCStr(&format, "fl32");
  QelAudioFrame frame{};
  Check(QelAudioFrameConstruct(&frame, &format, samples.data(), static_cast<QelUint>(samples.size() * 4),
                               static_cast<QelUint>(samples.size()), rate, 1, nullptr, heap) != nullptr);
  QelMediaFrameSetTimes(&frame, time, time);
  return frame;
}

// Fills `samples`: input bytes, silence or a held value, as the input says.
void Fill(Reader& reader, std::vector<float>* samples) {
  const std::uint8_t kind = reader.Byte() % 4;
  const float held = reader.Sample();
  for (float& v : *samples) v = kind == 0 ? 0.0f : kind == 1 ? (std::isfinite(held) ? held : 0.0f) : reader.Sample();
}

void Chain(Reader& reader) {
  QelAllocator* heap = QelFuzzCheckedHeap();
  static constexpr QelUint kRates[] = {16000, 24000, 32000, 48000};
  const QelUint rate = kRates[reader.Byte() % 4];
  const QelUint frameMs = 4 * (1 + reader.Byte() % 10);
  const QelUint samples = rate * frameMs / 1000;
  QelAudioVoiceProcessing vp;
  Check(QelAudioVoiceProcessingConstruct(&vp, frameMs, rate, heap) != nullptr);
  const std::uint8_t switches = reader.Byte();
  QelAudioVoiceProcessingSetVP(&vp, (switches & 1) == 0);
  QelAudioVoiceProcessingSetAgc(&vp, (switches & 2) == 0);
  QelAudioVoiceProcessingSetSpecialVoiceProcessing(&vp, (switches & 4) == 0);
  if ((switches & 8) == 0) Check(QelAudioVoiceProcessingAddPlayback(&vp));
  const std::size_t delay = reader.Byte() * rate / 500;  // up to 510 ms
  const float echoGain = static_cast<float>(reader.Byte()) / 128.0f;
  std::deque<float> path(delay, 0.0f);
  QelInt64 time = 1000000000;
  std::vector<float> far(samples), near(samples);
  for (int f = 0; f < 200 && !reader.Done(); ++f) {
    const std::uint8_t op = reader.Byte();
    Fill(reader, &far);
    Fill(reader, &near);
    for (QelUint i = 0; i < samples; ++i) {
      path.push_back(far[i]);
      near[i] += echoGain * path.front();
      path.pop_front();
    }
    if (op % 16 == 0) time += static_cast<QelInt64>(reader.Byte()) * 4000000;  // a jump forward
    if (op % 16 == 1) QelAudioVoiceProcessingReset(&vp);
    if (op % 16 == 2) QelAudioVoiceProcessingResetPlayback(&vp);
    if (op % 16 == 3) QelAudioVoiceProcessingSetVP(&vp, op & 0x10);
    if (op % 32 == 4 && vp.referenceAttached) QelAudioVoiceProcessingRemovePlayback(&vp);
    if (op % 32 == 5 && !vp.referenceAttached) QelAudioVoiceProcessingAddPlayback(&vp);
    if (vp.referenceAttached) {
      std::vector<float> reference = far;
      if (op % 16 == 6) reference.resize(samples / 2 + 1);  // a frame of another length
      QelAudioFrame frame = Frame(heap, reference, rate, time);
      QelAudioVoiceProcessingProcessPlaybackData(&vp, &frame);
      QelAudioFrameDestruct(&frame);
    }
    QelAudioFrame capture = Frame(heap, near, rate, time);
    if (op % 16 == 7) QelMediaFrameSetTimes(&capture, QEL_TIME_INFINITE, QEL_TIME_INFINITE);
    if (op % 16 == 8) QelMediaFrameSetTimes(&capture, -time * 1000, -time * 1000);
    if (QelAudioVoiceProcessingProcessCaptureData(&vp, &capture)) {
      Check(AllFinite(reinterpret_cast<const float*>(QelAudioFrameGetData(&capture)), samples));
    }
    QelAudioFrameDestruct(&capture);
    time += static_cast<QelInt64>(frameMs) * 1000000;
  }
  QelAudioVoiceProcessingDestruct(&vp);
}

void EchoCanceller(Reader& reader) {
  QelAllocator* heap = QelFuzzCheckedHeap();
  const QelUint rate = reader.Byte() % 2 == 0 ? 16000 : 32000;
  const QelUint n = rate / 125, hop = n / 2;
  QelAudioAec aec;
  Check(QelAudioAecConstruct(&aec, rate, 1, rate, 1, heap) != nullptr);
  QelAudioNS ns;
  Check(QelAudioNSConstruct(&ns, rate / 50, rate, heap) != nullptr);
  QelAudioRFFT rfft;
  Check(QelAudioRFFTConstruct(&rfft, n, heap) != nullptr);
  QelAudioProcessingWindow window;
  Check(QelAudioProcessingWindowConstruct(&window, QEL_AUDIOWINDOW_Sine, n, heap) != nullptr);
  QelAudioSegment far, near;
  Check(QelAudioSegmentConstruct(&far, n, n, 0, 0, true, heap) != nullptr);
  Check(QelAudioSegmentConstruct(&near, n, n, 0, 0, true, heap) != nullptr);
  const std::uint8_t switches = reader.Byte();
  if (switches & 1) QelAudioAecEnable(&aec);
  if (switches & 2) QelAudioAecEnableNs(&aec);
  QelAudioAecSetLevel(&aec, static_cast<float>(reader.Byte()) / 200.0f);
  QelAudioAecSetNsLevel(&aec, static_cast<float>(reader.Byte()) / 100.0f - 0.5f);
  std::vector<float> farTime(n), nearTime(n), block(hop), nsIn(rate / 50), nsOut(rate / 50);
  std::vector<QelInt> flags = {0, 0};
  for (int b = 0; b < 400 && !reader.Done(); ++b) {
    const std::uint8_t op = reader.Byte();
    std::copy(farTime.begin() + hop, farTime.end(), farTime.begin());
    std::copy(nearTime.begin() + hop, nearTime.end(), nearTime.begin());
    Fill(reader, &block);
    std::copy(block.begin(), block.end(), farTime.begin() + hop);
    Fill(reader, &block);
    std::copy(block.begin(), block.end(), nearTime.begin() + hop);
    for (QelAudioSegment* s : {&far, &near}) {
      QelAudioSegmentSetTimeData(s, s == &far ? farTime.data() : nearTime.data(), n);
      QelAudioSegmentApplyWindow(s, &window);
      QelAudioSegmentForwardTransform(s, &rfft);
      s->speech = (op & 1) != 0;
      s->silent = false;
    }
    if ((op & 6) != 0) QelAudioAecAddFarend(&aec, &far);
    if ((op & 6) != 2) QelAudioAecProcessNearend(&aec, &near);
    if (op % 64 == 63) QelAudioAecReset(&aec);
    if (AllFinite(nearTime.data(), n)) Check(AllFinite(near.spectrum, n));
    if (b % 5 == 4) {
      for (std::size_t i = 0; i < nsIn.size(); ++i) nsIn[i] = nearTime[i % n];
      flags = {op & 1, (op >> 1) & 1};
      QelAudioNSProcessFloat(&ns, nsIn.data(), flags.data(), nsOut.data());
      Check(AllFinite(nsOut.data(), nsOut.size()));
    }
  }
  QelAudioSegmentDestruct(&near);
  QelAudioSegmentDestruct(&far);
  QelAudioProcessingWindowDestruct(&window);
  QelAudioRFFTDestruct(&rfft);
  QelAudioNSDestruct(&ns);
  QelAudioAecDestruct(&aec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader reader(data, size);
  if (reader.Byte() % 2 == 0) {
    Chain(reader);
  } else {
    EchoCanceller(reader);
  }
  return 0;
}
