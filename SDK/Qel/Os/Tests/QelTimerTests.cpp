#include "Os/Private/QelTimerPrivate.h"
#include "Os/QelTimer.h"
#include "Os/Tests/QelOsTestRuntime.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using qel::test::Matches;
using qel::test::RecordingConsumer;
using qel::test::WaitFor;

constexpr QelTime kMillisecond = 1000000;
constexpr QelTime kTimerSecond = 1000 * kMillisecond;

QelTime TimerNow() { return QelTimeGetCurrentMonotonicTime(); }

// A timer's callback data: records its id in a shared list, then runs an
// optional body with the timer.
struct Probe {
  std::vector<int>* fired;
  int id;
  std::function<void(QelTimer*)> body;
};

void Record(QelTimer* timer, void* data) {
  auto* probe = static_cast<Probe*>(data);
  probe->fired->push_back(probe->id);
  if (probe->body) probe->body(timer);
}

class QelTimers : public qel::test::OsRuntimeTest {
 protected:
  void SetUp() override {
    OsRuntimeTest::SetUp();
    ASSERT_NE(QelTimerManagerConstruct(&manager_, 4, 1, allocator_), nullptr);
  }
  void TearDown() override {
    QelTimerManagerDestruct(&manager_);
    allocator_.ExpectNoLeaks();
    OsRuntimeTest::TearDown();
  }

  // One pass of the host loop.
  QelTime Run() { return QelTimerManagerExecute(&manager_, 0); }
  QelSizeT Armed() { return QelTimerManagerGetShardTimerCount(&manager_, 0); }
  QelTimer* Make(QelTimer* timer, Probe* probe) { return QelTimerConstruct(timer, &Record, probe, &manager_); }
  QelUint StopsOf(QelTimer* timer) {
    qel::MutexLock lock(&manager_.shards[0].lock);
    return timer->stopCount;
  }

  qel::test::CountingAllocator allocator_;
  QelTimerManager manager_;
  std::vector<int> fired_;
};

TEST_F(QelTimers, DueTimersFireInExpiryOrderInOnePass) {
  const QelTime base = TimerNow() - kTimerSecond;
  const int offsets[] = {3, 0, 4, 1, 2, 2};
  Probe probes[6];
  QelTimer timers[6];
  for (int i = 0; i < 6; ++i) {
    probes[i] = {&fired_, offsets[i], nullptr};
    Make(&timers[i], &probes[i]);
    ASSERT_TRUE(QelTimerStartAbsolute(&timers[i], base + offsets[i]));
    EXPECT_TRUE(QelTimerIsPending(&timers[i]));
  }
  EXPECT_EQ(Armed(), 6u);
  EXPECT_EQ(Run(), QEL_TIME_INFINITE);
  EXPECT_EQ(fired_, (std::vector<int>{0, 1, 2, 2, 3, 4}));  // the two equal ones in either order
  for (QelTimer& timer : timers) {
    EXPECT_FALSE(QelTimerIsPending(&timer));
    EXPECT_EQ(timer.state, QEL_TIMERSTATE_Idle);
    QelTimerDestruct(&timer);
    EXPECT_EQ(timer.state, QEL_TIMERSTATE_Destructed);
    QelTimerDestruct(&timer);  // nothing happens
  }
}

TEST_F(QelTimers, ZeroIsRefusedANegativeDelayFiresAtTheNextPass) {
  Probe probe = {&fired_, 1, nullptr};
  QelTimer timer;
  Make(&timer, &probe);
  EXPECT_FALSE(QelTimerStart(&timer, 0));
  EXPECT_FALSE(QelTimerStartWithCallback(&timer, 0, &Record));
  EXPECT_FALSE(QelTimerStartAt(&timer, 0, &Record));
  EXPECT_FALSE(QelTimerStartAbsolute(&timer, 0));
  EXPECT_EQ(timer.state, QEL_TIMERSTATE_Constructed);
  EXPECT_FALSE(QelTimerIsPending(&timer));
  EXPECT_TRUE(QelTimerStop(&timer));  // never armed
  ASSERT_TRUE(QelTimerStart(&timer, -5));
  EXPECT_EQ(timer.state, QEL_TIMERSTATE_Armed);
  EXPECT_EQ(Run(), QEL_TIME_INFINITE);
  EXPECT_EQ(fired_, (std::vector<int>{1}));
  EXPECT_TRUE(QelTimerStop(&timer));  // idle
  QelTimerDestruct(&timer);
}

