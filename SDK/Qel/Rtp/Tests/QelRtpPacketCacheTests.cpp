// The retransmission cache: window, wrap-around, resizing and entry state.
#include "Rtp/Tests/QelRtpTestSupport.h"

namespace {

using namespace qel::test;

class PacketCacheTest : public RtpTest {
 protected:
  CountingAllocator allocator;
  QelRtpPacketCache cache{};
  QelRtpPacket packet{};
  QelMediaPayload payload{};

  void SetUp() override {
    RtpTest::SetUp();
    ASSERT_TRUE(QelPacketCacheInitialize());
    QelRtpPacketConstruct(&packet, allocator);
    QelMediaPayloadConstruct(&payload, allocator);
    Buffer bytes({1, 2, 3}, allocator);
    QelMediaPayloadEntry entry;
    QelMediaPayloadEntryConstruct(&entry, QelMediaPayloadTag("#PKT"), bytes);
    ASSERT_TRUE(QelMediaPayloadAddEntry(&payload, entry.tag, &entry));
    QelMediaPayloadEntryDestruct(&entry);
  }
  void TearDown() override {
    if (built_) QelRtpPacketCacheDestruct(&cache);
    QelMediaPayloadDestruct(&payload);
    QelRtpPacketDestruct(&packet);
    QelPacketCacheUninitialize();
    RtpTest::TearDown();
  }
  void Build(QelSizeT size) {
    ASSERT_NE(nullptr, QelRtpPacketCacheConstruct(&cache, size, allocator));
    built_ = true;
  }
  bool Add(QelUint16 seq, bool start = false, bool cached = true) {
    packet.sequenceNumber = seq;
    return QelRtpPacketCacheAddEntry(&cache, &packet, cached ? &payload : nullptr, cached, start);
  }
  bool Holds(QelUint16 seq) { return QelRtpPacketCacheGetEntry(&cache, seq) != nullptr; }

 private:
  bool built_ = false;
};

TEST_F(PacketCacheTest, SizeZeroRefusesEverything) {
  Build(0);
  EXPECT_FALSE(Add(5));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "Not adding entry, c=0x*, seq=5: cacheSize == 0"));
  EXPECT_FALSE(Holds(5));
}

TEST_F(PacketCacheTest, SizeIsCapped) {
  Build(40000);
  EXPECT_EQ(32767u, QelRtpPacketCacheGetSize(&cache));
  EXPECT_EQ(1u, Messages(QEL_LOGLEVEL_Warning).size());
  EXPECT_TRUE(
      Logged(QEL_LOGLEVEL_Warning, "Requested packet cache size 40000 too big, setting to 32767 for packet cache 0x*"));
}

TEST_F(PacketCacheTest, FirstAddOpensTheWindow) {
  Build(100);
  ASSERT_TRUE(Add(1000));
  EXPECT_EQ(901, QelRtpPacketCacheGetFirstSeq(&cache));
  EXPECT_EQ(1000, QelRtpPacketCacheGetLastSeq(&cache));
  QelRtpPacketCacheEntry* entry = QelRtpPacketCacheGetEntry(&cache, 1000);
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(QEL_RTPPACKETCACHEENTRYSTATE_Cached, entry->state);
  EXPECT_EQ(QEL_TIME_INFINITE, entry->packet.time);
  EXPECT_NE(nullptr, QelMediaPayloadGetEntry(&entry->payload, QelMediaPayloadTag("#PKT")));
  QelRtpPacketCacheDestruct(&cache);
  ASSERT_NE(nullptr, QelRtpPacketCacheConstruct(&cache, 100, allocator));
  ASSERT_TRUE(Add(1000, true));
  EXPECT_EQ(1000, QelRtpPacketCacheGetFirstSeq(&cache));
}

