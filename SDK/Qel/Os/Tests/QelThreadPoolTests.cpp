#include "Os/QelThreadPool.h"
#include "Os/Tests/QelOsTestRuntime.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

using qel::test::WaitFor;

// Serialises a test allocator for the pool's threads, which allocate and
// free concurrently.
class SharedAllocator {
 public:
  explicit SharedAllocator(QelAllocator* inner) : inner_(inner) {
    QelAllocatorConstruct(&record_, &Allocate, &Deallocate, inner->maxSingleAllocation, this);
  }
  operator QelAllocator*() { return &record_; }

 private:
  static void* Allocate(QelAllocator* allocator, QelSizeT size) {
    auto* self = static_cast<SharedAllocator*>(allocator->context);
    std::lock_guard<std::mutex> guard(self->lock_);
    return QelAllocatorAllocate(self->inner_, size);
  }
  static void Deallocate(QelAllocator* allocator, void* block, QelSizeT size) {
    auto* self = static_cast<SharedAllocator*>(allocator->context);
    std::lock_guard<std::mutex> guard(self->lock_);
    QelAllocatorDeallocate(self->inner_, block, size);
  }
  QelAllocator record_;
  QelAllocator* inner_;
  std::mutex lock_;
};

// Work items that record the thread they ran on, and may wait for a gate.
struct Work {
  std::mutex lock;
  std::multiset<std::string> threads;
  std::atomic<int> started{0}, finished{0};
  std::atomic<bool> open{true};

  static void Run(void* argument) {
    auto* work = static_cast<Work*>(argument);
    ++work->started;
    {
      std::lock_guard<std::mutex> guard(work->lock);
      work->threads.insert(QelThreadGetName(QelThreadGetCurrent()));
    }
    EXPECT_TRUE(WaitFor([&] { return work->open.load(); }));
    ++work->finished;
  }
};

class QelThreadPools : public qel::test::OsRuntimeTest {
 protected:
  qel::test::CountingAllocator counting_;
  SharedAllocator allocator_{counting_};
  Work work_;
};

TEST_F(QelThreadPools, APoolWithoutThreadsRefusesWorkUntilItHasSomeConcurrency) {
  QelThreadPool pool;
  ASSERT_NE(QelThreadPoolConstruct(&pool, "Codec thread", 0, 0, 0, 8, allocator_), nullptr);
  EXPECT_EQ(QelThreadPoolGetAllocator(&pool), static_cast<QelAllocator*>(allocator_));
  EXPECT_FALSE(QelThreadPoolExecute(&pool, &Work::Run, &work_));
  EXPECT_FALSE(QelThreadPoolExecuteBlocking(&pool, &Work::Run, &work_));
  ASSERT_TRUE(QelThreadPoolSetThreadCount(&pool, 2));
  EXPECT_EQ(QelThreadPoolGetThreadCount(&pool), 2u);
  EXPECT_EQ(pool.liveWorkers, 2u);
  EXPECT_FALSE(QelThreadPoolExecute(&pool, nullptr, &work_));
  // Two items held open at once run on the two workers.
  work_.open = false;
  ASSERT_TRUE(QelThreadPoolExecute(&pool, &Work::Run, &work_));
  ASSERT_TRUE(QelThreadPoolExecuteBlocking(&pool, &Work::Run, &work_));
  ASSERT_TRUE(WaitFor([&] { return work_.started.load() == 2; }));
  work_.open = true;
  ASSERT_TRUE(WaitFor([&] { return work_.finished.load() == 2; }));
  EXPECT_EQ(work_.threads, (std::multiset<std::string>{"Codec thread-0", "Codec thread-1"}));
  QelThreadPoolDestruct(&pool);
}

