// The send path of a media connection: the product's elements behind the
// caller's, the size on the wire, and the one extension storage a packet may
// cost; the receive path costs none.
#include "MediaConnection/Tests/QelMediaConnectionTestSupport.h"

#include <pthread.h>

namespace {

using namespace qel::mediaconnection::test;

// Counts the requests of one thread only, with their sizes, so that the
// network thread's timers and sockets do not blur what the test thread costs.
class ThreadCountingAllocator : public CountingAllocator {
 public:
  void Watch() {
    std::lock_guard<std::mutex> lock(mutex_);
    watched_ = pthread_self();
    watching_ = true;
    sizes_.clear();
  }
  std::vector<std::size_t> Sizes() {
    std::lock_guard<std::mutex> lock(mutex_);
    watching_ = false;
    return sizes_;
  }

 protected:
  bool Refuse(std::size_t, std::size_t size) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (watching_ && pthread_equal(watched_, pthread_self())) sizes_.push_back(size);
    return false;
  }

 private:
  std::mutex mutex_;
  pthread_t watched_{};
  bool watching_ = false;
  std::vector<std::size_t> sizes_;
};

// The size of the storage block behind a data buffer of n bytes.
std::size_t StorageBlock(std::size_t n) { return sizeof(QelDataBufferStorage) + n + QEL_DATA_BUFFER_STORAGE_SLACK; }

class MediaConnectionSendTest : public MediaConnectionTest {
 protected:
  // A pair of connected plain audio connections; with product extensions
  // when asked.
  void Pair(bool productExtensions, QelAllocator* allocator, bool srtp = false) {
    const MediaLine line{QEL_MEDIATYPE_Audio, "PCMU", 8000, srtp, productExtensions};
    a.emplace(transport, timers, srtpFactory, line, 0xA1A1A1A1, allocator);
    b.emplace(transport, timers, srtpFactory, line, 0xB2B2B2B2, allocator);
    ASSERT_TRUE(a->Open() && b->Open());
    ASSERT_TRUE(a->ConnectTo(*b) && b->ConnectTo(*a));
  }
  void TearDown() override {
    b.reset();
    a.reset();
    allocator.ExpectNoLeaks();
    MediaConnectionTest::TearDown();
  }
  Arrival NextArrival(std::size_t count) {
    EXPECT_TRUE(b->WaitFor([&](const std::vector<Arrival>& got) { return got.size() >= count; }));
    return b->Arrivals().at(count - 1);
  }

  ThreadCountingAllocator allocator;  // outlives the peers
  std::optional<Peer> a;
  std::optional<Peer> b;
};

TEST_F(MediaConnectionSendTest, WithoutNegotiatedElementsThePacketCarriesNoExtension) {
  Pair(false, QelAllocatorGetDefault());
  EXPECT_EQ(12u + 160 + 28, a->Send(1, 160));
  const Arrival got = NextArrival(1);
  EXPECT_FALSE(got.tfrcRoundTripTime.has_value());
  EXPECT_FALSE(got.sessionSequence.has_value());
}

TEST_F(MediaConnectionSendTest, TfrcAndSessionSequenceGrowTheHeaderBySixteenBytes) {
  Pair(true, QelAllocatorGetDefault());
  QelMutexLock(&a->aba()->mutex);
  a->aba()->rtt = 0x123456;
  a->aba()->sessionSequence = 0xFFFFFE;
  QelMutexUnlock(&a->aba()->mutex);
  EXPECT_EQ(12u + 16 + 160 + 28, a->Send(1, 160));
  EXPECT_EQ(12u + 16 + 160 + 28, a->Send(2, 160));
  const Arrival first = NextArrival(1);
  ASSERT_TRUE(first.tfrcRoundTripTime && first.sessionSequence);
  EXPECT_EQ(0x123456u, *first.tfrcRoundTripTime);
  EXPECT_EQ(0xFFFFFFu, *first.sessionSequence);
  EXPECT_EQ(0u, *NextArrival(2).sessionSequence);
}