// A slot taken over by a later packet ends with exactly that packet's
// entries; the same kinds of entries are written where they were, without
// allocating.
TEST_F(PacketCacheTest, ARefilledSlotHoldsTheNewEntriesOnly) {
  Build(1);
  const QelUint pkt = QelMediaPayloadTag("#PKT");
  const QelUint rxh = QelMediaPayloadTag("#RXH");
  Buffer extension({9, 9}, allocator);
  ASSERT_TRUE(QelMediaPayloadSetEntryData(&payload, rxh, extension));
  ASSERT_TRUE(Add(10));
  Buffer later({4, 5, 6, 7}, allocator);
  ASSERT_TRUE(QelMediaPayloadSetEntryData(&payload, pkt, later));
  ASSERT_TRUE(QelMediaPayloadRemoveEntry(&payload, rxh));
  ASSERT_TRUE(Add(11));
  QelRtpPacketCacheEntry* entry = QelRtpPacketCacheGetEntry(&cache, 11);
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(nullptr, QelMediaPayloadGetEntry(&entry->payload, rxh));
  QelMediaPayloadEntry* data = QelMediaPayloadGetEntry(&entry->payload, pkt);
  ASSERT_NE(nullptr, data);
  EXPECT_TRUE(QelDataBufferEqual(&data->data, later));
  const std::size_t before = allocator.allocations();
  ASSERT_TRUE(Add(12));
  EXPECT_EQ(allocator.allocations(), before);
}

TEST_F(PacketCacheTest, SequenceNumbersWrap) {
  Build(4);
  ASSERT_TRUE(Add(65534));
  ASSERT_TRUE(Add(65535));
  ASSERT_TRUE(Add(0));
  EXPECT_EQ(0, QelRtpPacketCacheGetLastSeq(&cache));
  EXPECT_EQ(65533, QelRtpPacketCacheGetFirstSeq(&cache));
  EXPECT_TRUE(Holds(65535));
  EXPECT_TRUE(Holds(0));
}

TEST_F(PacketCacheTest, OlderNumbersAndStreamStarts) {
  Build(10);
  ASSERT_TRUE(Add(100));
  EXPECT_FALSE(Add(80));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "Not adding entry, c=0x*, seq=80: not in range from seq=91 to seq=100"));
  ASSERT_TRUE(Add(80, true));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "Resetting cache: start entry c=0x*, seq=80 not in range*"));
  EXPECT_EQ(80, QelRtpPacketCacheGetFirstSeq(&cache));
  EXPECT_EQ(80, QelRtpPacketCacheGetLastSeq(&cache));
  EXPECT_FALSE(Holds(100));
  // A jump forward of more than half the number space lands before first.
  EXPECT_FALSE(Add(static_cast<QelUint16>(80 + 40000)));
}

TEST_F(PacketCacheTest, RepeatedNumberUpdatesInPlace) {
  Build(10);
  ASSERT_TRUE(Add(7));
  ASSERT_TRUE(QelRtpPacketCacheSetQueued(&cache, 7, true));
  ASSERT_TRUE(QelRtpPacketCacheSetNacked(&cache, 7, true));
  ASSERT_TRUE(QelRtpPacketCacheSetSentTime(&cache, 7, 5));
  ASSERT_TRUE(Add(7, false, false));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "Updating repeated entry, c=0x*, seq=7"));
  EXPECT_FALSE(QelRtpPacketCacheGetQueued(&cache, 7));
  EXPECT_FALSE(QelRtpPacketCacheGetNacked(&cache, 7));
  EXPECT_EQ(QEL_TIME_INFINITE, QelRtpPacketCacheGetSentTime(&cache, 7));
  EXPECT_EQ(QEL_RTPPACKETCACHEENTRYSTATE_Tracked, QelRtpPacketCacheGetEntry(&cache, 7)->state);
  EXPECT_FALSE(QelRtpPacketCacheSetQueued(&cache, 8, true));
  EXPECT_EQ(QEL_TIME_INFINITE, QelRtpPacketCacheGetAddedTime(&cache, 8));
}

TEST_F(PacketCacheTest, ResizingKeepsTheNewest) {
  Build(8);
  for (QelUint16 seq = 10; seq < 18; ++seq) ASSERT_TRUE(Add(seq));
  ASSERT_TRUE(QelRtpPacketCacheSetSize(&cache, 8));
  ASSERT_TRUE(QelRtpPacketCacheSetSize(&cache, 3));
  EXPECT_TRUE(Holds(17));
  EXPECT_TRUE(Holds(16));
  EXPECT_TRUE(Holds(15));
  EXPECT_FALSE(Holds(14));
  EXPECT_EQ(17, QelRtpPacketCacheGetLastSeq(&cache));
  ASSERT_TRUE(QelRtpPacketCacheSetSize(&cache, 20));
  EXPECT_TRUE(Holds(15));
  EXPECT_TRUE(Holds(17));
  ASSERT_TRUE(QelRtpPacketCacheSetSize(&cache, 0));
  EXPECT_FALSE(Holds(17));
  EXPECT_FALSE(cache.valid);
}