// The stop items queue behind the work: what came first is taken first.
TEST_F(QelThreadPools, ShrinkingReturnsOnceTheStoppedWorkersEndedConcurrency) {
  QelThreadPool pool;
  ASSERT_NE(QelThreadPoolConstruct(&pool, "Pool", 0, 0, 4, 16, allocator_), nullptr);
  work_.open = false;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(QelThreadPoolExecute(&pool, &Work::Run, &work_));
  ASSERT_TRUE(WaitFor([&] { return work_.started.load() == 4; }));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(QelThreadPoolExecute(&pool, &Work::Run, &work_));
  std::atomic<bool> shrunk{false};
  std::thread shrinker([&] {
    EXPECT_TRUE(QelThreadPoolSetThreadCount(&pool, 1));
    shrunk = true;
  });
  ASSERT_TRUE(WaitFor([&] { return QelThreadPoolGetThreadCount(&pool) == 1; }));
  EXPECT_FALSE(shrunk);
  work_.open = true;
  shrinker.join();
  EXPECT_EQ(work_.started, 7);
  {
    qel::MutexLock lock(&pool.lock);
    EXPECT_EQ(pool.liveWorkers, 1u);
  }
  ASSERT_TRUE(WaitFor([&] { return work_.finished.load() == 7; }));
  // Growing again fills the freed positions.
  ASSERT_TRUE(QelThreadPoolSetThreadCount(&pool, 3));
  EXPECT_EQ(pool.liveWorkers, 3u);
  QelThreadPoolDestruct(&pool);
}

// Shrinking must not hold the pool's lock while it waits for room in the
// queue: the queued items here need that lock to finish.
TEST_F(QelThreadPools, ShrinkingAFullPoolWhoseWorkNeedsThePoolLockConcurrency) {
  QelThreadPool pool;
  ASSERT_NE(QelThreadPoolConstruct(&pool, "Pool", 0, 0, 2, 1, allocator_), nullptr);
  work_.open = false;
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(QelThreadPoolExecuteBlocking(&pool, &Work::Run, &work_));
  ASSERT_TRUE(WaitFor([&] { return work_.started.load() == 2; }));
  std::atomic<int> counted{0};
  struct Reader {
    QelThreadPool* pool;
    std::atomic<int>* counted;
  } reader = {&pool, &counted};
  ASSERT_TRUE(QelThreadPoolExecuteBlocking(
      &pool,
      [](void* argument) {
        auto* r = static_cast<Reader*>(argument);
        QelThreadPoolGetThreadCount(r->pool);
        ++*r->counted;
      },
      &reader));
  std::thread shrinker([&] { EXPECT_TRUE(QelThreadPoolSetThreadCount(&pool, 0)); });
  ASSERT_TRUE(WaitFor([&] { return QelThreadPoolGetThreadCount(&pool) == 0; }));
  work_.open = true;
  shrinker.join();
  EXPECT_EQ(counted, 1);
  EXPECT_EQ(pool.liveWorkers, 0u);
  QelThreadPoolDestruct(&pool);
}

TEST_F(QelThreadPools, DestructionDropsQueuedWorkConcurrency) {
  QelThreadPool pool;
  ASSERT_NE(QelThreadPoolConstruct(&pool, "Pool", 0, 0, 1, 8, allocator_), nullptr);
  work_.open = false;
  ASSERT_TRUE(QelThreadPoolExecute(&pool, &Work::Run, &work_));
  ASSERT_TRUE(WaitFor([&] { return work_.started.load() == 1; }));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(QelThreadPoolExecute(&pool, &Work::Run, &work_));
  std::thread destroyer([&] { QelThreadPoolDestruct(&pool); });
  ASSERT_TRUE(WaitFor([&] { return QelQueueIsStopped(&pool.workQueue); }));
  work_.open = true;
  destroyer.join();
  EXPECT_EQ(work_.started, 1);
  counting_.ExpectNoLeaks();
}

TEST_F(QelThreadPools, ExecuteFailsOnAFullQueueBlockingWaitsConcurrency) {
  QelThreadPool pool;
  ASSERT_NE(QelThreadPoolConstruct(&pool, "Pool", 0, 0, 1, 1, allocator_), nullptr);
  work_.open = false;
  ASSERT_TRUE(QelThreadPoolExecute(&pool, &Work::Run, &work_));
  ASSERT_TRUE(WaitFor([&] { return work_.started.load() == 1; }));
  ASSERT_TRUE(QelThreadPoolExecute(&pool, &Work::Run, &work_));
  EXPECT_FALSE(QelThreadPoolExecute(&pool, &Work::Run, &work_));
  std::thread blocked([&] { EXPECT_TRUE(QelThreadPoolExecuteBlocking(&pool, &Work::Run, &work_)); });
  work_.open = true;
  blocked.join();
  ASSERT_TRUE(WaitFor([&] { return work_.finished.load() == 3; }));
  QelThreadPoolDestruct(&pool);
}

