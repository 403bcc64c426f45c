#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qel::test {

CountingAllocator::CountingAllocator(std::size_t maxSingleAllocation) {
  QelAllocatorConstruct(&record_, &Allocate, &Deallocate, maxSingleAllocation, this);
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
  EXPECT_EQ(live_.size(), 0u) << "blocks still allocated: " << live_.size() << " (" << liveBytes_ << " bytes)";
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
