// Cutting a byte stream into STUN messages.
#include "Ice/QelStunStreamFramer.h"
#include "Ice/Tests/QelStunTestSupport.h"

#include <functional>
#include <string>

namespace {

using qel::test::Bytes;

// A message of the given attribute length: a header and that many bytes.
Bytes Message(QelUint8 fill, QelUint16 length) {
  Bytes bytes = {0x00, 0x01, static_cast<QelUint8>(length >> 8), static_cast<QelUint8>(length), 0x21, 0x12, 0xa4, 0x42};
  bytes.resize(20, fill);
  bytes.resize(20 + length, fill);
  return bytes;
}

class StunStreamFramerTest : public qel::test::StunTest {
 protected:
  void SetUp() override {
    StunTest::SetUp();
    QelStunStreamFramerConstruct(&framer_, allocator);
  }
  void TearDown() override {
    if (!destroyed_) QelStunStreamFramerDestruct(&framer_);
    StunTest::TearDown();
  }
  QelBool Feed(const Bytes& bytes) {
    return framer_.base.input(&framer_.base, framer_.base.framer, bytes.data(), bytes.size(), nullptr, Deliver, this);
  }
  static void Deliver(void*, const void* data, QelSizeT length, QelUint8 complete, QelInt, void* userData) {
    auto* test = static_cast<StunStreamFramerTest*>(userData);
    EXPECT_EQ(complete, 1);
    const auto* bytes = static_cast<const QelUint8*>(data);
    test->delivered_.emplace_back(bytes, bytes + length);
    if (test->onDeliver_) test->onDeliver_();
  }

  QelStunStreamFramer framer_{};
  std::vector<Bytes> delivered_;
  std::function<void()> onDeliver_;
  bool destroyed_ = false;
};

TEST_F(StunStreamFramerTest, TwoMessagesInOneReadAreDeliveredApart) {
  const Bytes first = Message(0xA1, 8), second = Message(0xB2, 5);
  Bytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  ASSERT_TRUE(Feed(both));
  ASSERT_EQ(delivered_.size(), 2u);
  EXPECT_EQ(delivered_[0], first);
  EXPECT_EQ(delivered_[1], second);
}

TEST_F(StunStreamFramerTest, MessageSplitOverThreeReadsIsDeliveredOnceWhole) {
  const Bytes message = Message(0xC3, 12);
  ASSERT_TRUE(Feed(Bytes(message.begin(), message.begin() + 3)));
  ASSERT_TRUE(Feed(Bytes(message.begin() + 3, message.begin() + 25)));
  EXPECT_TRUE(delivered_.empty());
  ASSERT_TRUE(Feed(Bytes(message.begin() + 25, message.end())));
  ASSERT_EQ(delivered_.size(), 1u);
  EXPECT_EQ(delivered_[0], message);
}

TEST_F(StunStreamFramerTest, AFirstByteAbove63EndsTheStream) {
  Bytes stream = Message(0xD4, 4);
  const Bytes bad = {0x80, 0x01, 0x00, 0x00};
  stream.insert(stream.end(), bad.begin(), bad.end());
  EXPECT_FALSE(Feed(stream));
  EXPECT_EQ(delivered_.size(), 1u) << "the message before the fault is delivered";
}

TEST_F(StunStreamFramerTest, DestroyedFromItsCallbackStopsAtOnce) {
  onDeliver_ = [this] {
    QelStunStreamFramerDestruct(&framer_);
    destroyed_ = true;
  };
  Bytes stream = Message(1, 0);
  const Bytes second = Message(2, 0);
  stream.insert(stream.end(), second.begin(), second.end());
  EXPECT_TRUE(Feed(stream));
  EXPECT_EQ(delivered_.size(), 1u);
}

TEST_F(StunStreamFramerTest, ResetFromItsCallbackDropsTheRestAndStartsAfresh) {
  onDeliver_ = [this] {
    onDeliver_ = nullptr;
    framer_.base.reset(&framer_.base, framer_.base.framer);
  };
  Bytes stream = Message(1, 4);
  const Bytes second = Message(2, 4);
  stream.insert(stream.end(), second.begin(), second.end());
  stream.push_back(0x00);
  EXPECT_TRUE(Feed(stream));
  EXPECT_EQ(delivered_.size(), 1u);
  EXPECT_TRUE(Feed(second));
  ASSERT_EQ(delivered_.size(), 2u);
  EXPECT_EQ(delivered_[1], second);
}

TEST_F(StunStreamFramerTest, OutputPassesThePiecesUnchanged) {
  const char a[] = "abc", b[] = "de";
  const QelTransportBuffer pieces[] = {{a, 3}, {b, 2}};
  struct Sent {
    const QelTransportBuffer* buffers = nullptr;
    QelSizeT count = 0;
  } sent;
  auto send = [](void*, const QelTransportBuffer* buffers, QelSizeT count, void* data) -> QelBool {
    *static_cast<Sent*>(data) = {buffers, count};
    return true;
  };
  EXPECT_TRUE(framer_.base.output(&framer_.base, framer_.base.framer, pieces, 2, 1, send, &sent));
  EXPECT_EQ(sent.buffers, pieces);
  EXPECT_EQ(sent.count, 2u);
}

TEST_F(StunStreamFramerTest, PacketLengthComesFromTheHeader) {
  QelUint length = 0;
  const QelUint8 header[] = {0x01, 0x01, 0x01, 0x02};
  EXPECT_TRUE(QelStunStreamFramerGetPacketLength(header, &length));
  EXPECT_EQ(length, 0x0102u + 20);
  const QelUint8 bad[] = {0x40, 0, 0, 0};
  EXPECT_FALSE(QelStunStreamFramerGetPacketLength(bad, &length));
}

}  // namespace