QelTime ReadClock(void* data) { return *static_cast<QelTime*>(data); }

TEST_F(QelTimers, AnInstalledClockAloneDecidesWhatIsDue) {
  QelTime clock = kTimerSecond;
  QelTimerManagerSetClock(&manager_, &ReadClock, &clock);
  EXPECT_EQ(QelTimerManagerGetTime(&manager_), clock);
  Probe early = {&fired_, 1, nullptr};
  Probe late = {&fired_, 2, nullptr};
  QelTimer timers[2];
  Make(&timers[0], &early);
  Make(&timers[1], &late);
  ASSERT_TRUE(QelTimerStart(&timers[0], 100 * kMillisecond));
  ASSERT_TRUE(QelTimerStart(&timers[1], 7900 * kMillisecond));
  EXPECT_EQ(Run(), clock + 100 * kMillisecond);  // the real clock is far past both
  clock += 100 * kMillisecond;
  EXPECT_EQ(Run(), clock + 7800 * kMillisecond);
  EXPECT_EQ(fired_, (std::vector<int>{1}));
  clock += 7800 * kMillisecond;
  EXPECT_EQ(Run(), QEL_TIME_INFINITE);
  EXPECT_EQ(fired_, (std::vector<int>{1, 2}));
  for (QelTimer& timer : timers) QelTimerDestruct(&timer);
  QelTimerManagerSetClock(&manager_, nullptr, nullptr);
  const QelTime before = TimerNow();
  const QelTime now = QelTimerManagerGetTime(&manager_);
  EXPECT_GE(now, before);
  EXPECT_LE(now, TimerNow());
}

TEST_F(QelTimers, ArmingReplacesTheCallbackOnlyWhenGivenOne) {
  int counts[2] = {0, 0};
  const QelTimerCallback first = [](QelTimer*, void* data) { ++static_cast<int*>(data)[0]; };
  const QelTimerCallback second = [](QelTimer*, void* data) { ++static_cast<int*>(data)[1]; };
  QelTimer timer;
  QelTimerConstruct(&timer, first, counts, &manager_);
  ASSERT_TRUE(QelTimerStartWithCallback(&timer, -1, nullptr));
  Run();
  ASSERT_TRUE(QelTimerStartAt(&timer, TimerNow() - 1, second));
  Run();
  ASSERT_TRUE(QelTimerStart(&timer, -1));
  Run();
  ASSERT_TRUE(QelTimerStartWithCallback(&timer, -1, first));
  Run();
  EXPECT_EQ(counts[0], 2);
  EXPECT_EQ(counts[1], 2);
  QelTimerDestruct(&timer);
}

TEST_F(QelTimers, ReArmingAPendingTimerMovesItsOneEntry) {
  Probe probes[2] = {{&fired_, 1, nullptr}, {&fired_, 2, nullptr}};
  QelTimer timers[2];
  const QelTime base = TimerNow();
  for (int i = 0; i < 2; ++i) Make(&timers[i], &probes[i]);
  ASSERT_TRUE(QelTimerStartAbsolute(&timers[0], base + 3600 * kTimerSecond));
  ASSERT_TRUE(QelTimerStartAbsolute(&timers[1], base + 1800 * kTimerSecond));
  EXPECT_EQ(Run(), base + 1800 * kTimerSecond);
  const QelSizeT allocations = allocator_.allocations();
  ASSERT_TRUE(QelTimerStartAbsolute(&timers[0], base + 1000 * kTimerSecond));
  EXPECT_EQ(allocator_.allocations(), allocations);  // the entry was reused
  EXPECT_EQ(Armed(), 2u);
  EXPECT_EQ(Run(), base + 1000 * kTimerSecond);
  // Moved to the past: it fires once, the other one stays.
  ASSERT_TRUE(QelTimerStartAbsolute(&timers[0], base - 1));
  EXPECT_EQ(Run(), base + 1800 * kTimerSecond);
  EXPECT_EQ(fired_, (std::vector<int>{1}));
  EXPECT_TRUE(QelTimerStop(&timers[1]));
  EXPECT_EQ(Armed(), 0u);
  EXPECT_EQ(Run(), QEL_TIME_INFINITE);
  for (QelTimer& timer : timers) QelTimerDestruct(&timer);
}

