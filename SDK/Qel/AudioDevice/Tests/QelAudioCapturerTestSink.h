// What a capturer's frame callback delivered, collected for the tests.
#pragma once

#include "AudioDevice/QelAudioCapturer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace qel::test {

struct CapturerDelivered {
  std::vector<float> samples;
  QelUint rate, channels, count;
  QelInt energy;
  bool speech;
  QelInt64 timestamp;
};

struct CapturerSink {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<CapturerDelivered> frames;

  static void Callback(QelAudioCapturer*, const QelAudioFrame* frame, void* data) {
    auto* self = static_cast<CapturerSink*>(data);
    CapturerDelivered d{{},
                        QelAudioFrameGetSampleRate(frame),
                        QelAudioFrameGetNumberOfChannels(frame),
                        QelAudioFrameGetNumberOfSamples(frame),
                        QelAudioFrameGetEnergy(frame),
                        false,
                        QelMediaFrameGetTimestamp(frame)};
    QelBool speech = false;
    QelAudioFrameGetSpeechDetected(frame, &speech);
    d.speech = speech;
    if (QelAudioFrameGetBitsPerSample(frame) == 32) {
      const float* x = reinterpret_cast<const float*>(QelAudioFrameGetData(frame));
      d.samples.assign(x, x + d.count);
    }
    std::lock_guard<std::mutex> guard(self->lock);
    self->frames.push_back(std::move(d));
    self->changed.notify_all();
  }
  bool WaitFor(std::size_t count) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(10), [&] { return frames.size() >= count; });
  }
  std::size_t Size() {
    std::lock_guard<std::mutex> guard(lock);
    return frames.size();
  }
  // What was delivered so far, copied under the lock: the capture thread
  // may still be delivering.
  std::vector<CapturerDelivered> Frames() {
    std::lock_guard<std::mutex> guard(lock);
    return frames;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock);
    frames.clear();
  }
};

}  // namespace qel::test
