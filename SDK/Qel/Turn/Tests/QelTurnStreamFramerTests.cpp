// The TURN stream framer: cutting STUN and padded ChannelData messages out of
// a byte stream, padding outgoing ChannelData, pass-through, and destruction
// or reset from inside a delivery.
#include "Turn/QelTurn.h"

#include "Os/QelOs.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<QelUint8>;

Bytes Stun(QelUint16 bodyLength, QelUint8 fill = 0xAB) {
  Bytes message(20 + bodyLength, fill);
  message[0] = 0x00;
  message[1] = 0x01;
  message[2] = static_cast<QelUint8>(bodyLength >> 8);
  message[3] = static_cast<QelUint8>(bodyLength);
  return message;
}

Bytes ChannelData(QelUint16 number, QelUint16 length, bool padded, QelUint8 fill = 0xCD) {
  Bytes message = {static_cast<QelUint8>(number >> 8), static_cast<QelUint8>(number),
                   static_cast<QelUint8>(length >> 8), static_cast<QelUint8>(length)};
  message.insert(message.end(), length, fill);
  if (padded) message.insert(message.end(), (4 - length % 4) % 4, 0);
  return message;
}

Bytes Join(const Bytes& a, const Bytes& b) {
  Bytes joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  return joined;
}

class TurnStreamFramerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QelOsInitialize());
    ASSERT_NE(QelTurnStreamFramerConstruct(&framer_, allocator), nullptr);
    live_ = true;
  }
  void TearDown() override {
    if (live_) QelTurnStreamFramerDestruct(&framer_);
    QelOsUninitialize();
  }

  bool Input(const Bytes& bytes) {
    return framer_.base.input(&framer_.base, framer_.base.framer, bytes.data(), bytes.size(), nullptr, Deliver, this);
  }
  bool Output(const std::vector<Bytes>& pieces, bool last) {
    std::vector<QelTransportBuffer> buffers;
    for (const Bytes& piece : pieces) buffers.push_back({piece.data(), piece.size()});
    return framer_.base.output(&framer_.base, framer_.base.framer, buffers.data(), buffers.size(), last ? 1 : 0, Write,
                               this);
  }

  static void Deliver(void*, const void* data, QelSizeT length, QelUint8, QelInt, void* userData) {
    auto* self = static_cast<TurnStreamFramerTest*>(userData);
    const auto* bytes = static_cast<const QelUint8*>(data);
    self->delivered_.emplace_back(bytes, bytes + length);
    if (self->destroyInDelivery_) {
      QelTurnStreamFramerDestruct(&self->framer_);
      self->live_ = false;
    }
    if (self->resetInDelivery_) self->framer_.base.reset(&self->framer_.base, self->framer_.base.framer);
  }
  static QelBool Write(void*, const QelTransportBuffer* buffers, QelSizeT count, void* userData) {
    auto* self = static_cast<TurnStreamFramerTest*>(userData);
    for (QelSizeT i = 0; i < count; ++i) {
      const auto* bytes = static_cast<const QelUint8*>(buffers[i].data);
      self->written_.insert(self->written_.end(), bytes, bytes + buffers[i].length);
    }
    ++self->writes_;
    return true;
  }

  qel::test::CountingAllocator allocator;
  QelTurnStreamFramer framer_{};
  bool live_ = false;
  bool destroyInDelivery_ = false;
  bool resetInDelivery_ = false;
  std::vector<Bytes> delivered_;
  Bytes written_;
  int writes_ = 0;
};

TEST_F(TurnStreamFramerTest, StunMessageInTwoPiecesIsDeliveredOnceWhole) {
  const Bytes message = Stun(8);
  ASSERT_EQ(message.size(), 28u);
  ASSERT_TRUE(Input(Bytes(message.begin(), message.begin() + 3)));
  EXPECT_TRUE(delivered_.empty());
  ASSERT_TRUE(Input(Bytes(message.begin() + 3, message.end())));
  ASSERT_EQ(delivered_.size(), 1u);
  EXPECT_EQ(delivered_[0], message);
}

