#include "MediaSession/QelClientMediaSession.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;

QelInt MediaConnectionEntryUses(const QelMediaCodec& codec) { return QelSharedPtrRefCountGetUseCount(codec.ref); }

// A connection body that no test releases to zero: the entries' references
// are counted on it without building sockets.
struct MediaConnectionEntryFixture : ::testing::Test {
  void SetUp() override {
    body.referenceCount = 1;
    handle.impl = &body;
    ASSERT_NE(nullptr, QelMediaCodecCreate(&codec, QEL_MEDIATYPE_Audio, "opus", allocator));
  }
  void TearDown() override {
    QelMediaCodecDestruct(&codec);
    EXPECT_EQ(1, body.referenceCount);
  }
  CountingAllocator allocator;
  QelMediaConnectionImpl body{};
  QelMediaConnection handle{};
  QelMediaCodec codec{};
};

TEST_F(MediaConnectionEntryFixture, ANewEntryHoldsTheConnectionAndNothingElse) {
  QelMediaConnectionEntry entry;
  QelMediaConnectionEntryConstruct(&entry, &handle, allocator);
  EXPECT_EQ(2, body.referenceCount);
  EXPECT_EQ(0u, entry.enabledSenderCount);
  EXPECT_EQ(nullptr, entry.codec);
  const QelInt precedence[] = {entry.precedence.rtpClass0, entry.precedence.rtpClass1, entry.precedence.rtpClass2,
                               entry.precedence.rtcp};
  for (QelInt value : precedence) EXPECT_EQ(QEL_MEDIACONNECTIONPRECEDENCE_UNSET, value);
  QelMediaConnectionEntryDestruct(&entry);
}

TEST_F(MediaConnectionEntryFixture, ACopySharesTheCodecInABlockOfItsOwn) {
  QelMediaConnectionEntry entry;
  QelMediaConnectionEntryConstruct(&entry, &handle, allocator);
  ASSERT_TRUE(QelMediaConnectionEntrySetCodec(&entry, &codec));
  entry.enabledSenderCount = 3;
  QelMediaConnectionEntry copy;
  ASSERT_NE(nullptr, QelMediaConnectionEntryConstructCopy(&copy, &entry));
  EXPECT_EQ(3, body.referenceCount);
  EXPECT_EQ(3u, copy.enabledSenderCount);
  ASSERT_NE(nullptr, copy.codec);
  EXPECT_NE(entry.codec, copy.codec);
  EXPECT_EQ(3, MediaConnectionEntryUses(codec));
  QelMediaConnectionEntryDestruct(&entry);
  // The copy outlives the original and still holds the codec.
  EXPECT_EQ(2, MediaConnectionEntryUses(codec));
  EXPECT_TRUE(QelMediaCodecEqual(&codec, copy.codec));
  QelMediaConnectionEntryDestruct(&copy);
  EXPECT_EQ(1, MediaConnectionEntryUses(codec));
}

TEST_F(MediaConnectionEntryFixture, AssigningAnEntryWithoutCodecFreesTheDestinationsBlock) {
  QelMediaConnectionEntry withCodec;
  QelMediaConnectionEntry without;
  QelMediaConnectionEntryConstruct(&withCodec, &handle, allocator);
  QelMediaConnectionEntryConstruct(&without, &handle, allocator);
  ASSERT_TRUE(QelMediaConnectionEntrySetCodec(&withCodec, &codec));
  const std::size_t blocks = allocator.liveBlocks();
  ASSERT_NE(nullptr, QelMediaConnectionEntryAssign(&withCodec, &without));
  EXPECT_EQ(nullptr, withCodec.codec);
  EXPECT_EQ(blocks - 1, allocator.liveBlocks());
  EXPECT_EQ(1, MediaConnectionEntryUses(codec));
  // And the other way: the destination gets a block of its own.
  ASSERT_TRUE(QelMediaConnectionEntrySetCodec(&withCodec, &codec));
  ASSERT_NE(nullptr, QelMediaConnectionEntryAssign(&without, &withCodec));
  ASSERT_NE(nullptr, without.codec);
  EXPECT_NE(withCodec.codec, without.codec);
  EXPECT_EQ(3, MediaConnectionEntryUses(codec));
  QelMediaConnectionEntryDestruct(&withCodec);
  QelMediaConnectionEntryDestruct(&without);
}

TEST_F(MediaConnectionEntryFixture, APushBackThatCannotCopyTheCodecFailsAndKeepsTheVector) {
  RefusingAllocator refusing;
  QelMediaConnectionEntry entry;
  QelMediaConnectionEntryConstruct(&entry, &handle, refusing);
  ASSERT_TRUE(QelMediaConnectionEntrySetCodec(&entry, &codec));
  QelVector_QelMediaConnectionEntry entries;
  QelVector_QelMediaConnectionEntryConstructDefault(&entries, refusing);
  // Request 1 is the vector's storage, request 2 the copy's codec block.
  refusing.RefuseRequest(2);
  EXPECT_FALSE(QelVector_QelMediaConnectionEntryPushBack(&entries, &entry));
  EXPECT_EQ(0u, QelVector_QelMediaConnectionEntrySize(&entries));
  EXPECT_EQ(2, body.referenceCount);
  refusing.RefuseRequest(RefusingAllocator::kNever);
  ASSERT_TRUE(QelVector_QelMediaConnectionEntryPushBack(&entries, &entry));
  EXPECT_EQ(3, body.referenceCount);
  QelVector_QelMediaConnectionEntryDestruct(&entries);
  QelMediaConnectionEntryDestruct(&entry);
}

TEST(MediaConnectionPrecedence, DefaultLeavesEverySettingAlone) {
  QelMediaConnectionPrecedence unset;
  QelMediaConnectionPrecedenceConstructDefault(&unset);
  QelMediaConnectionPrecedence given;
  QelMediaConnectionPrecedenceConstruct(&given, 0, 1, 2, 3);
  QelMediaConnectionPrecedence copy;
  QelMediaConnectionPrecedenceConstructCopy(&copy, &given);
  EXPECT_EQ((std::array<QelInt, 4>{-1, -1, -1, -1}),
            (std::array<QelInt, 4>{unset.rtpClass0, unset.rtpClass1, unset.rtpClass2, unset.rtcp}));
  EXPECT_EQ((std::array<QelInt, 4>{0, 1, 2, 3}),
            (std::array<QelInt, 4>{copy.rtpClass0, copy.rtpClass1, copy.rtpClass2, copy.rtcp}));
}

}  // namespace