TEST_F(PacketCacheTest, SlotsSharedNearTheWrap) {
  Build(3);  // 3 does not divide 65536: 65535 and 0 share slot 0 inside one window
  ASSERT_TRUE(Add(65535));
  ASSERT_TRUE(Add(0));
  ASSERT_TRUE(Add(1));
  EXPECT_TRUE(QelRtpPacketCacheIsInWindow(&cache, 65535));
  EXPECT_FALSE(Holds(65535));
  EXPECT_TRUE(QelRtpPacketCacheRemoveEntry(&cache, 65535));
  EXPECT_TRUE(Holds(1));
  EXPECT_TRUE(QelRtpPacketCacheRemoveEntry(&cache, 1));
  EXPECT_FALSE(Holds(1));
}

TEST_F(PacketCacheTest, OrderHelpers) {
  EXPECT_TRUE(QelRtpPacketCacheSeqBefore(65535, 0));
  EXPECT_FALSE(QelRtpPacketCacheSeqBefore(0, 65535));
  Build(10);
  EXPECT_TRUE(QelRtpPacketCacheCanAdd(&cache, 3));
  ASSERT_TRUE(Add(100));
  EXPECT_TRUE(QelRtpPacketCacheCanAdd(&cache, 101));
  EXPECT_FALSE(QelRtpPacketCacheCanAdd(&cache, 50));
  EXPECT_EQ(100u % 10, QelRtpPacketCacheGetSlotIndex(&cache, 100));
  EXPECT_TRUE(QelRtpPacketCacheSetFirstSeq(&cache, 95));
  EXPECT_EQ(95, QelRtpPacketCacheGetFirstSeq(&cache));
  EXPECT_TRUE(QelRtpPacketCacheSetFirstSeq(&cache, 92));
  EXPECT_EQ(95, QelRtpPacketCacheGetFirstSeq(&cache));
}

// The send path adds a header with its extension: tracking allocates
// nothing once the slots exist; caching allocates only the payload's table.
TEST_F(PacketCacheTest, AddingAllocatesOnlyTheCachedPayload) {
  Build(64);
  Buffer extension({0x10, 0x94, 0, 0}, allocator);
  ASSERT_TRUE(QelRtpPacketSetExtension(&packet, 0xBEDE, extension));
  for (QelUint16 seq = 0; seq < 64; ++seq) ASSERT_TRUE(Add(seq, false, false));
  const std::size_t before = allocator.allocations();
  for (QelUint16 seq = 64; seq < 1000; ++seq) ASSERT_TRUE(Add(seq, false, false));
  EXPECT_EQ(before, allocator.allocations());
  const std::size_t cachedBefore = allocator.allocations();
  ASSERT_TRUE(Add(1000));
  EXPECT_LE(allocator.allocations() - cachedBefore, 2u);  // one node, one bucket table
}

TEST_F(PacketCacheTest, RefusedAllocationsLeaveTheCacheUsable) {
  ForEachRefusal([](RefusingAllocator& refusing) {
    QelRtpPacketCache c;
    if (QelRtpPacketCacheConstruct(&c, 4, refusing) == nullptr) return;
    QelRtpPacket p;
    QelRtpPacketConstruct(&p, refusing);
    QelMediaPayload m;
    if (QelMediaPayloadConstruct(&m, refusing) != nullptr) {
      for (QelUint16 seq = 0; seq < 6; ++seq) {
        p.sequenceNumber = seq;
        QelRtpPacketCacheAddEntry(&c, &p, &m, true, false);
      }
      QelRtpPacketCacheSetSize(&c, 2);
      QelMediaPayloadDestruct(&m);
    }
    QelRtpPacketDestruct(&p);
    QelRtpPacketCacheDestruct(&c);
  });
}

}  // namespace