TEST_F(TurnStreamFramerTest, ChannelDataWaitsForItsPaddingAndDropsIt) {
  const Bytes padded = ChannelData(0x4001, 5, true);
  ASSERT_EQ(padded.size(), 12u);
  ASSERT_TRUE(Input(Bytes(padded.begin(), padded.begin() + 9)));
  EXPECT_TRUE(delivered_.empty()) << "delivered before its padding arrived";
  const Bytes next = Stun(0);
  ASSERT_TRUE(Input(Join(Bytes(padded.begin() + 9, padded.end()), next)));
  ASSERT_EQ(delivered_.size(), 2u);
  EXPECT_EQ(delivered_[0], ChannelData(0x4001, 5, false));
  EXPECT_EQ(delivered_[1], next);
}

TEST_F(TurnStreamFramerTest, SeveralMessagesInOneInputAreDeliveredInOrder) {
  struct Case {
    const char* name;
    std::vector<Bytes> messages;
  };
  const Case cases[] = {
      {"stun then channel data", {Stun(4), ChannelData(0x4000, 3, true)}},
      {"channel data of every padding",
       {ChannelData(0x4000, 4, true), ChannelData(0x4001, 1, true), ChannelData(0x4002, 2, true),
        ChannelData(0x7FFF, 0, true)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delivered_.clear();
    Bytes stream;
    for (const Bytes& m : c.messages) stream = Join(stream, m);
    ASSERT_TRUE(Input(stream));
    ASSERT_EQ(delivered_.size(), c.messages.size());
    for (std::size_t i = 0; i < c.messages.size(); ++i) {
      const Bytes& m = c.messages[i];
      const bool isChannelData = m[0] >= 0x40;
      const std::size_t length = isChannelData ? 4 + (m[2] << 8 | m[3]) : m.size();
      EXPECT_EQ(delivered_[i], Bytes(m.begin(), m.begin() + length));
    }
  }
}

TEST_F(TurnStreamFramerTest, FirstByteOf0x80FailsAndKeepsTheBytes) {
  const Bytes bad = {0x80, 0x00, 0x00, 0x04, 1, 2, 3, 4};
  EXPECT_FALSE(Input(bad));
  EXPECT_TRUE(delivered_.empty());
  EXPECT_EQ(QelStringLength(&framer_.buffer), bad.size());
}

TEST_F(TurnStreamFramerTest, OutgoingChannelDataIsPaddedAfterItsLastPiece) {
  const Bytes header = {0x40, 0x00, 0x00, 0x06};
  const Bytes body = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(Output({header}, false));
  ASSERT_TRUE(Output({body}, true));
  EXPECT_EQ(written_, Join(Join(header, body), Bytes{0, 0}));
  written_.clear();
  ASSERT_TRUE(Output({Stun(2)}, true));
  EXPECT_EQ(written_, Stun(2)) << "STUN messages are never padded";
  written_.clear();
  ASSERT_TRUE(Output({ChannelData(0x4000, 8, false)}, true));
  EXPECT_EQ(written_, ChannelData(0x4000, 8, false)) << "a multiple of four needs no padding";
}

TEST_F(TurnStreamFramerTest, DestroyingTheFramerInsideDeliveryEndsTheParse) {
  destroyInDelivery_ = true;
  EXPECT_TRUE(Input(Join(Stun(0), Stun(0))));
  EXPECT_EQ(delivered_.size(), 1u);
}

TEST_F(TurnStreamFramerTest, ResetInsideDeliveryEndsTheParseOverTheDroppedBytes) {
  resetInDelivery_ = true;
  EXPECT_TRUE(Input(Join(Stun(0), Stun(0))));
  EXPECT_EQ(delivered_.size(), 1u);
  EXPECT_EQ(QelStringLength(&framer_.buffer), 0u);
  resetInDelivery_ = false;
  ASSERT_TRUE(Input(Stun(0)));
  EXPECT_EQ(delivered_.size(), 2u) << "the framer works after the reset";
}

TEST_F(TurnStreamFramerTest, PassThroughDeliversBytesAsTheyCome) {
  framer_.passThrough = true;
  const Bytes looksLikeStun = Stun(40);
  ASSERT_TRUE(Input(Bytes(looksLikeStun.begin(), looksLikeStun.begin() + 7)));
  const Bytes malformed = {0xFF, 0x01};
  ASSERT_TRUE(Input(malformed));
  ASSERT_EQ(delivered_.size(), 2u);
  EXPECT_EQ(delivered_[0], Bytes(looksLikeStun.begin(), looksLikeStun.begin() + 7));
  EXPECT_EQ(delivered_[1], malformed);
}

}  // namespace