// A timer re-armed from its callback fires again at a later pass, never in
// the pass that ran it.
TEST_F(QelTimers, ACallbackReArmsItsOwnTimerForTheNextPass) {
  std::vector<bool> executing;
  Probe probe = {&fired_, 1, nullptr};
  probe.body = [&](QelTimer* timer) {
    executing.push_back(QelTimerIsExecutingOnCurrentThread(timer));
    if (fired_.size() < 3) {
      ASSERT_TRUE(QelTimerStart(timer, -1));
    }
    executing.push_back(QelTimerIsExecutingOnCurrentThread(timer));
  };
  QelTimer timer;
  Make(&timer, &probe);
  ASSERT_TRUE(QelTimerStart(&timer, -1));
  EXPECT_FALSE(QelTimerIsExecutingOnCurrentThread(&timer));
  for (int pass = 1; pass <= 3; ++pass) {
    const QelTime next = Run();
    EXPECT_EQ(fired_.size(), static_cast<QelSizeT>(pass));
    EXPECT_EQ(next == QEL_TIME_INFINITE, pass == 3) << pass;
  }
  EXPECT_EQ(executing, (std::vector<bool>{true, false, true, false, true, true}));
  EXPECT_FALSE(QelTimerIsPending(&timer));
  QelTimerDestruct(&timer);
}

TEST_F(QelTimers, StopFromTheOwnCallbackReturnsFalseAndDisarms) {
  for (bool reArmFirst : {false, true}) {
    fired_.clear();
    std::vector<bool> pendingInside;
    Probe probe = {&fired_, 1, nullptr};
    probe.body = [&](QelTimer* timer) {
      if (reArmFirst) {
        ASSERT_TRUE(QelTimerStart(timer, -1));
      }
      EXPECT_FALSE(QelTimerStop(timer));
      EXPECT_TRUE(QelTimerStop(timer));  // idle now: nothing more to do
      pendingInside.push_back(QelTimerIsPending(timer));
    };
    QelTimer timer;
    Make(&timer, &probe);
    ASSERT_TRUE(QelTimerStart(&timer, -1));
    EXPECT_EQ(Run(), QEL_TIME_INFINITE);
    EXPECT_EQ(Run(), QEL_TIME_INFINITE);
    EXPECT_EQ(fired_, (std::vector<int>{1}));
    // The running entry stays until the callback returns; a new one is gone.
    EXPECT_EQ(pendingInside, (std::vector<bool>{!reArmFirst}));
    EXPECT_FALSE(QelTimerIsPending(&timer));
    EXPECT_EQ(timer.state, QEL_TIMERSTATE_Idle);
    QelTimerDestruct(&timer);
  }
}

// The timer's memory is freed inside its callback: the pass must not touch it
// afterwards (AddressSanitizer watches).
TEST_F(QelTimers, ATimerMayBeDestroyedInsideItsOwnCallback) {
  for (bool reArmFirst : {false, true}) {
    fired_.clear();
    Probe probe = {&fired_, 1, nullptr};
    probe.body = [&](QelTimer* timer) {
      if (reArmFirst) {
        ASSERT_TRUE(QelTimerStart(timer, -1));
      }
      QelTimerDestruct(timer);
      delete timer;
    };
    auto* timer = new QelTimer;
    Make(timer, &probe);
    ASSERT_TRUE(QelTimerStart(timer, -1));
    EXPECT_EQ(Run(), QEL_TIME_INFINITE);
    EXPECT_EQ(fired_, (std::vector<int>{1}));
  }
}

TEST_F(QelTimers, TimersAreSpreadOverTheShardsRoundRobin) {
  QelTimerManager manager;
  ASSERT_NE(QelTimerManagerConstruct(&manager, 5, 3, allocator_), nullptr);
  EXPECT_EQ(QelTimerManagerGetAllocator(&manager), allocator_.get());
  for (QelUint s = 0; s < 3; ++s) EXPECT_EQ(manager.shards[s].heap.capacityEnd - manager.shards[s].heap.begin, 2);
  QelTimer timers[4];
  for (QelTimer& timer : timers) {
    QelTimerConstruct(&timer, nullptr, nullptr, &manager);
    ASSERT_TRUE(QelTimerStart(&timer, 3600 * kTimerSecond));
  }
  const QelSizeT counts[] = {QelTimerManagerGetShardTimerCount(&manager, 0),
                             QelTimerManagerGetShardTimerCount(&manager, 1),
                             QelTimerManagerGetShardTimerCount(&manager, 2)};
  EXPECT_EQ(std::vector<QelSizeT>(counts, counts + 3), (std::vector<QelSizeT>{2, 1, 1}));
  EXPECT_EQ(timers[3].shard, &manager.shards[0]);
  for (QelTimer& timer : timers) QelTimerDestruct(&timer);
  QelTimerManagerDestruct(&manager);
  EXPECT_EQ(QelTimerManagerConstruct(&manager, 5, 0, allocator_), nullptr);
}

