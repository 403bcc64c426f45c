#include "Support/QelAudioVirtualClock.h"

namespace qel::test {

AudioVirtualClock::AudioVirtualClock(QelInt64 start) : now_(start) { clock_ = {NowOf, SleepUntil, Wake, this}; }

QelInt64 AudioVirtualClock::Now() {
  std::lock_guard<std::mutex> lock(lock_);
  return now_;
}

long AudioVirtualClock::Sleeps() {
  std::lock_guard<std::mutex> lock(lock_);
  return sleeps_;
}

bool AudioVirtualClock::WaitForSleeps(long count, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(lock_);
  return changed_.wait_for(lock, limit, [&] { return sleeps_ >= count && asleep_ > 0; });
}

bool AudioVirtualClock::Step(QelInt64 duration) {
  long before = 0;
  {
    std::lock_guard<std::mutex> lock(lock_);
    before = sleeps_;
    now_ += duration;
  }
  changed_.notify_all();
  return WaitForSleeps(before + 1);
}

QelInt64 AudioVirtualClock::NowOf(void* context) { return static_cast<AudioVirtualClock*>(context)->Now(); }

void AudioVirtualClock::SleepUntil(void* context, QelInt64 time) {
  auto* self = static_cast<AudioVirtualClock*>(context);
  std::unique_lock<std::mutex> lock(self->lock_);
  if (self->now_ >= time) return;
  const long generation = self->generation_;
  ++self->sleeps_;
  ++self->asleep_;
  self->changed_.notify_all();
  self->changed_.wait(lock, [&] { return self->now_ >= time || self->generation_ != generation; });
  --self->asleep_;
}

void AudioVirtualClock::Wake(void* context) {
  auto* self = static_cast<AudioVirtualClock*>(context);
  {
    std::lock_guard<std::mutex> lock(self->lock_);
    ++self->generation_;
  }
  self->changed_.notify_all();
}

}  // namespace qel::test
