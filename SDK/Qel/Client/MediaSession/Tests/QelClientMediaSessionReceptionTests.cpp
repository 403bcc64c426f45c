#include "MediaSession/QelClientMediaSessionReception.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A received packet's bytes reach the receiver under "#PKT" in the block
// they arrived in: nothing is copied, and the entry keeps the block once the
// datagram's own buffer is gone.
TEST(ClientMediaSessionReception, ThePacketEntrySharesTheReceivedBlock) {
  qel::test::CountingAllocator counting;
  QelAllocator* heap = counting.get();
  QelDataBuffer datagram;
  ASSERT_NE(nullptr, QelDataBufferConstruct(&datagram, 64, heap));
  for (QelUint i = 0; i < 64; ++i) datagram.data[i] = static_cast<QelUint8>(i);
  datagram.length = 64;
  QelDataBuffer payload;
  ASSERT_NE(nullptr, QelDataBufferConstructCopy(&payload, &datagram));
  payload.data += 12;  // past the RTP header, as the parser leaves it
  payload.length = 52;
  QelRtpPacket header;
  QelRtpPacketConstruct(&header, heap);
  QelMediaConnection connection;
  QelMediaConnectionConstructDefault(&connection);
  const QelUint8* arrived = datagram.data;
  QelMediaPayload built;
  ASSERT_TRUE(QelMediaPayloadConstructFromPayload(&built, &header, &payload, &connection, heap));
  QelDataBufferDestruct(&payload);
  QelDataBufferDestruct(&datagram);
  const QelMediaPayloadEntry* entry = QelMediaPayloadGetEntry(&built, QelMediaPayloadTag("#PKT"));
  ASSERT_NE(nullptr, entry);
  ASSERT_EQ(52u, entry->data.length);
  EXPECT_EQ(arrived + 12, entry->data.data);
  EXPECT_TRUE(QelDataBufferIsExclusive(&entry->data));
  for (QelUint i = 0; i < 52; ++i) EXPECT_EQ(i + 12, entry->data.data[i]);
  QelMediaPayloadDestruct(&built);
  QelMediaConnectionDestruct(&connection);
  QelRtpPacketDestruct(&header);
}

// The connection's kept table takes packet after packet without allocating:
// the "#PKT" entry's node is reused and points at each packet's block.
TEST(ClientMediaSessionReception, AKeptTableIsRefilledWithoutAllocating) {
  qel::test::CountingAllocator counting;
  QelAllocator* heap = counting.get();
  QelDataBuffer datagrams[2];
  for (QelDataBuffer& datagram : datagrams) {
    ASSERT_NE(nullptr, QelDataBufferConstruct(&datagram, 32, heap));
    datagram.length = 32;
  }
  QelRtpPacket header;
  QelRtpPacketConstruct(&header, heap);
  QelMediaConnection connection;
  QelMediaConnectionConstructDefault(&connection);
  QelMediaPayload kept;
  ASSERT_TRUE(QelMediaPayloadConstructFromPayload(&kept, &header, &datagrams[0], &connection, heap));
  const std::size_t before = counting.allocations();
  ASSERT_TRUE(QelMediaPayloadRefillFromPayload(&kept, &header, &datagrams[1], &connection));
  EXPECT_EQ(before, counting.allocations());
  EXPECT_EQ(1u, QelUnordered_QelUint__QelMediaPayloadEntrySize(&kept));
  const QelMediaPayloadEntry* entry = QelMediaPayloadGetEntry(&kept, QelMediaPayloadTag("#PKT"));
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(datagrams[1].data, entry->data.data);
  EXPECT_TRUE(QelDataBufferIsExclusive(&datagrams[0]));
  QelMediaPayloadDestruct(&kept);
  for (QelDataBuffer& datagram : datagrams) QelDataBufferDestruct(&datagram);
  QelMediaConnectionDestruct(&connection);
  QelRtpPacketDestruct(&header);
}

}  // namespace
