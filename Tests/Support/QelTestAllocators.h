// Allocators for tests: a counting allocator that checks every block it hands
// out, and a refusing allocator that fails chosen requests so that failure
// paths can be driven one allocation at a time.
#pragma once

#include "Os/QelAllocator.h"

#include <cstddef>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace qel::test {

// Records every live block with its size. A test fails when a block is given
// back with another size, given back twice, or never given back (checked when
// the allocator is destroyed, or earlier with ExpectNoLeaks). Safe to use from
// several threads at once.
class CountingAllocator {
 public:
  explicit CountingAllocator(std::size_t maxSingleAllocation = static_cast<std::size_t>(-1));
  virtual ~CountingAllocator();
  CountingAllocator(const CountingAllocator&) = delete;
  CountingAllocator& operator=(const CountingAllocator&) = delete;

  QelAllocator* get() { return &record_; }
  operator QelAllocator*() { return &record_; }

  std::size_t liveBlocks() const;
  std::size_t liveBytes() const;
  std::size_t allocations() const;
  std::size_t deallocations() const;
  bool owns(const void* block) const;
  std::size_t sizeOf(const void* block) const;
  void ExpectNoLeaks();

 protected:
  // Decides whether request number `index` (counted from 1) of `size` bytes is refused.
  virtual bool Refuse(std::size_t index, std::size_t size);

 private:
  static void* Allocate(QelAllocator* allocator, QelSizeT size);
  static void Deallocate(QelAllocator* allocator, void* block, QelSizeT size);

  QelAllocator record_;
  mutable std::mutex lock_;
  std::unordered_map<const void*, std::size_t> live_;
  // Where each live block was asked for, when QEL_TEST_ALLOCATION_SITES is
  // set: a leak then names its allocation sites.
  bool recordSites_ = false;
  std::unordered_map<const void*, std::vector<void*>> sites_;
  std::size_t liveBytes_ = 0;
  std::size_t allocations_ = 0;
  std::size_t deallocations_ = 0;
  std::size_t requests_ = 0;
};

// A counting allocator that refuses the N-th request (counted from 1 after
// construction or the last Reset) and every request above a byte limit.
class RefusingAllocator : public CountingAllocator {
 public:
  static constexpr std::size_t kNever = 0;
  static constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

  explicit RefusingAllocator(std::size_t refuseRequest = kNever, std::size_t refuseAbove = kNoLimit,
                             std::size_t maxSingleAllocation = static_cast<std::size_t>(-1));

  void RefuseRequest(std::size_t n) {
    refuseRequest_ = n;
    seen_ = 0;
    refused_ = 0;
  }
  void RefuseAbove(std::size_t bytes) { refuseAbove_ = bytes; }
  std::size_t refused() const { return refused_; }

 protected:
  bool Refuse(std::size_t index, std::size_t size) override;

 private:
  std::size_t refuseRequest_;
  std::size_t refuseAbove_;
  std::size_t seen_ = 0;
  std::size_t refused_ = 0;
};

// Runs `scenario` once for every allocation it makes, refusing that one
// allocation: first the first request, then the second, and so on, until a
// run completes without any request being refused. The scenario gets a fresh
// allocator each time and returns nothing; it checks its own expectations
// (typically: failure reported, state as specified). Leaks are checked after
// every run. Returns the number of runs that saw a refusal.
template <class Scenario>
std::size_t ForEachRefusal(Scenario&& scenario) {
  for (std::size_t n = 1;; ++n) {
    RefusingAllocator allocator(n);
    scenario(allocator);
    allocator.ExpectNoLeaks();
    if (allocator.refused() == 0) return n - 1;
  }
}

}  // namespace qel::test
