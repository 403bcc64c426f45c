#include "MediaSession/QelClientMediaSession.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;

// The maps only store the pointers; these stand for senders.
QelClientSenderPtr SourceMapsSender(std::uintptr_t n) { return reinterpret_cast<QelClientSenderPtr>(n * 16); }

struct SsrcMap {
  explicit SsrcMap(QelAllocator* allocator) {
    EXPECT_NE(nullptr, QelUnordered_QelUint__QelClientSenderPtrConstruct(&map, QelClientMediaSessionSsrcHash, 1,
                                                                         allocator, allocator));
  }
  ~SsrcMap() { QelUnordered_QelUint__QelClientSenderPtrDestruct(&map); }
  QelUnorderedInsertResult_QelUint__QelClientSenderPtr Insert(QelUint ssrc, std::uintptr_t sender) {
    const QelPair_QelUint__QelClientSenderPtr pair = {ssrc, SourceMapsSender(sender)};
    return QelUnordered_QelUint__QelClientSenderPtrInsert(&map, &pair);
  }
  QelSizeT Buckets() { return QelUnordered_QelUint__QelClientSenderPtrBucketCount(&map); }
  QelUnordered_QelUint__QelClientSenderPtr map;
};

TEST(ClientMediaSessionSourceMaps, BucketsGrowThroughThePrimes) {
  CountingAllocator allocator;
  SsrcMap ssrcs(allocator);
  // Index: entries held. The third entry makes 3 buckets, the fourth 7, the eighth 17.
  const std::vector<QelSizeT> expected = {2, 2, 2, 3, 7, 7, 7, 7, 17};
  EXPECT_EQ(expected[0], ssrcs.Buckets());
  for (QelUint i = 1; i < expected.size(); ++i) {
    ASSERT_TRUE(ssrcs.Insert(i, i).second);
    EXPECT_EQ(expected[i], ssrcs.Buckets()) << "after " << i << " entries";
  }
}

TEST(ClientMediaSessionSourceMaps, ARepeatedKeyKeepsTheFirstEntry) {
  CountingAllocator allocator;
  SsrcMap ssrcs(allocator);
  const auto first = ssrcs.Insert(7, 1);
  ASSERT_TRUE(first.second);
  const auto again = ssrcs.Insert(7, 2);
  EXPECT_FALSE(again.second);
  EXPECT_EQ(first.first, again.first);
  EXPECT_EQ(SourceMapsSender(1), again.first->element.second);
  EXPECT_EQ(1u, QelUnordered_QelUint__QelClientSenderPtrSize(&ssrcs.map));
}

TEST(ClientMediaSessionSourceMaps, TheExtremeSsrcsAreOrdinaryKeys) {
  CountingAllocator allocator;
  SsrcMap ssrcs(allocator);
  for (QelUint ssrc : {0u, 0xFFFFFFFFu}) {
    EXPECT_EQ(ssrc, QelClientMediaSessionSsrcHash(&ssrc));
    ASSERT_TRUE(ssrcs.Insert(ssrc, ssrc & 0xFF).second);
  }
  for (QelUint ssrc : {0u, 0xFFFFFFFFu}) {
    auto* node = QelUnordered_QelUint__QelClientSenderPtrFind(&ssrcs.map, &ssrc);
    ASSERT_NE(QelUnordered_QelUint__QelClientSenderPtrEnd(&ssrcs.map), node);
    EXPECT_EQ(SourceMapsSender(ssrc & 0xFF), node->element.second);
  }
  const QelUint absent = 5;
  EXPECT_EQ(QelUnordered_QelUint__QelClientSenderPtrEnd(&ssrcs.map),
            QelUnordered_QelUint__QelClientSenderPtrFind(&ssrcs.map, &absent));
  EXPECT_EQ(0u, QelUnordered_QelUint__QelClientSenderPtrCount(&ssrcs.map, &absent));
  EXPECT_EQ(0u, QelUnordered_QelUint__QelClientSenderPtrEraseKey(&ssrcs.map, &absent));
}

TEST(ClientMediaSessionSourceMaps, ErasingABucketsOnlyNodeEmptiesTheBucket) {
  CountingAllocator allocator;
  SsrcMap ssrcs(allocator);
  ASSERT_TRUE(ssrcs.Insert(4, 1).second);  // bucket 0 of 2
  ASSERT_TRUE(ssrcs.Insert(5, 2).second);  // bucket 1 of 2
  const QelUint key = 4;
  EXPECT_EQ(1u, QelUnordered_QelUint__QelClientSenderPtrEraseKey(&ssrcs.map, &key));
  auto* bucket = QelUnordered_QelUint__QelClientSenderPtrBucketAt(&ssrcs.map, 0);
  EXPECT_EQ(0u, bucket->count);
  EXPECT_EQ(QelUnordered_QelUint__QelClientSenderPtrEnd(&ssrcs.map), bucket->first);
}

