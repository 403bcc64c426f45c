// Queue and thread-pool throughput beside the usual standard-library queue
// (std::mutex, std::deque and two condition variables, bounded the same
// way): one producer hands items to one consumer, and a pool of four workers
// runs trivial work items queued by one thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Os/QelQueue.h"
#include "Os/QelThreadPool.h"
#include "QelBenchmarkHeap.h"

namespace {

constexpr QelSizeT kCapacity = 1024;
constexpr int kItems = 100000;
constexpr int kWorkers = 4;

// The peer: a bounded blocking queue with a final stop.
template <class T>
class StdQueue {
 public:
  bool Push(T item) {
    std::unique_lock<std::mutex> lock(mutex_);
    notFull_.wait(lock, [&] { return items_.size() < kCapacity || stopped_; });
    if (stopped_) return false;
    items_.push_back(item);
    notEmpty_.notify_one();
    return true;
  }
  bool Pop(T* item) {
    std::unique_lock<std::mutex> lock(mutex_);
    notEmpty_.wait(lock, [&] { return !items_.empty() || stopped_; });
    if (items_.empty()) return false;
    *item = items_.front();
    items_.pop_front();
    notFull_.notify_one();
    return true;
  }
  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    notEmpty_.notify_all();
    notFull_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable notEmpty_, notFull_;
  std::deque<T> items_;
  bool stopped_ = false;
};

void* Item(int i) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(i + 1)); }

void ProducerConsumer_Qel(benchmark::State& state) {
  QelBenchmarkHeap();
  for (auto _ : state) {
    QelQueue queue;
    QelQueueConstruct(&queue, kCapacity, QelBenchmarkHeap());
    std::thread consumer([&] {
      QelVoidPtr item;
      while (QelQueuePop(&queue, &item) != QEL_QUEUESTATUS_StoppedAndEmpty) benchmark::DoNotOptimize(item);
    });
    for (int i = 0; i < kItems; ++i) QelQueuePush(&queue, Item(i));
    QelQueueStop(&queue);
    consumer.join();
    QelQueueDestruct(&queue);
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(ProducerConsumer_Qel)->UseRealTime();

void ProducerConsumer_Std(benchmark::State& state) {
  for (auto _ : state) {
    StdQueue<void*> queue;
    std::thread consumer([&] {
      void* item;
      while (queue.Pop(&item)) benchmark::DoNotOptimize(item);
    });
    for (int i = 0; i < kItems; ++i) queue.Push(Item(i));
    queue.Stop();
    consumer.join();
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(ProducerConsumer_Std)->UseRealTime();

std::atomic<int> done{0};
void Work(void*) { done.fetch_add(1, std::memory_order_relaxed); }

void ThreadPool_Qel(benchmark::State& state) {
  QelThreadPool pool;
  QelThreadPoolConstruct(&pool, "Bench", 0, 0, kWorkers, kCapacity, QelBenchmarkHeap());
  for (auto _ : state) {
    done = 0;
    for (int i = 0; i < kItems; ++i) QelThreadPoolExecuteBlocking(&pool, &Work, nullptr);
    while (done.load() != kItems) std::this_thread::yield();
  }
  QelThreadPoolDestruct(&pool);
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(ThreadPool_Qel)->UseRealTime();

// The same work items, heap-allocated as the pool's are, through the peer queue.
void ThreadPool_Std(benchmark::State& state) {
  struct WorkItem {
    void* argument;
    void (*function)(void*);
  };
  StdQueue<WorkItem*> queue;
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&] {
      WorkItem* item;
      while (queue.Pop(&item)) {
        item->function(item->argument);
        delete item;
      }
    });
  }
  for (auto _ : state) {
    done = 0;
    for (int i = 0; i < kItems; ++i) queue.Push(new WorkItem{nullptr, &Work});
    while (done.load() != kItems) std::this_thread::yield();
  }
  queue.Stop();
  for (std::thread& worker : workers) worker.join();
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(ThreadPool_Std)->UseRealTime();

}  // namespace
