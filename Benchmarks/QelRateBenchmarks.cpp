// Rate control measurements. The pacing figures run the shaper on a real
// timer thread: the emitted rate against the configured one over 1 s and 5 s
// windows, the largest back-to-back burst against the minimum sleep's byte
// budget, and how late the pacing timer fired (histogram buckets in
// hundredths of a percent). A plain token-bucket pacer on a sleeping thread
// (the textbook form) runs beside it at the same rate as the peer. The cost
// figures give the price of one packet in each tracker, beside a
// standard-library sliding window for the rate tracker.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <thread>

#include "Os/QelTimeInline.h"
#include "QelBenchmarkHeap.h"
#include "Rtp/QelRtp.h"

namespace {

constexpr QelTime kMs = 1000000;
constexpr QelTime kSecond = 1000000000;

bool Started() {
  static const bool started =
      QelBenchmarkHeap() != nullptr && QelRateShaperInitialize() && QelBandwidthAdjustmentInitialize();
  return started;
}

QelUint PacketBytes(QelUint rate) { return std::min<QelUint>(1200, rate / 8 / 50); }

// Bytes sent and the largest run of sends less than 1 ms apart.
struct Emitted {
  std::atomic<QelUint64> bytes{0};
  QelTime lastSend = 0;
  QelUint64 burst = 0;
  QelUint64 largestBurst = 0;
  void Sent(QelUint length, QelTime now) {
    bytes += length;
    burst = now - lastSend < kMs ? burst + length : length;
    largestBurst = std::max(largestBurst, burst);
    lastSend = now;
  }
};

struct ShaperRun {
  Emitted emitted;
  QelUint packetBytes;
  static QelBool Send(void* context, void*, QelUint, QelUint) {
    auto* run = static_cast<ShaperRun*>(context);
    run->emitted.Sent(run->packetBytes, QelTimeGetCurrentMonotonicTime());
    return true;
  }
  static void Drop(void*, void*) {}
};

void Report(benchmark::State& state, QelUint rate, QelTime window, QelUint64 bytes, QelUint64 largestBurst,
            QelUint packetBytes) {
  const double emitted = bytes * 8.0 * kSecond / window;
  state.counters["configured_kbps"] = rate / 1000.0;
  state.counters["emitted_kbps"] = emitted / 1000.0;
  state.counters["error_pct"] = (emitted - rate) * 100.0 / rate;
  state.counters["largest_burst_B"] = static_cast<double>(largestBurst);
  state.counters["budget_B"] = rate / 8.0 * 5 / 1000 + packetBytes;
}

void BM_ShaperPacing(benchmark::State& state) {
  if (!Started()) return state.SkipWithError("start-up failed");
  const QelUint rate = static_cast<QelUint>(state.range(0));
  const QelTime window = state.range(1) * kSecond;
  for (auto _ : state) {
    QelTimerManagerThreaded timers;
    QelTimerManagerConstructThreaded(&timers, "ShaperBench", QelThreadGetNormalPriority(), 1, QelBenchmarkHeap());
    ShaperRun run;
    run.packetBytes = PacketBytes(rate);
    const QelUint64 packets = QelUint64{rate} * (window / kSecond + 1) / 8 / run.packetBytes + 1;
    QelRateShaperConfig config{static_cast<QelUint>(packets + 1),
                               {4294967295u, 4294967295u, 200, 150, 120, 100, 80, 60},
                               false,
                               2,
                               2000,
                               false};
    QelRateShaper shaper;
    QelRateShaperConstruct(&shaper, &config, QelTimerManagerThreadedGetManager(&timers), &run, &ShaperRun::Send,
                           &ShaperRun::Drop, QelBenchmarkHeap());
    QelRateShaperSetAvailableBandwidth(&shaper, rate);
    QelRateShaperEnableDelayStats(true);
    QelRateShaperSetDelayStatsPeriod(0);
    QelRateShaperResetDelayStats();
    const QelTime start = QelTimeGetCurrentMonotonicTime();
    for (QelUint64 i = 0; i < packets; ++i) {
      QelRateShaperFeed(&shaper, nullptr, run.packetBytes, static_cast<QelUint>(i), static_cast<QelUint16>(i),
                        QEL_RATESHAPERQUEUE_Normal, 1, 1);
    }
    std::this_thread::sleep_for(std::chrono::nanoseconds(start + window - QelTimeGetCurrentMonotonicTime()));
    const QelUint64 bytes = run.emitted.bytes;
    QelUint skew[QEL_RATESHAPER_DELAY_BUCKETS];
    QelRateShaperGetTimerSkewHistogram(skew);
    const QelUint maxSkew = QelRateShaperGetMaxTimerSkew();
    QelRateShaperEnableDelayStats(false);
    QelRateShaperFlush(&shaper);
    QelRateShaperDestruct(&shaper);
    QelTimerManagerThreadedStop(&timers);
    QelTimerManagerDestructThreaded(&timers);
    Report(state, rate, window, bytes, run.emitted.largestBurst, run.packetBytes);
    static const char* const kBuckets[] = {"skew_0_4ms", "skew_4_8ms", "skew_8_16ms", "skew_16_32ms"};
    for (QelUint b = 0; b < 4; ++b) state.counters[kBuckets[b]] = skew[b] / 100.0;
    state.counters["skew_max_ms"] = maxSkew;
  }
}

// The peer: a token bucket on its own thread, sleeping until the next packet is due.
void BM_TokenBucketPacing(benchmark::State& state) {
  const QelUint rate = static_cast<QelUint>(state.range(0));
  const QelTime window = state.range(1) * kSecond;
  for (auto _ : state) {
    Emitted emitted;
    const QelUint packetBytes = PacketBytes(rate);
    std::atomic<bool> stop{false};
    const QelTime start = QelTimeGetCurrentMonotonicTime();
    std::thread pacer([&] {
      QelUint64 sent = 0;
      while (!stop) {
        const QelTime due = start + static_cast<QelTime>(sent * 8 * kSecond / rate);
        std::this_thread::sleep_for(
            std::chrono::nanoseconds(std::max<QelTime>(0, due - QelTimeGetCurrentMonotonicTime())));
        emitted.Sent(packetBytes, QelTimeGetCurrentMonotonicTime());
        sent += packetBytes;
      }
    });
    std::this_thread::sleep_for(std::chrono::nanoseconds(start + window - QelTimeGetCurrentMonotonicTime()));
    const QelUint64 bytes = emitted.bytes;
    stop = true;
    pacer.join();
    Report(state, rate, window, bytes, emitted.largestBurst, packetBytes);
  }
}

void PacingArguments(benchmark::internal::Benchmark* benchmark) {
  for (int seconds : {1, 5}) {
    for (int rate : {64000, 256000, 1000000, 2500000, 8000000}) benchmark->Args({rate, seconds});
  }
  benchmark->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_ShaperPacing)->Apply(PacingArguments);
BENCHMARK(BM_TokenBucketPacing)->Apply(PacingArguments);

// Cost per packet: 1250-byte samples 1 ms apart.
void BM_RateTrackerUpdate(benchmark::State& state) {
  if (!Started()) return state.SkipWithError("start-up failed");
  QelRateTracker tracker;
  QelRateTrackerConstruct(&tracker, kSecond, QelBenchmarkHeap());
  QelTime now = kSecond;
  for (auto _ : state) {
    now += kMs;
    benchmark::DoNotOptimize(QelRateTrackerUpdateAndGetRate(&tracker, 10000, now));
  }
  QelRateTrackerDestruct(&tracker);
}
BENCHMARK(BM_RateTrackerUpdate);

// The peer: every sample kept in a deque, expired from the front, summed as it goes.
void BM_DequeWindowUpdate(benchmark::State& state) {
  std::deque<std::pair<QelTime, QelUint>> samples;
  QelUint64 sum = 0;
  QelTime now = kSecond;
  for (auto _ : state) {
    now += kMs;
    samples.emplace_back(now, 10000);
    sum += 10000;
    while (now - samples.front().first > kSecond) {
      sum -= samples.front().second;
      samples.pop_front();
    }
    benchmark::DoNotOptimize(sum * kSecond / kSecond);
  }
}
BENCHMARK(BM_DequeWindowUpdate);

void BM_LossEventTrackerUpdate(benchmark::State& state) {
  if (!Started()) return state.SkipWithError("start-up failed");
  QelLossEventTracker tracker;
  QelLossEventTrackerConstruct(&tracker);
  QelUint sequence = 0;
  QelTime now = kSecond;
  for (auto _ : state) {
    QelBool event;
    sequence = (sequence + (sequence % 97 == 0 ? 2 : 1)) & 0xffffff;  // about 1 % lost
    now += kMs;
    QelLossEventTrackerUpdate(&tracker, sequence, 50000, now, &event);
    benchmark::DoNotOptimize(event);
  }
  benchmark::DoNotOptimize(QelLossEventTrackerGetLossEventRate(&tracker));
}
BENCHMARK(BM_LossEventTrackerUpdate);

void BM_DelayDiffTrackerUpdate(benchmark::State& state) {
  if (!Started()) return state.SkipWithError("start-up failed");
  QelDelayDiffTracker tracker;
  QelDelayDiffTrackerConstruct(&tracker, QelBenchmarkHeap());
  QelTime now = kSecond;
  for (auto _ : state) {
    now += 5 * kMs;
    benchmark::DoNotOptimize(QelDelayDiffTrackerCalculateDelayDiff(&tracker, static_cast<QelUint>(now / 1000), "bench",
                                                                   now + (now / kMs % 7) * kMs, nullptr, 0, 50 * kMs));
  }
  QelDelayDiffTrackerDestruct(&tracker);
}
BENCHMARK(BM_DelayDiffTrackerUpdate);

void BM_AbaPacketReceived(benchmark::State& state) {
  if (!Started()) return state.SkipWithError("start-up failed");
  QelAba aba;
  QelAbaConstruct(&aba, nullptr, "bench", nullptr, QelBenchmarkHeap());
  QelTime now = kSecond;
  QelUint sequence = 0;
  for (auto _ : state) {
    now += 5 * kMs;
    const QelAbaTfrc tfrc{50000, static_cast<QelUint>(now / 1000)};
    sequence = (sequence + 1) & 0xffffff;
    QelAbaRtpPacketReceived(&aba, &tfrc, &sequence, now, 1000000, nullptr, 0, 0);
  }
  QelAbaDestruct(&aba);
}
BENCHMARK(BM_AbaPacketReceived);

// Feed and release of one packet through a shaper on a standing clock (no timer thread runs).
QelTime standingClock = 100 * kSecond;
QelTime ReadStandingClock(void*) { return standingClock; }
QelBool SendNothing(void*, void*, QelUint, QelUint) { return true; }
void DropNothing(void*, void*) {}

void BM_ShaperFeedAndRelease(benchmark::State& state) {
  if (!Started()) return state.SkipWithError("start-up failed");
  QelTimerManager timers;
  QelTimerManagerConstruct(&timers, 16, 1, QelBenchmarkHeap());
  QelRateShaperConfig config{2000, {4294967295u, 4294967295u, 200, 150, 120, 100, 80, 60}, false, 2, 2000, true};
  QelRateShaper shaper;
  QelRateShaperConstruct(&shaper, &config, &timers, nullptr, &SendNothing, &DropNothing, QelBenchmarkHeap());
  QelRateShaperSetClock(&shaper, &ReadStandingClock, nullptr);
  QelUint i = 0;
  for (auto _ : state) {
    standingClock += kMs;
    QelRateShaperFeed(&shaper, nullptr, 1200, i, static_cast<QelUint16>(i), QEL_RATESHAPERQUEUE_Normal, 2, 1);
    QelBool destroyed = false;
    benchmark::DoNotOptimize(QelRateShaperRelease(&shaper, QEL_RATESHAPERQUEUE_Normal, standingClock, &destroyed));
    ++i;
  }
  QelRateShaperDestruct(&shaper);
  QelTimerManagerDestruct(&timers);
}
BENCHMARK(BM_ShaperFeedAndRelease);

}  // namespace