TEST(ClientMediaSessionSourceMaps, ClearKeepsTheBucketsAndTakesNewEntriesAtOnce) {
  CountingAllocator allocator;
  SsrcMap ssrcs(allocator);
  for (QelUint i = 0; i < 5; ++i) ASSERT_TRUE(ssrcs.Insert(i, i).second);
  const QelSizeT buckets = ssrcs.Buckets();
  QelUnordered_QelUint__QelClientSenderPtrClear(&ssrcs.map);
  EXPECT_EQ(buckets, ssrcs.Buckets());
  EXPECT_EQ(0u, QelUnordered_QelUint__QelClientSenderPtrSize(&ssrcs.map));
  EXPECT_TRUE(ssrcs.Insert(3, 3).second);
}

TEST(ClientMediaSessionSourceMaps, AnInsertWithoutMemoryLeavesTheMapAsItWas) {
  RefusingAllocator allocator;
  SsrcMap ssrcs(allocator);
  ASSERT_TRUE(ssrcs.Insert(1, 1).second);
  allocator.RefuseAbove(0);
  const auto refused = ssrcs.Insert(2, 2);
  EXPECT_EQ(nullptr, refused.first);
  EXPECT_FALSE(refused.second);
  EXPECT_EQ(1u, QelUnordered_QelUint__QelClientSenderPtrSize(&ssrcs.map));
  allocator.RefuseAbove(RefusingAllocator::kNoLimit);
}

TEST(ClientMediaSessionSourceMaps, SourceIdsHashAsStrings) {
  CountingAllocator allocator;
  QelUnordered_QelString__QelClientReceiverPtr ids;
  ASSERT_NE(nullptr,
            QelUnordered_QelString__QelClientReceiverPtrConstruct(&ids, QelStringHash, 1, allocator, allocator));
  const char* const names[] = {"camera-1", "microphone", "", "screen"};
  std::uintptr_t n = 1;
  for (const char* name : names) {
    QelPair_QelString__QelClientReceiverPtr pair;
    QelStringConstructCStr(&pair.first, name, allocator);
    pair.second = reinterpret_cast<QelClientReceiverPtr>(n++ * 16);
    EXPECT_TRUE(QelUnordered_QelString__QelClientReceiverPtrInsert(&ids, &pair).second);
    QelStringDestruct(&pair.first);
  }
  QelString key;
  QelStringConstructCStr(&key, "microphone", allocator);
  auto* node = QelUnordered_QelString__QelClientReceiverPtrFind(&ids, &key);
  ASSERT_NE(QelUnordered_QelString__QelClientReceiverPtrEnd(&ids), node);
  EXPECT_EQ(reinterpret_cast<QelClientReceiverPtr>(2 * 16), node->element.second);
  QelStringDestruct(&key);
  QelUnordered_QelString__QelClientReceiverPtrDestruct(&ids);
}

// Taking every entry out at once: the session swaps the id map with a fresh
// one under its lock, and only a map with the same allocators may be swapped.
TEST(ClientMediaSessionSourceMaps, SwapNeedsTheSameAllocators) {
  CountingAllocator allocator;
  CountingAllocator other;
  SsrcMap full(allocator);
  ASSERT_TRUE(full.Insert(9, 9).second);
  SsrcMap foreign(other);
  EXPECT_FALSE(QelUnordered_QelUint__QelClientSenderPtrSwap(&full.map, &foreign.map));
  EXPECT_EQ(1u, QelUnordered_QelUint__QelClientSenderPtrSize(&full.map));
  QelUnordered_QelUint__QelClientSenderPtr taken;
  ASSERT_NE(nullptr, QelUnordered_QelUint__QelClientSenderPtrConstruct(&taken, QelClientMediaSessionSsrcHash, 0,
                                                                       allocator, allocator));
  EXPECT_TRUE(QelUnordered_QelUint__QelClientSenderPtrSwap(&full.map, &taken));
  EXPECT_EQ(0u, QelUnordered_QelUint__QelClientSenderPtrSize(&full.map));
  EXPECT_EQ(1u, QelUnordered_QelUint__QelClientSenderPtrSize(&taken));
  EXPECT_TRUE(full.Insert(9, 10).second);
  QelUnordered_QelUint__QelClientSenderPtrDestruct(&taken);
}

}  // namespace