TEST_F(MediaConnectionSendTest, ARoundTripBeyond24BitsSendsNothing) {
  Pair(true, QelAllocatorGetDefault());
  QelMutexLock(&a->aba()->mutex);
  a->aba()->rtt = 0x1000000;
  QelMutexUnlock(&a->aba()->mutex);
  EXPECT_EQ(0u, a->Send(1, 160));
  QelMediaConnectionStatistics stats{};
  QelMediaConnectionGetStatistics(a->connection(), &stats);
  EXPECT_EQ(1u, stats.packetsSent);
  EXPECT_EQ(0u, stats.sendRate);
}

TEST_F(MediaConnectionSendTest, TheCallersEnergyElementComesFirstAndItsBufferStaysUnchanged) {
  Pair(true, QelAllocatorGetDefault());
  QelDataBuffer energy;
  QelDataBufferConstruct(&energy, 0, QelAllocatorGetDefault());
  const QelRtpExtensionEnergy level{42, true};
  ASSERT_TRUE(QelRtpExtensionEnergyWrite(&level, &energy, 8));
  ASSERT_EQ(2u, energy.length);
  const Bytes before(energy.data, energy.data + energy.length);
  // 2 + 8 + 4 bytes of elements, padded to 16, behind the 4-byte extension header.
  EXPECT_EQ(12u + 20 + 160 + 28, a->Send(1, 160, &energy));
  EXPECT_EQ(before, Bytes(energy.data, energy.data + energy.length));
  const Arrival got = NextArrival(1);
  ASSERT_TRUE(got.energyLevel && got.sessionSequence && got.tfrcRoundTripTime);
  EXPECT_EQ(42, *got.energyLevel);
  QelDataBufferDestruct(&energy);
}

