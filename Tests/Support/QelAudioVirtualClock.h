// A virtual clock for the audio device threads: time moves only when a test
// advances it, so periods pass without waiting, one at a time and in step
// with the test. Step moves one period on and returns once the paced thread
// sleeps again, so the test knows that exactly that period was served.
#pragma once

#include "AudioDevice/QelAudioClock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qel::test {

class AudioVirtualClock {
 public:
  explicit AudioVirtualClock(QelInt64 start = 1000000000);
  AudioVirtualClock(const AudioVirtualClock&) = delete;
  AudioVirtualClock& operator=(const AudioVirtualClock&) = delete;

  const QelAudioClock* get() const { return &clock_; }
  QelInt64 Now();
  // Waits (in real time, up to `limit`) until `count` sleeps have begun
  // since the clock was made and a thread is asleep.
  bool WaitForSleeps(long count, std::chrono::milliseconds limit = std::chrono::seconds(10));
  long Sleeps();
  // Advances by `duration` and waits until the sleeper has gone to sleep again.
  bool Step(QelInt64 duration);

 private:
  static QelInt64 NowOf(void* context);
  static void SleepUntil(void* context, QelInt64 time);
  static void Wake(void* context);

  QelAudioClock clock_;
  std::mutex lock_;
  std::condition_variable changed_;
  QelInt64 now_;
  long sleeps_ = 0;
  int asleep_ = 0;
  long generation_ = 0;
};

}  // namespace qel::test
