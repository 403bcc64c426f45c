#include "Os/QelAlignedAllocator.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;

std::uint32_t DistanceWord(const void* block) {
  std::uint32_t distance;
  std::memcpy(&distance, static_cast<const char*>(block) - 4, sizeof distance);
  return distance;
}

// A base allocator that hands out its arena at a chosen offset, so that the
// base block's address modulo the alignment is known, and records what it
// is given back.
struct ArenaAllocator {
  alignas(256) unsigned char arena[1024];
  std::size_t offset = 0;
  std::size_t requested = 0;
  void* released = nullptr;
  std::size_t releasedSize = 0;
  QelAllocator record;

  ArenaAllocator() { QelAllocatorConstruct(&record, &Allocate, &Deallocate, sizeof arena, this); }
  static void* Allocate(QelAllocator* allocator, QelSizeT size) {
    auto* self = static_cast<ArenaAllocator*>(allocator->context);
    self->requested = size;
    return self->arena + self->offset;
  }
  static void Deallocate(QelAllocator* allocator, void* block, QelSizeT size) {
    auto* self = static_cast<ArenaAllocator*>(allocator->context);
    self->released = block;
    self->releasedSize = size;
  }
};

TEST(QelAlignedAllocator, PlacesTheBlockAfterTheDistanceWord) {
  ArenaAllocator base;
  QelAlignedAllocator aligned;
  QelAlignedAllocatorConstruct(&aligned, 16, &base.record);
  struct Case {
    std::size_t baseOffset;
    std::uint32_t distance;
  } cases[] = {{12, 20}, {0, 16}, {11, 5}, {13, 19}, {15, 17}};
  for (const Case& c : cases) {
    base.offset = c.baseOffset;
    void* block = QelAllocatorAllocate(&aligned.allocator, 100);
    EXPECT_EQ(base.requested, 100u + 16 + 4);
    EXPECT_EQ(static_cast<unsigned char*>(block), base.arena + c.baseOffset + c.distance) << c.baseOffset;
    EXPECT_EQ(DistanceWord(block), c.distance);
    QelAllocatorDeallocate(&aligned.allocator, block, 100);
    EXPECT_EQ(base.released, base.arena + c.baseOffset);
    EXPECT_EQ(base.releasedSize, 100u + 16 + 4);
  }
  QelAlignedAllocatorDestruct(&aligned);
  EXPECT_EQ(aligned.baseAllocator, nullptr);
}

TEST(QelAlignedAllocator, AlignmentIsTheLowByteAndZeroMeans16) {
  CountingAllocator base;
  const std::pair<QelUint, QelUint8> cases[] = {{0, 16}, {1, 1}, {64, 64}, {128, 128}, {256, 16}, {0x120, 32}};
  for (auto [requested, kept] : cases) {
    QelAlignedAllocator aligned;
    ASSERT_EQ(QelAlignedAllocatorConstruct(&aligned, requested, base), &aligned);
    EXPECT_EQ(aligned.alignment, kept) << requested;
    EXPECT_EQ(aligned.allocator.maxSingleAllocation, static_cast<QelSizeT>(-1));
    EXPECT_EQ(aligned.allocator.context, nullptr);
    QelAlignedAllocator copy;
    QelAlignedAllocatorConstructCopy(&copy, &aligned);
    EXPECT_EQ(copy.alignment, kept);
    EXPECT_EQ(copy.baseAllocator, base.get());
    EXPECT_EQ(copy.allocator.allocate, aligned.allocator.allocate);
  }
}

// Every alignment with blocks of many sizes from a checking base allocator:
// aligned, within the base block (the base allocator's blocks are exact, so
// the sanitizer sees any overrun), released with the right size.
TEST(QelAlignedAllocator, EveryAlignmentStaysInsideItsBaseBlock) {
  CountingAllocator base;
  std::mt19937 random(3);
  for (QelUint alignment = 1; alignment <= 128; alignment *= 2) {
    QelAlignedAllocator aligned;
    QelAlignedAllocatorConstruct(&aligned, alignment, base);
    std::vector<std::pair<void*, QelSizeT>> blocks;
    for (int i = 0; i < 50; ++i) {
      const QelSizeT size = random() % 200;
      void* block = QelAllocatorAllocate(&aligned.allocator, size);
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u);
      EXPECT_GE(DistanceWord(block), 5u);
      EXPECT_LE(DistanceWord(block), alignment + 4);
      std::memset(block, 0x5A, size);
      blocks.emplace_back(block, size);
    }
    for (auto [block, size] : blocks) QelAllocatorDeallocate(&aligned.allocator, block, size);
    base.ExpectNoLeaks();
  }
}

TEST(QelAlignedAllocator, RefusalsAndNullBlocks) {
  RefusingAllocator base(1);
  QelAlignedAllocator aligned;
  QelAlignedAllocatorConstruct(&aligned, 0, base);
  EXPECT_EQ(QelAllocatorAllocate(&aligned.allocator, 10), nullptr) << "the base allocator refused";
  EXPECT_EQ(QelAllocatorAllocate(&aligned.allocator, static_cast<QelSizeT>(-10)), nullptr) << "padding would wrap";
  EXPECT_EQ(base.refused(), 1u);
  QelAllocatorDeallocate(&aligned.allocator, nullptr, 10);
  EXPECT_EQ(base.deallocations(), 0u);
  EXPECT_EQ(QelAlignedAllocatorAlign(nullptr, 16), nullptr);
}

TEST(QelAlignedAllocator, AlignWorksOnACallersBlock) {
  alignas(64) unsigned char raw[64 + 16 + 4];
  void* block = QelAlignedAllocatorAlign(raw + 1, 16);
  EXPECT_EQ(static_cast<unsigned char*>(block), raw + 16);
  EXPECT_EQ(DistanceWord(block), 15u);
}

}  // namespace