TEST_F(MediaConnectionSendTest, SelectedSourceElementsReachTheirHandlers) {
  Pair(true, QelAllocatorGetDefault());
  QelDataBuffer block;
  QelDataBufferConstruct(&block, 0, QelAllocatorGetDefault());
  QelRtpExtensionSelSourceIdentifier identifier;
  const QelUint8 source[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  ASSERT_TRUE(QelRtpExtensionSelSourceIdentifierSet(&identifier, source, sizeof source));
  QelRtpExtensionSelSourceGeneration generation;
  QelRtpExtensionSelSourceGenerationConstruct(&generation, 1, 2, 3);
  ASSERT_TRUE(QelRtpExtensionSelSourceIdentifierWrite(&identifier, &block, 9));
  ASSERT_TRUE(QelRtpExtensionSelSourceGenerationWrite(&generation, &block, 10));
  // 5 + 4 bytes of the caller's, 8 + 4 of ours: 21, padded to 24.
  EXPECT_EQ(12u + 4 + 24 + 160 + 28, a->Send(1, 160, &block));
  const Arrival got = NextArrival(1);
  EXPECT_EQ(Bytes(source, source + 4), got.selectedSourceIdentifier);
  EXPECT_EQ((Bytes{1, 2, 3}), got.selectedSourceGeneration);
  EXPECT_TRUE(got.sessionSequence.has_value());
  QelDataBufferDestruct(&block);
}

TEST_F(MediaConnectionSendTest, DummyElementsGiveTheHeaderItsFinalSize) {
  Pair(true, QelAllocatorGetDefault());
  QelRtpPacket header;
  QelRtpPacketConstruct(&header, QelAllocatorGetDefault());
  ASSERT_TRUE(QelMediaConnectionAddDummyExtensionHeaders(a->connection(), &header, nullptr));
  EXPECT_EQ(12u + 16, QelRtpPacketGetHeaderSize(&header));
  ASSERT_EQ(12u, header.extensionData.length);
  // TFRC (id 6, 7 bytes) and session sequence (id 7, 3 bytes), all values 0.
  const Bytes expected{0x66, 0, 0, 0, 0, 0, 0, 0, 0x72, 0, 0, 0};
  EXPECT_EQ(expected, Bytes(header.extensionData.data, header.extensionData.data + 12));
  QelRtpPacketDestruct(&header);
}

struct AllocationCase {
  const char* name;
  bool productExtensions;
  bool callerBlock;
  bool srtp;
};

class MediaConnectionSendAllocationTest : public MediaConnectionSendTest,
                                          public ::testing::WithParamInterface<AllocationCase> {};

// The connection's own extension block is kept from packet to packet.
TEST_P(MediaConnectionSendAllocationTest, APacketAllocatesNothingOnceWarm) {
  const AllocationCase& param = GetParam();
  Pair(param.productExtensions, allocator, param.srtp);
  QelDataBuffer energy;
  QelDataBufferConstruct(&energy, 0, QelAllocatorGetDefault());
  const QelRtpExtensionEnergy level{10, false};
  ASSERT_TRUE(QelRtpExtensionEnergyWrite(&level, &energy, 8));
  QelRtpPacket header;
  QelRtpPacketConstruct(&header, QelAllocatorGetDefault());
  header.payloadType = 0;
  const QelUint8 payloadBytes[160] = {};
  QelDataBuffer payload;
  QelDataBufferConstruct(&payload, sizeof payloadBytes, QelAllocatorGetDefault());
  std::memcpy(payload.data, payloadBytes, sizeof payloadBytes);
  payload.length = sizeof payloadBytes;
  // The first packet makes the source a member, gives the rate tracker its
  // history and, with SRTP, sizes the RTP session's block that every packet
  // is protected into; every later one costs nothing.
  for (QelUint16 sequence = 1; sequence <= 5; ++sequence) {
    header.sequenceNumber = sequence;
    if (sequence > 1) allocator.Watch();
    EXPECT_NE(0u, QelMediaConnectionSendRtp(a->connection(), &header, param.callerBlock ? &energy : nullptr, &payload,
                                            0, 0, a->aba(), nullptr));
    if (sequence > 1) {
      EXPECT_EQ(std::vector<std::size_t>{}, allocator.Sizes()) << "packet " << sequence;
    }
  }
  QelDataBufferDestruct(&payload);
  QelRtpPacketDestruct(&header);
  QelDataBufferDestruct(&energy);
}

const AllocationCase kAllocationCases[] = {
    {"NothingToAdd", false, false, false},          {"CallersBlockShared", false, true, false},
    {"ProductElements", true, false, false},        {"ProductElementsBehindCallersBlock", true, true, false},
    {"ProductElementsWithSrtp", true, false, true},
};

INSTANTIATE_TEST_SUITE_P(Blocks, MediaConnectionSendAllocationTest, ::testing::ValuesIn(kAllocationCases),
                         [](const ::testing::TestParamInfo<AllocationCase>& info) { return info.param.name; });

// A received packet costs the RTP session's copy of the datagram and
// nothing more: the connection's extension handlers allocate nothing of
// their own. The test feeds the datagrams on its own thread.
TEST_F(MediaConnectionSendTest, ReceivingCostsOnlyTheDatagramCopy) {
  Pair(true, allocator);
  QelRtpPacket header;
  QelRtpPacketConstruct(&header, QelAllocatorGetDefault());
  header.ssrc = 0xC3C3C3C3;
  ASSERT_TRUE(QelMediaConnectionAddDummyExtensionHeaders(a->connection(), &header, nullptr));
  QelRtpSession* session = &b->impl()->rtpSession;
  QelTransportAddress source;
  ASSERT_TRUE(QelRtpSessionGetRtpLocalAddress(&a->impl()->rtpSession, &source));
  const QelSocketPacketInfo info{};
  for (QelUint16 sequence = 1; sequence <= 5; ++sequence) {
    header.sequenceNumber = sequence;
    header.timestamp = 160u * sequence;
    Bytes datagram(QelRtpPacketGetHeaderSize(&header) + 160, 0x55);
    QelRtpPacketWriteHeader(&header, datagram.data());
    if (sequence > 1) allocator.Watch();  // the first packet makes the source a member
    QelRtpSessionProcessPacket(&session->sockets.receiver, session->sockets.rtpSocket, datagram.data(), datagram.size(),
                               transport, &source, &info);
    if (sequence > 1) {
      EXPECT_EQ(std::vector<std::size_t>{StorageBlock(datagram.size())}, allocator.Sizes()) << "packet " << sequence;
    }
  }
  const std::vector<Arrival> got = b->Arrivals();
  ASSERT_EQ(5u, got.size());
  EXPECT_TRUE(got.back().sessionSequence.has_value());
  QelTransportAddressDestruct(&source);
  QelRtpPacketDestruct(&header);
}

}  // namespace
