// The pointer deque beside std::deque: a queue that stays short (push one,
// pop one) and one that fills up and drains. Each pair of benchmarks does the
// same work; compare the times side by side.
#include "Os/QelPointerDeque.h"
#include "QelBenchmarkHeap.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>

namespace {

constexpr std::uintptr_t kItems = 10000;

void* Item(std::uintptr_t i) { return reinterpret_cast<void*>(i * 8 + 8); }

void DequeSteadyQueue_Qel(benchmark::State& state) {
  QelDeque_QelVoidPtr deque;
  QelDeque_QelVoidPtrConstructDefault(&deque, QelBenchmarkHeap());
  for (std::uintptr_t i = 0; i < 16; ++i) {
    void* item = Item(i);
    QelDeque_QelVoidPtrPushBack(&deque, &item);
  }
  for (auto _ : state) {
    for (std::uintptr_t i = 0; i < kItems; ++i) {
      void* item = Item(i);
      QelDeque_QelVoidPtrPushBack(&deque, &item);
      benchmark::DoNotOptimize(*QelDeque_QelVoidPtrFront(&deque));
      QelDeque_QelVoidPtrPopFront(&deque);
    }
  }
  QelDeque_QelVoidPtrDestruct(&deque);
}
BENCHMARK(DequeSteadyQueue_Qel);

void DequeSteadyQueue_Std(benchmark::State& state) {
  std::deque<void*> deque;
  for (std::uintptr_t i = 0; i < 16; ++i) deque.push_back(Item(i));
  for (auto _ : state) {
    for (std::uintptr_t i = 0; i < kItems; ++i) {
      deque.push_back(Item(i));
      benchmark::DoNotOptimize(deque.front());
      deque.pop_front();
    }
  }
}
BENCHMARK(DequeSteadyQueue_Std);

void DequeFillDrain_Qel(benchmark::State& state) {
  for (auto _ : state) {
    QelDeque_QelVoidPtr deque;
    QelDeque_QelVoidPtrConstructDefault(&deque, QelBenchmarkHeap());
    for (std::uintptr_t i = 0; i < kItems; ++i) {
      void* item = Item(i);
      QelDeque_QelVoidPtrPushBack(&deque, &item);
    }
    while (!QelDeque_QelVoidPtrIsEmpty(&deque)) {
      benchmark::DoNotOptimize(*QelDeque_QelVoidPtrFront(&deque));
      QelDeque_QelVoidPtrPopFront(&deque);
    }
    QelDeque_QelVoidPtrDestruct(&deque);
  }
}
BENCHMARK(DequeFillDrain_Qel);

void DequeFillDrain_Std(benchmark::State& state) {
  for (auto _ : state) {
    std::deque<void*> deque;
    for (std::uintptr_t i = 0; i < kItems; ++i) deque.push_back(Item(i));
    while (!deque.empty()) {
      benchmark::DoNotOptimize(deque.front());
      deque.pop_front();
    }
  }
}
BENCHMARK(DequeFillDrain_Std);

void DequeIndex_Qel(benchmark::State& state) {
  QelDeque_QelVoidPtr deque;
  QelDeque_QelVoidPtrConstructDefault(&deque, QelBenchmarkHeap());
  for (std::uintptr_t i = 0; i < kItems; ++i) {
    void* item = Item(i);
    QelDeque_QelVoidPtrPushBack(&deque, &item);
  }
  for (std::uintptr_t i = 0; i < kItems / 3; ++i) QelDeque_QelVoidPtrPopFront(&deque);  // wrap the indexes
  for (std::uintptr_t i = 0; i < kItems / 3; ++i) {
    void* item = Item(i);
    QelDeque_QelVoidPtrPushBack(&deque, &item);
  }
  for (auto _ : state) {
    std::uintptr_t sum = 0;
    const QelSizeT size = QelDeque_QelVoidPtrSize(&deque);
    for (QelSizeT i = 0; i < size; ++i) sum += reinterpret_cast<std::uintptr_t>(*QelDeque_QelVoidPtrAt(&deque, i));
    benchmark::DoNotOptimize(sum);
  }
  QelDeque_QelVoidPtrDestruct(&deque);
}
BENCHMARK(DequeIndex_Qel);

void DequeIndex_Std(benchmark::State& state) {
  std::deque<void*> deque;
  for (std::uintptr_t i = 0; i < kItems; ++i) deque.push_back(Item(i));
  for (std::uintptr_t i = 0; i < kItems / 3; ++i) deque.pop_front();
  for (std::uintptr_t i = 0; i < kItems / 3; ++i) deque.push_back(Item(i));
  for (auto _ : state) {
    std::uintptr_t sum = 0;
    for (std::size_t i = 0; i < deque.size(); ++i) sum += reinterpret_cast<std::uintptr_t>(deque[i]);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(DequeIndex_Std);

}  // namespace