TEST_F(QelTimers, AHostLoopIsWokenWhenItsNextDeadlineMovesUp) {
  std::vector<QelTime> wakes;
  QelTimerManagerSetWakeCallback(
      &manager_, 0,
      [](QelTimerManager*, void* data, QelTime expiry) { static_cast<std::vector<QelTime>*>(data)->push_back(expiry); },
      &wakes);
  RecordingConsumer recording("debug@QelTimer");
  const QelTime base = TimerNow() + 3600 * kTimerSecond;
  Probe probe = {&fired_, 0, nullptr};
  QelTimer timers[5];
  for (QelTimer& timer : timers) Make(&timer, &probe);
  ASSERT_TRUE(QelTimerStartAbsolute(&timers[0], base + 100));  // the root
  ASSERT_TRUE(QelTimerStartAbsolute(&timers[1], base + 200));  // the loop slept without deadline
  EXPECT_EQ(wakes, (std::vector<QelTime>{base + 100, base + 100}));
  bool extra = false;
  for (const std::string& message : recording.messages()) {
    extra = extra || Matches(message,
                             "Sending extra timer wakeup because last sleep for timer thread 0 was infinite.  "
                             "Inserting heap index 1, with time *; first expiry is *");
  }
  EXPECT_TRUE(extra);
  EXPECT_EQ(Run(), base + 100);
  ASSERT_TRUE(QelTimerStartAbsolute(&timers[2], base + 300));  // behind a known deadline
  ASSERT_TRUE(QelTimerStartAbsolute(&timers[3], base + 50));   // ahead of it
  EXPECT_EQ(wakes, (std::vector<QelTime>{base + 100, base + 100, base + 50}));
  // Armed from a callback of the shard: that pass accounts for it.
  probe.body = [&](QelTimer*) { ASSERT_TRUE(QelTimerStartAbsolute(&timers[3], base + 10)); };
  ASSERT_TRUE(QelTimerStart(&timers[4], -1));
  wakes.clear();
  EXPECT_EQ(Run(), base + 10);
  EXPECT_TRUE(wakes.empty());
  for (QelTimer& timer : timers) QelTimerDestruct(&timer);
}

// Arm, re-arm and stop at random; the heap keeps its order and every entry
// knows its position, and everything fires in expiry order at the end.
TEST_F(QelTimers, HeapOrderHoldsUnderRandomArmingAndStopping) {
  constexpr int kTimers = 200;
  std::mt19937 random(7);
  std::vector<Probe> probes(kTimers);
  std::vector<QelTimer> timers(kTimers);
  std::map<int, QelTime> armed;
  const QelTime base = TimerNow() - 3600 * kTimerSecond;
  for (int i = 0; i < kTimers; ++i) {
    probes[i] = {&fired_, i, nullptr};
    Make(&timers[i], &probes[i]);
  }
  const QelTimerShard& shard = manager_.shards[0];
  for (int step = 0; step < 5000; ++step) {
    const int i = static_cast<int>(random() % kTimers);
    if (random() % 4 == 0) {
      EXPECT_TRUE(QelTimerStop(&timers[i]));
      armed.erase(i);
    } else {
      const QelTime expiry = base + static_cast<QelTime>(random() % 1000) + 1;
      ASSERT_TRUE(QelTimerStartAbsolute(&timers[i], expiry));
      armed[i] = expiry;
    }
    ASSERT_TRUE(QelTimerHeapIsValid(&shard.heap, 1)) << step;
    ASSERT_EQ(QelVector_QelTimerBlockPtrSize(&shard.heap), armed.size());
    for (QelSizeT p = 0; p < armed.size(); ++p) ASSERT_EQ(shard.heap.begin[p]->position, p);
  }
  EXPECT_EQ(Run(), QEL_TIME_INFINITE);
  ASSERT_EQ(fired_.size(), armed.size());
  for (QelSizeT k = 1; k < fired_.size(); ++k) EXPECT_LE(armed[fired_[k - 1]], armed[fired_[k]]);
  for (QelTimer& timer : timers) QelTimerDestruct(&timer);
}

