// Arming and stopping timers while 100,000 others are armed, beside the
// usual standard-library timer queue: a std::multimap from expiry to timer,
// each timer keeping its iterator so that it can be removed directly.
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <vector>

#include "Os/QelTimeInline.h"
#include "Os/QelTimer.h"
#include "QelBenchmarkHeap.h"

namespace {

constexpr int kArmed = 100000;
constexpr QelTime kHour = 3600 * QelTime{1000000000};

// Expiries spread over an hour from now: nothing fires during a run.
std::vector<QelTime> Expiries() {
  std::mt19937_64 random(1);
  std::vector<QelTime> expiries(kArmed);
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  for (QelTime& expiry : expiries) expiry = now + kHour + static_cast<QelTime>(random() % kHour);
  return expiries;
}

struct QelTimers {
  QelTimerManager manager;
  std::vector<QelTimer> timers = std::vector<QelTimer>(kArmed + 1);
  QelTimers() {
    QelTimerManagerConstruct(&manager, kArmed + 1, 1, QelBenchmarkHeap());
    const std::vector<QelTime> expiries = Expiries();
    for (int i = 0; i <= kArmed; ++i) QelTimerConstruct(&timers[i], nullptr, nullptr, &manager);
    for (int i = 0; i < kArmed; ++i) QelTimerStartAbsolute(&timers[i], expiries[i]);
  }
  ~QelTimers() {
    for (QelTimer& timer : timers) QelTimerDestruct(&timer);
    QelTimerManagerDestruct(&manager);
  }
};

struct StdTimers {
  using Queue = std::multimap<QelTime, int>;
  Queue queue;
  std::vector<Queue::iterator> handles = std::vector<Queue::iterator>(kArmed + 1);
  StdTimers() {
    const std::vector<QelTime> expiries = Expiries();
    for (int i = 0; i < kArmed; ++i) handles[i] = queue.emplace(expiries[i], i);
    handles[kArmed] = queue.end();
  }
  void Arm(int i, QelTime expiry) {
    if (handles[i] != queue.end()) queue.erase(handles[i]);
    handles[i] = queue.emplace(expiry, i);
  }
  void Stop(int i) {
    if (handles[i] == queue.end()) return;
    queue.erase(handles[i]);
    handles[i] = queue.end();
  }
};

// One more timer armed and stopped again, with a new expiry each time.
void ArmAndStop_Qel(benchmark::State& state) {
  QelTimers timers;
  QelTime expiry = QelTimeGetCurrentMonotonicTime() + kHour;
  for (auto _ : state) {
    QelTimerStartAbsolute(&timers.timers[kArmed], expiry += 977);
    QelTimerStop(&timers.timers[kArmed]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ArmAndStop_Qel);

void ArmAndStop_StdMultimap(benchmark::State& state) {
  StdTimers timers;
  QelTime expiry = QelTimeGetCurrentMonotonicTime() + kHour;
  for (auto _ : state) {
    timers.Arm(kArmed, expiry += 977);
    timers.Stop(kArmed);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ArmAndStop_StdMultimap);

// An armed timer moved to a new expiry (a watchdog pushed back).
void Rearm_Qel(benchmark::State& state) {
  QelTimers timers;
  std::mt19937 random(2);
  const std::vector<QelTime> expiries = Expiries();
  QelSizeT n = 0;
  for (auto _ : state) {
    QelTimerStartAbsolute(&timers.timers[random() % kArmed], expiries[n++ % kArmed]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Rearm_Qel);

void Rearm_StdMultimap(benchmark::State& state) {
  StdTimers timers;
  std::mt19937 random(2);
  const std::vector<QelTime> expiries = Expiries();
  QelSizeT n = 0;
  for (auto _ : state) timers.Arm(static_cast<int>(random() % kArmed), expiries[n++ % kArmed]);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Rearm_StdMultimap);

}  // namespace
