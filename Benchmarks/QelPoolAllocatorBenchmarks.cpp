// The pool allocator beside glibc malloc and the standard library's
// unsynchronised pool resource, with blocks of one size (48 bytes, as the
// frame-history tracker uses): a batch allocated and released in order, and
// single allocations released at once.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory_resource>
#include <vector>

#include "Os/QelPoolAllocator.h"
#include "QelBenchmarkHeap.h"

namespace {

constexpr QelSizeT kBlock = 48;
constexpr QelSizeT kBlocksPerPage = 200;
constexpr int kBatch = 1000;

// A pool over the default allocator for the whole process.
QelAllocator* Pool() {
  static QelAllocator pool;
  static QelAllocator* made =
      QelPoolAllocatorConstruct(&pool, QelBenchmarkHeap(), QelBenchmarkHeap(), kBlock, kBlocksPerPage);
  return made;
}

void Batch_Qel(benchmark::State& state) {
  QelAllocator* pool = Pool();
  std::vector<void*> blocks(kBatch);
  for (auto _ : state) {
    for (void*& block : blocks) block = QelAllocatorAllocate(pool, kBlock);
    benchmark::DoNotOptimize(blocks.data());
    for (void* block : blocks) QelAllocatorDeallocate(pool, block, kBlock);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(Batch_Qel);

void Batch_Malloc(benchmark::State& state) {
  std::vector<void*> blocks(kBatch);
  for (auto _ : state) {
    for (void*& block : blocks) block = std::malloc(kBlock);
    benchmark::DoNotOptimize(blocks.data());
    for (void* block : blocks) std::free(block);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(Batch_Malloc);

void Batch_PmrPool(benchmark::State& state) {
  std::pmr::unsynchronized_pool_resource resource;
  std::vector<void*> blocks(kBatch);
  for (auto _ : state) {
    for (void*& block : blocks) block = resource.allocate(kBlock, 8);
    benchmark::DoNotOptimize(blocks.data());
    for (void* block : blocks) resource.deallocate(block, kBlock, 8);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(Batch_PmrPool);

void Single_Qel(benchmark::State& state) {
  QelAllocator* pool = Pool();
  for (auto _ : state) {
    void* block = QelAllocatorAllocate(pool, kBlock);
    benchmark::DoNotOptimize(block);
    QelAllocatorDeallocate(pool, block, kBlock);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Single_Qel);

void Single_Malloc(benchmark::State& state) {
  for (auto _ : state) {
    void* block = std::malloc(kBlock);
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Single_Malloc);

void Single_PmrPool(benchmark::State& state) {
  std::pmr::unsynchronized_pool_resource resource;
  for (auto _ : state) {
    void* block = resource.allocate(kBlock, 8);
    benchmark::DoNotOptimize(block);
    resource.deallocate(block, kBlock, 8);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Single_PmrPool);

}  // namespace