TEST_F(QelTimers, HeapValidityChecksEveryEntryBelowAnIndex) {
  QelTimerBlock blocks[4] = {{0, 10, QEL_TIMERBLOCKSTATE_Pending, nullptr},
                             {1, 20, QEL_TIMERBLOCKSTATE_Pending, nullptr},
                             {2, 30, QEL_TIMERBLOCKSTATE_Pending, nullptr},
                             {3, 5, QEL_TIMERBLOCKSTATE_Pending, nullptr}};
  QelTimerBlockPtr entries[4] = {&blocks[0], &blocks[1], &blocks[2], &blocks[3]};
  QelVector_QelTimerBlockPtr heap = {allocator_.get(), entries, entries + 3, entries + 4};
  EXPECT_TRUE(QelTimerHeapIsValid(&heap, 1));
  heap.end = entries + 4;  // 5 below its parent 20 at 1-based index 2
  EXPECT_FALSE(QelTimerHeapIsValid(&heap, 1));
  EXPECT_FALSE(QelTimerHeapIsValid(&heap, 2));
  EXPECT_TRUE(QelTimerHeapIsValid(&heap, 3));
  RecordingConsumer recording("info@QelTimer");
  QelTimerHeapDump(&heap);
  EXPECT_EQ(recording.messages(), (std::vector<std::string>{"10[0]", "20[1]", "30[2]", "5[3]"}));
  EXPECT_EQ(recording.records()[0].function, "QelTimerBlockPtrDump");
}

TEST_F(QelTimers, ArmingAndStoppingAreLoggedAtDebug) {
  QelTimer timer;
  QelTimerConstruct(&timer, nullptr, nullptr, &manager_);
  RecordingConsumer recording("debug@QelTimer");
  ASSERT_TRUE(QelTimerStart(&timer, 3600 * kTimerSecond));
  ASSERT_TRUE(QelTimerStart(&timer, 7200 * kTimerSecond));
  ASSERT_TRUE(QelTimerStop(&timer));
  const std::vector<std::string> patterns = {
      "Added timer block, expiry time=*.[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]",
      "Reset Lock pushed: 0x*",
      "Reset Unlock: 0x*",
      "Reset Lock: 0x*",
      "Reset Lock pushed: 0x*",
      "Reset Unlock: 0x*",
      "Stop Lock: 0x*",
      "Stop Unlock: (nil)"};
  const std::vector<std::string> functions = {"AllocateTimerBlock", "timerReset", "timerReset",   "timerReset",
                                              "timerReset",         "timerReset", "QelTimerStop", "QelTimerStop"};
  ASSERT_EQ(recording.records().size(), patterns.size());
  for (QelSizeT i = 0; i < patterns.size(); ++i) {
    EXPECT_TRUE(Matches(recording.records()[i].message, patterns[i])) << recording.records()[i].message;
    EXPECT_EQ(recording.records()[i].function, functions[i]);
  }
  QelTimerDestruct(&timer);
}

TEST_F(QelTimers, SlowCallbacksAreReportedAsWarnings) {
  RecordingConsumer recording("warning@QelTimer");
  QelTimer slow;
  QelTimerConstruct(
      &slow, [](QelTimer*, void*) { std::this_thread::sleep_for(std::chrono::milliseconds(60)); }, nullptr, &manager_);
  ASSERT_TRUE(QelTimerStart(&slow, -1));
  Run();
  ASSERT_EQ(recording.records().size(), 1u);
  EXPECT_EQ(recording.records()[0].level, QEL_LOGLEVEL_Warning);
  EXPECT_TRUE(Matches(recording.messages()[0],
                      "Timer execution took [0-9]*.[0-9][0-9][0-9][0-9][0-9][0-9] ms: ptb=0x*, ptb->timer=0x*, "
                      "callback=0x*, data=(nil)"))
      << recording.messages()[0];
  QelTimerDestruct(&slow);
}

