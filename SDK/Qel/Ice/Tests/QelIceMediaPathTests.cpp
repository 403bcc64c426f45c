// Media over a component's selected pair: sending through the pair, and the
// filter that accepts received packets only from the selected pair.
#include "Ice/Tests/QelIceStreamTestSupport.h"
#include "Ice/Tests/QelStunRawSocket.h"

namespace {

using qel::test::Bytes;
using qel::test::IceStreamTest;
using qel::test::LoopbackAddress;
using qel::test::OnGathering;
using qel::test::RawSocket;
using qel::test::TestStream;

const Bytes kMarker = {0x80, 0x60, 0x00, 0x01};

class IceMediaPathTest : public IceStreamTest {
 protected:
  void SetUp() override {
    IceStreamTest::SetUp();
    owner_ = NewStream(Udp(), {LoopbackAddress(QEL_ADDRESSFAMILY_IPv4), LoopbackAddress(QEL_ADDRESSFAMILY_IPv4)});
    ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(&owner_->stream, nullptr, OnGathering, nullptr, nullptr));
    std::vector<QelIceLocalCandidate*> candidates = Candidates(owner_, 1);
    ASSERT_EQ(candidates.size(), 2u);
    first_ = candidates[0];
    second_ = candidates[1];
    peer_ = std::make_unique<RawSocket>(SOCK_DGRAM, AddressOf(first_));
    stranger_ = std::make_unique<RawSocket>(SOCK_DGRAM, AddressOf(first_));
  }

  // Sends from the selected peer and waits for its delivery, so that every
  // packet sent before it has been handled.
  void Flush() {
    std::size_t before = owner_->events.MediaCount();
    ASSERT_TRUE(peer_->Send(kMarker));
    ASSERT_TRUE(owner_->events.Wait([&] { return owner_->events.media.size() > before; }));
  }
  std::vector<Bytes> Delivered() {
    std::lock_guard<std::mutex> lock(owner_->events.mutex);
    std::vector<Bytes> result;
    for (const auto& media : owner_->events.media) result.push_back(media.bytes);
    return result;
  }

  TestStream* owner_ = nullptr;
  QelIceLocalCandidate* first_ = nullptr;
  QelIceLocalCandidate* second_ = nullptr;
  std::unique_ptr<RawSocket> peer_;
  std::unique_ptr<RawSocket> stranger_;
};

TEST_F(IceMediaPathTest, BeforeSelectionEveryPacketIsDeliveredWithItsSource) {
  ASSERT_TRUE(stranger_->Send({1, 2, 3}));
  ASSERT_TRUE(owner_->events.Wait([&] { return owner_->events.media.size() == 1; }));
  std::lock_guard<std::mutex> lock(owner_->events.mutex);
  EXPECT_EQ(owner_->events.media[0].component, 1u);
  EXPECT_EQ(owner_->events.media[0].bytes, (Bytes{1, 2, 3}));
  QelSocketAddress source = stranger_->Local();
  EXPECT_TRUE(QelSocketAddressEqual(&owner_->events.media[0].source, &source));
  EXPECT_EQ(owner_->events.notifications.size(), 1u);
}

TEST_F(IceMediaPathTest, SendingNeedsAnActiveInstanceAndASelectedPair) {
  EXPECT_FALSE(QelIceMediaStreamSend(&owner_->stream, 1, kMarker.data(), kMarker.size()));
  SelectPair(owner_, 1, first_, peer_->Local());
  EXPECT_FALSE(QelIceMediaStreamSend(&owner_->stream, 2, kMarker.data(), kMarker.size()));
}

TEST_F(IceMediaPathTest, SendsOverTheSelectedPairAndMarksItUsed) {
  QelIceCandidatePair* pair = SelectPair(owner_, 1, first_, peer_->Local());
  EXPECT_EQ(pair->mediaSent, 0);
  ASSERT_TRUE(QelIceMediaStreamSend(&owner_->stream, 1, kMarker.data(), kMarker.size()));
  EXPECT_EQ(peer_->Receive(), kMarker);
  EXPECT_EQ(pair->mediaSent, 1);
  const Bytes head = {0x80, 0x60};
  const Bytes tail = {0x00, 0x02, 0xAA};
  QelTransportBuffer pieces[2] = {{head.data(), head.size()}, {tail.data(), tail.size()}};
  ASSERT_TRUE(QelIceMediaStreamSendMsg(&owner_->stream, 1, pieces, 2));
  EXPECT_EQ(peer_->Receive(), (Bytes{0x80, 0x60, 0x00, 0x02, 0xAA}));
  EXPECT_EQ(QelIceMediaStreamGetSelectedSocket(&owner_->stream, 1), first_->link.socket);
  EXPECT_EQ(QelIceMediaStreamGetSelectedConnection(&owner_->stream, 1), pair->connection->transportConnection);
  EXPECT_EQ(QelIceMediaStreamGetSelectedTransport(&owner_->stream, 2), nullptr);
}

TEST_F(IceMediaPathTest, AfterSelectionOnlyTheSelectedPairDeliversButEveryPacketNotifies) {
  SelectPair(owner_, 1, first_, peer_->Local());
  RawSocket toSecond(SOCK_DGRAM, AddressOf(second_));
  ASSERT_TRUE(stranger_->Send({0x01}));
  ASSERT_TRUE(toSecond.Send({0x02}));
  ASSERT_TRUE(owner_->events.Wait([&] { return owner_->events.notifications.size() == 2; }));
  Flush();
  EXPECT_EQ(Delivered(), std::vector<Bytes>{kMarker});
  EXPECT_EQ(owner_->events.NotificationCount(), 3u);
}

TEST_F(IceMediaPathTest, APeerWithoutIceIsHeardFromAnyAddress) {
  SelectPair(owner_, 1, first_, peer_->Local());
  {
    qel::MutexLock lock(&Session()->lock);
    owner_->stream.active.object->remoteFullIce = 0;
  }
  ASSERT_TRUE(stranger_->Send({0x01}));
  ASSERT_TRUE(owner_->events.Wait([&] { return owner_->events.media.size() == 1; }));
  EXPECT_EQ(Delivered(), std::vector<Bytes>{Bytes{0x01}});
}

}  // namespace