TEST_F(QelThreadPools, AffinityAndParametersAreKeptForTheWorkersConcurrency) {
  QelBitSet processors, copy;
  QelBitSetConstructWithBit(&processors, 0, QelAllocatorGetDefault());
  QelBitSetConstructDefault(&copy, QelAllocatorGetDefault());
  QelThreadPool pool;
  ASSERT_NE(QelThreadPoolConstructWithAffinity(&pool, "Pinned", 0, &processors, 0, 2, 4, allocator_), nullptr);
  ASSERT_TRUE(QelThreadPoolGetAffinity(&pool, &copy));
  EXPECT_TRUE(QelBitSetIsSet(&copy, 0));
  QelBitSet pinned;
  QelBitSetConstructDefault(&pinned, QelAllocatorGetDefault());
  ASSERT_TRUE(QelThreadGetAffinity(&static_cast<QelThread*>(pool.workers.begin[1])[0], &pinned));
  EXPECT_TRUE(QelBitSetIsSet(&pinned, 0));
  EXPECT_FALSE(QelBitSetIsSet(&pinned, 1));
  EXPECT_TRUE(QelThreadPoolSetThreadParameters(&pool, 1, 0));
  EXPECT_EQ(pool.priority, 1);
  QelBitSetClear(&processors, 0);
  EXPECT_TRUE(QelThreadPoolSetAffinity(&pool, &processors));
  ASSERT_TRUE(QelThreadPoolGetAffinity(&pool, &copy));
  EXPECT_TRUE(QelBitSetIsEmpty(&copy));
  QelThreadPoolDestruct(&pool);
  QelBitSetDestruct(&pinned);
  QelBitSetDestruct(&copy);
  QelBitSetDestruct(&processors);
}

// A set that cannot be copied is reported, and the pool keeps the set it had
// for the workers it starts later.
TEST_F(QelThreadPools, AnAffinityThatCannotBeCopiedIsRefusedAndChangesNothingConcurrency) {
  qel::test::RefusingAllocator refusing;
  SharedAllocator allocator(refusing);
  QelBitSet processors, wider, copy;
  QelBitSetConstructWithBit(&processors, 0, QelAllocatorGetDefault());
  QelBitSetConstructWithBit(&wider, 0, QelAllocatorGetDefault());
  ASSERT_TRUE(QelBitSetSet(&wider, 100));  // two words where the pool holds one
  QelBitSetConstructDefault(&copy, QelAllocatorGetDefault());
  QelThreadPool pool;
  ASSERT_NE(QelThreadPoolConstructWithAffinity(&pool, "Pinned", 0, &processors, 0, 1, 4, allocator), nullptr);
  refusing.RefuseAbove(sizeof(QelUint64));
  EXPECT_FALSE(QelThreadPoolSetAffinity(&pool, &wider));
  refusing.RefuseAbove(qel::test::RefusingAllocator::kNoLimit);
  ASSERT_TRUE(QelThreadPoolGetAffinity(&pool, &copy));
  EXPECT_TRUE(QelBitSetIsSet(&copy, 0));
  EXPECT_FALSE(QelBitSetIsSet(&copy, 100));
  QelThreadPoolDestruct(&pool);
  QelBitSetDestruct(&copy);
  QelBitSetDestruct(&wider);
  QelBitSetDestruct(&processors);
}

TEST_F(QelThreadPools, EveryAllocationFailureIsUndoneConcurrency) {
  qel::test::ForEachRefusal([](qel::test::RefusingAllocator& refusing) {
    SharedAllocator allocator(refusing);
    QelThreadPool pool;
    if (QelThreadPoolConstruct(&pool, "Pool", 0, 0, 2, 4, allocator) == nullptr) return;
    Work work;
    if (QelThreadPoolExecute(&pool, &Work::Run, &work)) {
      EXPECT_TRUE(WaitFor([&] { return work.finished.load() == 1; }));
    }
    if (QelThreadPoolSetThreadCount(&pool, 3)) {
      EXPECT_EQ(pool.liveWorkers, 3u);
    }
    QelThreadPoolSetThreadCount(&pool, 1);
    QelThreadPoolDestruct(&pool);
  });
}

}  // namespace