TEST(QelTimerAllocation, EveryAllocationFailureIsReported) {
  qel::test::ForEachRefusal([](qel::test::RefusingAllocator& allocator) {
    QelTimerManager manager;
    if (QelTimerManagerConstruct(&manager, 0, 2, allocator) == nullptr) return;
    int calls = 0;
    QelTimer timer;
    QelTimerConstruct(
        &timer, [](QelTimer*, void* data) { ++*static_cast<int*>(data); }, &calls, &manager);
    if (QelTimerStart(&timer, -1)) {
      QelTimerManagerExecute(&manager, 0);
      EXPECT_EQ(calls, 1);
    } else {
      EXPECT_FALSE(QelTimerIsPending(&timer));
      EXPECT_NE(timer.state, QEL_TIMERSTATE_Armed);
      EXPECT_EQ(QelTimerManagerGetShardTimerCount(&manager, 0), 0u);
    }
    QelTimerDestruct(&timer);
    QelTimerManagerDestruct(&manager);
  });
}

// The callback runs on a host-loop thread and waits on a latch; a stop (or a
// destruction) from the test's thread must wait for it, and arming fails
// meanwhile.
TEST_F(QelTimers, StopFromAnotherThreadWaitsForTheRunningCallbackConcurrency) {
  for (bool destroy : {false, true}) {
    for (bool reArmFirst : {false, true}) {
      fired_.clear();
      std::atomic<bool> entered{false}, release{false}, stopReturned{false}, stopReturnedInside{true};
      std::atomic<bool> armedDuringStop{true};
      Probe probe = {&fired_, 1, nullptr};
      probe.body = [&](QelTimer* timer) {
        if (reArmFirst) {
          EXPECT_TRUE(QelTimerStart(timer, -1));
        }
        entered = true;
        EXPECT_TRUE(WaitFor([&] { return release.load(); }));
        armedDuringStop = QelTimerStart(timer, -1);
        stopReturnedInside = stopReturned.load();
      };
      QelTimer timer;
      Make(&timer, &probe);
      ASSERT_TRUE(QelTimerStart(&timer, -1));
      std::thread host([&] { Run(); });
      ASSERT_TRUE(WaitFor([&] { return entered.load(); }));
      QelBool stopResult = false;
      std::thread stopper([&] {
        if (destroy) {
          QelTimerDestruct(&timer);
          stopResult = true;
        } else {
          stopResult = QelTimerStop(&timer);
        }
        stopReturned = true;
      });
      ASSERT_TRUE(WaitFor([&] { return StopsOf(&timer) == 1; }));
      release = true;
      stopper.join();
      host.join();
      EXPECT_TRUE(stopResult);
      EXPECT_FALSE(stopReturnedInside);
      EXPECT_FALSE(armedDuringStop);
      EXPECT_EQ(Run(), QEL_TIME_INFINITE);
      EXPECT_EQ(fired_, (std::vector<int>{1}));
      if (destroy) {
        EXPECT_EQ(timer.state, QEL_TIMERSTATE_Destructed);
      } else {
        EXPECT_FALSE(QelTimerIsPending(&timer));
        QelTimerDestruct(&timer);
      }
    }
  }
}

// The callback re-arms its timer for a time that is already due, so the pass
// running it would fire the new entry as soon as the callback returns; a stop
// that began meanwhile must have removed that entry before it waits.
TEST_F(QelTimers, AStopWaitingForTheCallbackDropsTheEntryItArmedConcurrency) {
  const QelTime due = TimerNow();
  std::atomic<bool> reArmed{false}, release{false};
  Probe probe = {&fired_, 1, nullptr};
  probe.body = [&](QelTimer* timer) {
    if (fired_.size() > 1) return;
    EXPECT_TRUE(QelTimerStartAbsolute(timer, due));
    reArmed = true;
    EXPECT_TRUE(WaitFor([&] { return release.load(); }));
  };
  QelTimer timer;
  Make(&timer, &probe);
  ASSERT_TRUE(QelTimerStart(&timer, -1));
  std::thread host([&] { Run(); });
  ASSERT_TRUE(WaitFor([&] { return reArmed.load(); }));
  QelBool stopResult = false;
  std::thread stopper([&] { stopResult = QelTimerStop(&timer); });
  ASSERT_TRUE(WaitFor([&] { return StopsOf(&timer) == 1; }));
  release = true;
  stopper.join();
  host.join();
  EXPECT_TRUE(stopResult);
  EXPECT_EQ(fired_, (std::vector<int>{1}));
  EXPECT_EQ(Armed(), 0u);
  EXPECT_FALSE(QelTimerIsPending(&timer));
  QelTimerDestruct(&timer);
}

