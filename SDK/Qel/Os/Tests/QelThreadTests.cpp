#include "Os/Private/QelThreadPrivate.h"
#include "Os/Tests/QelOsTestRuntime.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using qel::test::RecordingConsumer;

class QelThreads : public qel::test::OsRuntimeTest {};

struct Observed {
  std::atomic<int> runs{0};
  QelThread* current = nullptr;
  std::string kernelName;
  bool inCom = false;
};

QelInt Observe(QelThread* thread, void* argument) {
  auto* observed = static_cast<Observed*>(argument);
  ++observed->runs;
  observed->current = QelThreadGetCurrent();
  char name[16] = "";
  pthread_getname_np(pthread_self(), name, sizeof name);
  observed->kernelName = name;
  observed->inCom = QelComIsInitialized();
  return thread->priority * 10 + 2;
}

TEST_F(QelThreads, RunsItsBodyOnceWhenStarted) {
  Observed observed;
  QelThread thread;
  const std::string name = "A thread name that is forty characters!!";
  ASSERT_EQ(name.size(), 40u);
  ASSERT_EQ(QelThreadConstruct(&thread, name.c_str(), 4, 0, &Observe, &observed), &thread);
  EXPECT_EQ(std::string(thread.name), name.substr(0, 31));
  EXPECT_NE(thread.id, 0u);
  EXPECT_EQ(observed.runs.load(), 0);
  EXPECT_TRUE(QelThreadStart(&thread));
  EXPECT_FALSE(QelThreadStart(&thread));
  EXPECT_EQ(QelThreadJoin(&thread), 42);
  EXPECT_EQ(thread.state, QEL_THREADSTATE_Joined);
  EXPECT_EQ(QelThreadJoin(&thread), 42);
  QelThreadDestruct(&thread);
  EXPECT_EQ(observed.runs.load(), 1);
  EXPECT_EQ(observed.current, &thread);
  EXPECT_EQ(observed.kernelName, name.substr(0, 15));
  EXPECT_TRUE(observed.inCom);
  EXPECT_EQ(QelThreadGetCurrent(), nullptr);
  EXPECT_STREQ(QelThreadGetName(nullptr), "unknown");
  EXPECT_STREQ(QelThreadGetName(&thread), name.substr(0, 31).c_str());
}

TEST_F(QelThreads, ThreadsNeverStartedEndWithoutRunningTheirBody) {
  Observed observed;
  QelThread thread;
  ASSERT_NE(QelThreadConstruct(&thread, "idle", 0, 0, &Observe, &observed), nullptr);
  EXPECT_EQ(QelThreadJoin(&thread), 0);
  EXPECT_EQ(thread.state, QEL_THREADSTATE_Created);
  QelThreadDestruct(&thread);
  EXPECT_FALSE(QelThreadStart(&thread));
  EXPECT_EQ(observed.runs.load(), 0);
}

std::vector<std::pair<QelThread*, QelInt>> exits;
void RecordExit(QelThread* thread, void* data) { exits.push_back({thread, thread->exitValue + (data ? 1000 : 0)}); }
void OtherExit(QelThread* thread, void*) { exits.push_back({thread, -1}); }

TEST_F(QelThreads, ExitCallbacksRunInRegistrationOrderAfterTheBody) {
  exits.clear();
  int marker = 0;
  EXPECT_TRUE(QelThreadAddExitCallback(&RecordExit, nullptr));
  EXPECT_TRUE(QelThreadAddExitCallback(&RecordExit, nullptr));  // once only
  EXPECT_TRUE(QelThreadAddExitCallback(&OtherExit, nullptr));
  EXPECT_TRUE(QelThreadAddExitCallback(&RecordExit, &marker));
  Observed observed;
  QelThread thread;
  ASSERT_NE(QelThreadConstruct(&thread, "exits", 4, 0, &Observe, &observed), nullptr);
  ASSERT_TRUE(QelThreadStart(&thread));
  QelThreadJoin(&thread);
  EXPECT_EQ(exits, (std::vector<std::pair<QelThread*, QelInt>>{{&thread, 42}, {&thread, -1}, {&thread, 1042}}));

  EXPECT_TRUE(QelThreadRemoveExitCallback(&RecordExit, nullptr));
  EXPECT_FALSE(QelThreadRemoveExitCallback(&RecordExit, nullptr));
  EXPECT_TRUE(QelThreadRemoveExitCallback(&OtherExit, nullptr));
  EXPECT_TRUE(QelThreadRemoveExitCallback(&RecordExit, &marker));
}

QelInt LogFromThread(QelThread*, void* category) {
  QEL_LOG(QEL_LOGLEVEL_Info, static_cast<QelInt>(reinterpret_cast<intptr_t>(category)), "from a framework thread");
  return 0;
}

TEST_F(QelThreads, LogRecordsCarryTheFrameworkThreadsName) {
  const QelInt category = QelLogRegisterCategory("QelTest", "");
  RecordingConsumer recording("info");
  QelThread thread;
  ASSERT_NE(QelThreadConstruct(&thread, "Worker with a long name", 0, 0, &LogFromThread,
                               reinterpret_cast<void*>(static_cast<intptr_t>(category))),
            nullptr);
  ASSERT_TRUE(QelThreadStart(&thread));
  QelThreadJoin(&thread);
  std::thread foreign([category] { QEL_LOG(QEL_LOGLEVEL_Info, category, "from a foreign thread"); });
  foreign.join();
  ASSERT_EQ(recording.records().size(), 2u);
  EXPECT_EQ(recording.records()[0].threadName, "Worker with a long name");
  EXPECT_EQ(recording.records()[0].threadId, thread.id);
  EXPECT_EQ(recording.records()[1].threadName, "[System thread]");
}

