#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <execinfo.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

namespace qel::test {

CountingAllocator::CountingAllocator(std::size_t maxSingleAllocation) {
  QelAllocatorConstruct(&record_, &Allocate, &Deallocate, maxSingleAllocation, this);
  recordSites_ = std::getenv("QEL_TEST_ALLOCATION_SITES") != nullptr;
}

CountingAllocator::~CountingAllocator() {
  ExpectNoLeaks();
  for (auto& [block, size] : live_) std::free(const_cast<void*>(block));
}

std::size_t CountingAllocator::liveBlocks() const {
  std::lock_guard guard(lock_);
  return live_.size();
}

std::size_t CountingAllocator::liveBytes() const {
  std::lock_guard guard(lock_);
  return liveBytes_;
}

std::size_t CountingAllocator::allocations() const {
  std::lock_guard guard(lock_);
  return allocations_;
}

std::size_t CountingAllocator::deallocations() const {
  std::lock_guard guard(lock_);
  return deallocations_;
}

bool CountingAllocator::owns(const void* block) const {
  std::lock_guard guard(lock_);
  return live_.count(block) != 0;
}

std::size_t CountingAllocator::sizeOf(const void* block) const {
  std::lock_guard guard(lock_);
  auto it = live_.find(block);
  return it == live_.end() ? 0 : it->second;
}

void CountingAllocator::ExpectNoLeaks() {
  std::lock_guard guard(lock_);
  std::ostringstream where;
  if (!live_.empty() && recordSites_) {
    std::map<std::vector<void*>, std::size_t> bySite;
    for (const auto& [block, frames] : sites_) ++bySite[frames];
    std::vector<std::pair<std::size_t, const std::vector<void*>*>> ranked;
    for (const auto& [frames, count] : bySite) ranked.emplace_back(count, &frames);
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < ranked.size() && i < 12; ++i) {
      const std::vector<void*>& frames = *ranked[i].second;
      where << "\n" << ranked[i].first << " blocks from:";
      char** names = backtrace_symbols(frames.data(), static_cast<int>(frames.size()));
      for (std::size_t f = 0; names != nullptr && f < frames.size(); ++f) where << "\n  " << names[f];
      std::free(names);
    }
  }
  EXPECT_EQ(live_.size(), 0u) << "blocks still allocated: " << live_.size() << " (" << liveBytes_ << " bytes)"
                              << where.str();
}

bool CountingAllocator::Refuse(std::size_t, std::size_t) { return false; }

void* CountingAllocator::Allocate(QelAllocator* allocator, QelSizeT size) {
  auto* self = static_cast<CountingAllocator*>(allocator->context);
  std::lock_guard guard(self->lock_);
  ++self->requests_;
  if (self->Refuse(self->requests_, size)) return nullptr;
  // Zero-byte requests still get a distinct block so that they are tracked.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) return nullptr;
  self->live_.emplace(block, size);
  if (self->recordSites_) {
    std::vector<void*> frames(16);
    frames.resize(static_cast<std::size_t>(backtrace(frames.data(), static_cast<int>(frames.size()))));
    self->sites_[block] = std::move(frames);
  }
  self->liveBytes_ += size;
  ++self->allocations_;
  return block;
}

void CountingAllocator::Deallocate(QelAllocator* allocator, void* block, QelSizeT size) {
  auto* self = static_cast<CountingAllocator*>(allocator->context);
  std::lock_guard guard(self->lock_);
  auto it = self->live_.find(block);
  if (it == self->live_.end()) {
    ADD_FAILURE() << "deallocate of a block that is not allocated (double free or foreign pointer) " << block;
    return;
  }
  EXPECT_EQ(it->second, size) << "block " << block << " given back with the wrong size";
  self->liveBytes_ -= it->second;
  self->live_.erase(it);
  self->sites_.erase(block);
  ++self->deallocations_;
  std::free(block);
}

RefusingAllocator::RefusingAllocator(std::size_t refuseRequest, std::size_t refuseAbove,
                                     std::size_t maxSingleAllocation)
    : CountingAllocator(maxSingleAllocation), refuseRequest_(refuseRequest), refuseAbove_(refuseAbove) {}

bool RefusingAllocator::Refuse(std::size_t, std::size_t size) {
  ++seen_;
  if (size > refuseAbove_ || seen_ == refuseRequest_) {
    ++refused_;
    return true;
  }
  return false;
}

}  // namespace qel::test