// Two workers allocate at once: the thread-safe default allocator serves them.
TEST_F(QelTimers, ThreadedManagerRunsEachShardOnItsOwnWorkerConcurrency) {
  QelTimerManagerThreaded threaded;
  ASSERT_NE(QelTimerManagerConstructThreaded(&threaded, "Timer", 0, 2, QelAllocatorGetDefault()), nullptr);
  QelTimerManager* manager = QelTimerManagerThreadedGetManager(&threaded);
  // Both workers made a pass and now sleep without deadline.
  ASSERT_TRUE(WaitFor([&] {
    for (QelUint i = 0; i < threaded.workerCount; ++i) {
      qel::MutexLock lock(&threaded.workers[i].lock);
      if (threaded.workers[i].passes == 0) return false;
    }
    return true;
  }));
  struct Shared {
    std::mutex lock;
    std::vector<std::string> names;
    std::atomic<int> calls{0};
  } shared;
  auto callback = [](QelTimer* timer, void* data) {
    auto* s = static_cast<Shared*>(data);
    {
      std::lock_guard<std::mutex> guard(s->lock);
      s->names.push_back(QelThreadGetName(QelThreadGetCurrent()));
    }
    // The first timer is periodic until stopped.
    if (++s->calls < 1000 && timer->shard->index == 0) QelTimerStart(timer, kMillisecond);
  };
  QelTimer timers[2];
  for (QelTimer& timer : timers) {
    QelTimerConstruct(&timer, callback, &shared, manager);
    ASSERT_TRUE(QelTimerStart(&timer, kMillisecond));
  }
  // The periodic timer may run many times before the other shard's worker is
  // scheduled on a loaded machine: wait for both.
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> guard(shared.lock);
    return shared.calls.load() >= 4 &&
           std::find(shared.names.begin(), shared.names.end(), "Timer-1") != shared.names.end();
  }));
  EXPECT_TRUE(QelTimerStop(&timers[0]));
  EXPECT_FALSE(QelTimerIsPending(&timers[0]));
  {
    std::lock_guard<std::mutex> guard(shared.lock);
    EXPECT_NE(std::find(shared.names.begin(), shared.names.end(), "Timer-0"), shared.names.end());
    EXPECT_NE(std::find(shared.names.begin(), shared.names.end(), "Timer-1"), shared.names.end());
  }
  for (QelTimer& timer : timers) QelTimerDestruct(&timer);
  EXPECT_GE(QelTimerManagerThreadedGetPassCount(&threaded), 4u);
  QelTimerManagerThreadedStop(&threaded);
  QelTimerManagerDestructThreaded(&threaded);
}

TEST(QelTimerThreaded, ConstructionFailuresUndoEverything) {
  qel::test::ForEachRefusal([](qel::test::RefusingAllocator& allocator) {
    QelTimerManagerThreaded threaded;
    if (QelTimerManagerConstructThreaded(&threaded, "A name longer than thirty-one characters", 0, 3, allocator) ==
        nullptr) {
      return;
    }
    EXPECT_STREQ(threaded.workers[2].thread.name, "A name longer than thirty-one c");
    QelTimerManagerDestructThreaded(&threaded);
  });
}

// Starts as many worker threads as startsLeft says, then refuses.
std::atomic<int> startsLeft{0};
QelBool StartUntilRefused(QelThread* thread) { return startsLeft-- > 0 && QelThreadStart(thread); }

// The workers started before the refused one are stopped and joined, and
// everything is given back.
TEST(QelTimerThreaded, AWorkerThatCannotStartFailsTheConstruction) {
  for (int started = 0; started < 3; ++started) {
    qel::test::CountingAllocator allocator;
    startsLeft = started;
    QelTimerManagerThreaded threaded;
    QelTimerManagerThreaded* made =
        QelTimerManagerConstructThreadedWithStart_(&threaded, "Timer", 0, 3, allocator, &StartUntilRefused);
    EXPECT_EQ(made, nullptr) << started;
    if (made != nullptr) QelTimerManagerDestructThreaded(made);
    allocator.ExpectNoLeaks();
  }
}

}  // namespace