TEST_F(QelThreads, PrioritiesMapToThePlatformScale) {
  EXPECT_EQ(QelThreadGetMinPriority(), -3);
  EXPECT_EQ(QelThreadGetMaxPriority(), 3);
  EXPECT_EQ(QelThreadGetNormalPriority(), 0);
  const struct { QelInt priority, level; } cases[] = {{-3, -15}, {-4, -15}, {-2, -2}, {0, 0}, {1, 1}, {2, 2}, {3, 15}};
  for (const auto& c : cases) EXPECT_EQ(QelThreadPlatformLevel_(c.priority), c.level) << c.priority;
  EXPECT_EQ(QelThreadNiceOf_(15), -20);
  EXPECT_EQ(QelThreadNiceOf_(-15), 19);
  EXPECT_EQ(QelThreadNiceOf_(1), -5);
  EXPECT_EQ(QelThreadNiceOf_(0), 0);
  // Raising a priority needs a privilege: a refusal must not cost the thread.
  for (QelInt priority : {QelThreadGetMaxPriority(), QelThreadGetMinPriority()}) {
    Observed observed;
    QelThread thread;
    ASSERT_NE(QelThreadConstruct(&thread, "prioritised", priority, 0, &Observe, &observed), nullptr) << priority;
    ASSERT_TRUE(QelThreadStart(&thread));
    QelThreadDestruct(&thread);
    EXPECT_EQ(observed.runs.load(), 1);
  }
}

TEST_F(QelThreads, AffinityNamesEveryProcessorOfTheSet) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  QelSizeT highest = 0;
  for (QelSizeT cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) highest = cpu;
  }
  Observed observed;
  QelThread thread;
  ASSERT_NE(QelThreadConstruct(&thread, "pinned", 0, 0, &Observe, &observed), nullptr);
  QelBitSet processors, read;
  QelBitSetConstructDefault(&processors, QelAllocatorGetDefault());
  QelBitSetConstructDefault(&read, QelAllocatorGetDefault());
  EXPECT_FALSE(QelThreadSetAffinity(&thread, &processors));  // no processor at all
  ASSERT_TRUE(QelBitSetSet(&processors, highest));
  EXPECT_TRUE(QelThreadSetAffinity(&thread, &processors));
  ASSERT_TRUE(QelThreadGetAffinity(&thread, &read));
  EXPECT_TRUE(QelBitSetContains(&read, &processors));
  EXPECT_TRUE(QelBitSetContains(&processors, &read));
  ASSERT_TRUE(QelThreadStart(&thread));
  QelThreadJoin(&thread);
  EXPECT_FALSE(QelThreadSetAffinity(&thread, &processors));  // the thread is gone
  QelBitSetDestruct(&read);
  QelBitSetDestruct(&processors);
}

TEST_F(QelThreads, SleepingUntilATime) {
  const QelTime start = QelTimeGetCurrentMonotonicTime();
  QelThreadSleepUntil(start + 3000000);  // whole milliseconds, cut: at least 2
  EXPECT_GE(QelTimeGetCurrentMonotonicTime() - start, 2000000);
  QelThreadSleepUntil(start);  // past: returns
  QelThreadSleep(999999);      // below a millisecond: yields
  QelThreadSleep(-1);
}

TEST_F(QelThreads, IdentifiersAsKeys) {
  const QelThreadId self = QelThreadGetCurrentId_();
  EXPECT_TRUE(QelThreadIdIsCurrent(self));
  QelThreadId copy = 0;
  QelThreadIdConstructCopy(&copy, &self);
  EXPECT_TRUE(QelThreadIdEqual(&copy, &self));
  EXPECT_EQ(QelThreadIdHash(&copy), self);
  QelThreadId other = self + 1;
  QelThreadIdAssign(&copy, &other);
  EXPECT_FALSE(QelThreadIdEqual(&copy, &self));
  EXPECT_FALSE(QelThreadIdIsCurrent(other));
  QelThreadIdDestruct(&copy);
  QelThreadId foreign = 0;
  std::thread([&] { foreign = QelThreadGetCurrentId_(); }).join();
  EXPECT_NE(foreign, self);
  // A forked child does not inherit the parent's cached id.
  EXPECT_EXIT(std::exit(QelThreadGetCurrentId_() == static_cast<QelThreadId>(gettid()) ? 0 : 1),
              ::testing::ExitedWithCode(0), "");
}

QelInt Count(QelThread*, void* counter) {
  ++*static_cast<std::atomic<int>*>(counter);
  return 0;
}

TEST_F(QelThreads, ManyThreadsStartAndJoinConcurrency) {
  std::atomic<int> counter{0};
  QelThread threads[8];
  for (QelThread& thread : threads) ASSERT_NE(QelThreadConstruct(&thread, "counter", 0, 0, &Count, &counter), nullptr);
  for (QelThread& thread : threads) ASSERT_TRUE(QelThreadStart(&thread));
  for (QelThread& thread : threads) QelThreadDestruct(&thread);
  EXPECT_EQ(counter.load(), 8);
}

}  // namespace
