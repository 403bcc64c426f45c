// The runtime's hot paths beside their plain equivalents: a log call nobody
// wants against an empty function call, a wanted one against formatting the
// same text with snprintf, the monotonic clock against clock_gettime, and
// lock and semaphore ping-pong between two threads against std::mutex,
// std::condition_variable and std::counting_semaphore.
#include "Os/QelOs.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <semaphore>
#include <thread>

namespace {

QelBool Discard(QelLogConsumer*, const QelLogRecord* record) {
  benchmark::DoNotOptimize(record->message);
  return true;
}

// The log with one consumer that wants INFO of the benchmark's category and
// throws the records away; started once for the process.
QelInt Category() {
  static const QelInt category = [] {
    QelOsInitialize();  // the log, the mutex category and the default allocator
    static QelLogConsumer consumer;
    QelLogConsumerConstruct(&consumer, &Discard, nullptr, QelAllocatorGetDefault());
    const QelInt registered = QelLogRegisterCategory("QelBenchmark", "Benchmarks");
    QelLogConsumerSetEnabled(&consumer, QEL_LOGLEVEL_Info, registered, true);
    QelLogAddConsumer(&consumer);
    return registered;
  }();
  return category;
}

__attribute__((noinline)) void EmptyFunction(QelInt, QelInt, const char*, QelInt, const char*, const char*, int) {
  benchmark::ClobberMemory();
}

void DisabledLog_Qel(benchmark::State& state) {
  const QelInt category = Category();
  for (auto _ : state) QEL_LOG(QEL_LOGLEVEL_Debug, category, "value %d", 42);
}
BENCHMARK(DisabledLog_Qel);

void DisabledLog_EmptyCall(benchmark::State& state) {
  for (auto _ : state) EmptyFunction(QEL_LOGLEVEL_Debug, 1, __FILE_NAME__, __LINE__, __func__, "value %d", 42);
}
BENCHMARK(DisabledLog_EmptyCall);

void EnabledLog_Qel(benchmark::State& state) {
  const QelInt category = Category();
  for (auto _ : state)
    QEL_LOG(QEL_LOGLEVEL_Info, category, "connection %s:%d established in %d ms", "10.0.0.1", 443, 17);
}
BENCHMARK(EnabledLog_Qel);

void EnabledLog_Snprintf(benchmark::State& state) {
  char message[1024];
  for (auto _ : state) {
    std::snprintf(message, sizeof message, "connection %s:%d established in %d ms", "10.0.0.1", 443, 17);
    benchmark::DoNotOptimize(message);
  }
}
BENCHMARK(EnabledLog_Snprintf);

void MonotonicTime_Qel(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(QelTimeGetCurrentMonotonicTime());
}
BENCHMARK(MonotonicTime_Qel);

void MonotonicTime_ClockGettime(benchmark::State& state) {
  for (auto _ : state) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    benchmark::DoNotOptimize(now);
  }
}
BENCHMARK(MonotonicTime_ClockGettime);

void UncontendedLock_Qel(benchmark::State& state) {
  QelMutex mutex = QEL_MUTEX_INITIALIZER;
  for (auto _ : state) {
    QelMutexLock(&mutex);
    benchmark::ClobberMemory();
    QelMutexUnlock(&mutex);
  }
}
BENCHMARK(UncontendedLock_Qel);

void UncontendedLock_Std(benchmark::State& state) {
  std::mutex mutex;
  for (auto _ : state) {
    mutex.lock();
    benchmark::ClobberMemory();
    mutex.unlock();
  }
}
BENCHMARK(UncontendedLock_Std);

// One iteration: the turn goes to the partner thread and comes back.
void LockPingPong_Qel(benchmark::State& state) {
  Category();
  QelMutex mutex = QEL_MUTEX_INITIALIZER;
  QelCondition changed;
  QelConditionConstruct(&changed, &mutex);
  int turn = 0;  // 1: the partner's, 0: ours, -1: stop
  std::thread partner([&] {
    qel::MutexLock lock(&mutex);
    for (;;) {
      while (turn == 0) QelConditionWait(&changed);
      if (turn < 0) return;
      turn = 0;
      QelConditionNotify(&changed);
    }
  });
  for (auto _ : state) {
    qel::MutexLock lock(&mutex);
    turn = 1;
    QelConditionNotify(&changed);
    while (turn != 0) QelConditionWait(&changed);
  }
  {
    qel::MutexLock lock(&mutex);
    turn = -1;
    QelConditionNotify(&changed);
  }
  partner.join();
  QelConditionDestruct(&changed);
}
BENCHMARK(LockPingPong_Qel)->UseRealTime();

void LockPingPong_Std(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable changed;
  int turn = 0;
  std::thread partner([&] {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return turn != 0; });
      if (turn < 0) return;
      turn = 0;
      changed.notify_one();
    }
  });
  for (auto _ : state) {
    std::unique_lock lock(mutex);
    turn = 1;
    changed.notify_one();
    changed.wait(lock, [&] { return turn == 0; });
  }
  {
    std::lock_guard lock(mutex);
    turn = -1;
    changed.notify_one();
  }
  partner.join();
}
BENCHMARK(LockPingPong_Std)->UseRealTime();

void SemaphorePingPong_Qel(benchmark::State& state) {
  QelSemaphore ping, pong;
  QelSemaphoreConstruct(&ping, 0);
  QelSemaphoreConstruct(&pong, 0);
  std::atomic<bool> stop{false};
  std::thread partner([&] {
    for (;;) {
      QelSemaphoreWait(&ping);
      if (stop.load(std::memory_order_relaxed)) return;
      QelSemaphoreRelease_(&pong);
    }
  });
  for (auto _ : state) {
    QelSemaphoreRelease_(&ping);
    QelSemaphoreWait(&pong);
  }
  stop.store(true);
  QelSemaphoreRelease_(&ping);
  partner.join();
  QelSemaphoreDestruct(&pong);
  QelSemaphoreDestruct(&ping);
}
BENCHMARK(SemaphorePingPong_Qel)->UseRealTime();

void SemaphorePingPong_Std(benchmark::State& state) {
  std::counting_semaphore<QEL_SEMAPHORE_MAX_COUNT> ping(0), pong(0);
  std::atomic<bool> stop{false};
  std::thread partner([&] {
    for (;;) {
      ping.acquire();
      if (stop.load(std::memory_order_relaxed)) return;
      pong.release();
    }
  });
  for (auto _ : state) {
    ping.release();
    pong.acquire();
  }
  stop.store(true);
  ping.release();
  partner.join();
}
BENCHMARK(SemaphorePingPong_Std)->UseRealTime();

void BinarySemaphorePingPong_Qel(benchmark::State& state) {
  QelBinarySemaphore ping, pong;
  QelBinarySemaphoreConstruct(&ping);
  QelBinarySemaphoreConstruct(&pong);
  std::atomic<bool> stop{false};
  std::thread partner([&] {
    for (;;) {
      QelBinarySemaphoreWaitTimeout(&ping, QEL_TIME_INFINITE);
      if (stop.load(std::memory_order_relaxed)) return;
      QelBinarySemaphorePost(&pong);
    }
  });
  for (auto _ : state) {
    QelBinarySemaphorePost(&ping);
    QelBinarySemaphoreWaitTimeout(&pong, QEL_TIME_INFINITE);
  }
  stop.store(true);
  QelBinarySemaphorePost(&ping);
  partner.join();
  QelBinarySemaphoreDestruct(&pong);
  QelBinarySemaphoreDestruct(&ping);
}
BENCHMARK(BinarySemaphorePingPong_Qel)->UseRealTime();

}  // namespace
