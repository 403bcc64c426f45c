// ULP FEC: the packet's mask and XOR, its wire form, the generator, and the
// receiver's recovery, parking and cascades.
#include "Rtp/Tests/QelRtpTestSupport.h"

#include <map>

namespace {

using namespace qel::test;

// One media packet: a header record and its payload.
struct Media {
  QelRtpPacket packet{};
  Buffer payload;
  Media(QelAllocator* allocator, QelUint16 seq, const Bytes& bytes, QelUint csrcs = 0, bool extension = false)
      : payload(bytes, allocator) {
    QelRtpPacketConstruct(&packet, allocator);
    packet.sequenceNumber = seq;
    packet.timestamp = 1000u * seq;
    packet.payloadType = 96;
    packet.marker = seq % 2 == 0;
    packet.ssrc = 0x5555;
    for (QelUint i = 0; i < csrcs; ++i) QelRtpPacketAddCsrc(&packet, 0xC0 + i);
    if (extension) {
      Buffer data({0x10, static_cast<QelUint8>(seq), 0, 0}, allocator);
      QelRtpPacketSetExtension(&packet, 0xBEDE, data);
    }
  }
  ~Media() { QelRtpPacketDestruct(&packet); }
};

class FecPacketTest : public RtpTest {
 protected:
  CountingAllocator allocator;
  QelUlpFecPacket fec{};
  void SetUp() override {
    RtpTest::SetUp();
    QelUlpFecPacketConstruct(&fec, allocator);
  }
  void TearDown() override {
    QelUlpFecPacketDestruct(&fec);
    RtpTest::TearDown();
  }
  bool Add(QelUint16 seq, QelSizeT length = 10) {
    Media media(allocator, seq, Bytes(length, static_cast<QelUint8>(seq)));
    return QelUlpFecPacketAddMediaPacket(&fec, &media.packet, media.payload);
  }
  Bytes Payload() {
    Buffer out(allocator);
    EXPECT_TRUE(QelUlpFecPacketWritePayload(&fec, out, allocator));
    return BytesOf(out.get());
  }
};

TEST_F(FecPacketTest, MaskForms) {
  ASSERT_TRUE(Add(100));
  ASSERT_TRUE(Add(101));
  ASSERT_TRUE(Add(115));
  EXPECT_EQ(100, fec.snBase);
  EXPECT_EQ((QelUint64{1} << 47) | (QelUint64{1} << 46) | (QelUint64{1} << 32), fec.mask);
  Bytes wire = Payload();
  ASSERT_EQ(14u + 10, wire.size());
  EXPECT_EQ(0, wire[0] & 0x40);
  EXPECT_EQ((Bytes{0xC0, 0x01}), Bytes(wire.begin() + 12, wire.begin() + 14));
  ASSERT_TRUE(Add(116));
  wire = Payload();
  EXPECT_EQ(18u + 10, wire.size());
  EXPECT_EQ(0x40, wire[0] & 0x40);
}

TEST_F(FecPacketTest, EarlierNumbersMoveTheBase) {
  ASSERT_TRUE(Add(100));
  ASSERT_TRUE(Add(102));
  ASSERT_TRUE(Add(99));
  EXPECT_EQ(99, fec.snBase);
  EXPECT_TRUE(QelUlpFecPacketIsProtected(&fec, 100));
  EXPECT_TRUE(QelUlpFecPacketIsProtected(&fec, 102));
  EXPECT_EQ(99, QelUlpFecPacketGetFirstSeq(&fec));
  EXPECT_EQ(102, QelUlpFecPacketGetLastSeq(&fec));
}

TEST_F(FecPacketTest, SpanAndRepeats) {
  ASSERT_TRUE(Add(65530));
  EXPECT_TRUE(QelUlpFecPacketCanProtect(&fec, static_cast<QelUint16>(65530 + 47)));
  EXPECT_FALSE(QelUlpFecPacketCanProtect(&fec, static_cast<QelUint16>(65530 + 48)));
  EXPECT_FALSE(Add(65530));
  ASSERT_TRUE(Add(static_cast<QelUint16>(65530 + 47)));
  EXPECT_FALSE(QelUlpFecPacketCanProtect(&fec, 65529));
}

TEST_F(FecPacketTest, XorOfDifferentLengths) {
  Media a(allocator, 1, Bytes(100, 0x0F));
  Media b(allocator, 2, Bytes(60, 0xF0));
  ASSERT_TRUE(QelUlpFecPacketAddMediaPacket(&fec, &a.packet, a.payload));
  ASSERT_TRUE(QelUlpFecPacketAddMediaPacket(&fec, &b.packet, b.payload));
  ASSERT_EQ(100u, fec.data.length);
  EXPECT_EQ(0xFF, fec.data.data[0]);
  EXPECT_EQ(Bytes(40, 0x0F), Bytes(fec.data.data + 60, fec.data.data + 100));
  EXPECT_EQ(100 ^ 60, fec.lengthRecovery);
}

TEST_F(FecPacketTest, RemovingAllButOneRecoversIt) {
  Media a(allocator, 7, {1, 2, 3}, 2, true);
  Media b(allocator, 8, {9, 9, 9, 9, 9, 9, 9});
  ASSERT_TRUE(QelUlpFecPacketAddMediaPacket(&fec, &a.packet, a.payload));
  ASSERT_TRUE(QelUlpFecPacketAddMediaPacket(&fec, &b.packet, b.payload));
  ASSERT_TRUE(QelUlpFecPacketRemoveMediaPacket(&fec, &b.packet, b.payload));
  EXPECT_FALSE(QelUlpFecPacketRemoveMediaPacket(&fec, &b.packet, b.payload));
  ASSERT_TRUE(QelUlpFecPacketIsRecoverable(&fec));
  QelRtpPacket packet;
  QelRtpPacketConstruct(&packet, allocator);
  Buffer payload(allocator);
  ASSERT_TRUE(QelUlpFecPacketRecover(&fec, 0x7777, &packet, payload));
  EXPECT_EQ(7, packet.sequenceNumber);
  EXPECT_EQ(7000u, packet.timestamp);
  EXPECT_EQ(0x7777u, packet.ssrc);
  EXPECT_FALSE(packet.marker);
  ASSERT_EQ(2u, packet.csrcCount);
  EXPECT_EQ(0xC1u, packet.csrcs[1]);
  ASSERT_TRUE(packet.extension);
  EXPECT_EQ((Bytes{0x10, 7, 0, 0}), BytesOf(&packet.extensionData));
  EXPECT_EQ((Bytes{1, 2, 3}), BytesOf(payload.get()));
  EXPECT_EQ(fec.data.storage, payload.get()->storage);
  QelRtpPacketDestruct(&packet);
}

TEST_F(FecPacketTest, HeaderUpdateKeepsRecoveryExact) {
  Media a(allocator, 7, {1, 2, 3}, 0, true);
  Media b(allocator, 8, {4, 5});
  ASSERT_TRUE(QelUlpFecPacketAddMediaPacket(&fec, &a.packet, a.payload));
  ASSERT_TRUE(QelUlpFecPacketAddMediaPacket(&fec, &b.packet, b.payload));
  Media final(allocator, 7, {1, 2, 3}, 0, true);
  final.packet.marker = true;
  final.packet.extensionData.data[1] = 0x99;
  ASSERT_TRUE(QelUlpFecPacketUpdateHeader(&fec, &a.packet, &final.packet));
  Media other(allocator, 9, {});
  EXPECT_FALSE(QelUlpFecPacketUpdateHeader(&fec, &other.packet, &other.packet));
  ASSERT_TRUE(QelUlpFecPacketRemoveMediaPacket(&fec, &b.packet, b.payload));
  QelRtpPacket packet;
  QelRtpPacketConstruct(&packet, allocator);
  Buffer payload(allocator);
  ASSERT_TRUE(QelUlpFecPacketRecover(&fec, 1, &packet, payload));
  EXPECT_TRUE(packet.marker);
  EXPECT_EQ(0x99, packet.extensionData.data[1]);
  QelRtpPacketDestruct(&packet);
}

TEST_F(FecPacketTest, ParsingPayloads) {
  ASSERT_TRUE(Add(100));
  ASSERT_TRUE(Add(101, 12));
  Bytes wire = Payload();
  wire[0] |= 0x80;  // E is ignored
  wire.push_back(0xEE);
  Buffer payload(wire, allocator);
  QelUlpFecPacket parsed;
  ASSERT_NE(nullptr, QelUlpFecPacketConstructFromPayload(&parsed, payload));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Info, "Ignoring FEC layers 1+ (1 extra bytes) in ULP FEC packet"));
  EXPECT_EQ(fec.mask, parsed.mask);
  EXPECT_EQ(fec.tsRecovery, parsed.tsRecovery);
  EXPECT_EQ(payload.get()->storage, parsed.data.storage);
  EXPECT_EQ(BytesOf(&fec.data), BytesOf(&parsed.data));
  QelUlpFecPacketDestruct(&parsed);
  Buffer shortPayload(Bytes(13, 0), allocator);
  EXPECT_EQ(nullptr, QelUlpFecPacketConstructFromPayload(&parsed, shortPayload));
  wire[11] = 200;  // protection length beyond the end
  Buffer truncated(wire, allocator);
  EXPECT_EQ(nullptr, QelUlpFecPacketConstructFromPayload(&parsed, truncated));
}

TEST_F(FecPacketTest, XorKernelsAgree) {
  ASSERT_TRUE(QelUlpFecInitialize());
  Bytes a(301), b(301);
  for (std::size_t i = 0; i < a.size(); ++i) {
    a[i] = static_cast<QelUint8>(i * 7);
    b[i] = static_cast<QelUint8>(i * 13 + 1);
  }
  for (std::size_t offset : {0u, 1u, 5u, 15u}) {
    Bytes x = a;
    QelUlpFecXor(x.data() + offset, b.data(), 280);
    for (std::size_t i = 0; i < 280; ++i) ASSERT_EQ(a[i + offset] ^ b[i], x[i + offset]);
  }
}

TEST_F(RtpTest, GeneratorFinishesGroupsAndSpans) {
  CountingAllocator allocator;
  QelUlpFecGenerator generator;
  QelUlpFecGeneratorConstruct(&generator, allocator);
  QelList_QelSharedPtr_QelUlpFecPacket finished, protecting;
  QelList_QelSharedPtr_QelUlpFecPacketConstruct(&finished, allocator);
  QelList_QelSharedPtr_QelUlpFecPacketConstruct(&protecting, allocator);
  const auto add = [&](QelUint16 seq, bool end) {
    Media media(allocator, seq, {1, 2});
    return QelUlpFecGeneratorAddPacket(&generator, &media.packet, media.payload, end, &protecting, &finished);
  };
  const auto count = [](QelList_QelSharedPtr_QelUlpFecPacket* list) {
    std::size_t n = 0;
    for (auto* node = QelList_QelSharedPtr_QelUlpFecPacketBegin(list);
         node != QelList_QelSharedPtr_QelUlpFecPacketEnd(list); node = QelList_QelSharedPtr_QelUlpFecPacketNext(node)) {
      ++n;
    }
    return n;
  };
  ASSERT_TRUE(add(1, false));
  ASSERT_TRUE(add(2, true));
  EXPECT_EQ(1u, count(&finished));
  EXPECT_EQ(2u, count(&protecting));
  ASSERT_TRUE(add(3, false));
  ASSERT_TRUE(add(3 + 48, false));  // out of span: the open FEC packet is finished first
  EXPECT_EQ(2u, count(&finished));
  QelList_QelSharedPtr_QelUlpFecPacketDestruct(&finished);
  QelList_QelSharedPtr_QelUlpFecPacketDestruct(&protecting);
  QelUlpFecGeneratorDestruct(&generator);
}

// The receiver side: media packets and FEC payloads of one stream.
class FecReceiverTest : public RtpTest {
 protected:
  CountingAllocator allocator;
  QelUlpFecReceiver receiver{};
  std::map<QelUint16, std::pair<Bytes, QelUint>> recovered;  // seq -> payload, ssrc
  std::map<QelUint16, std::unique_ptr<Media>> sent;

  void SetUp() override {
    RtpTest::SetUp();
    ASSERT_NE(nullptr, QelUlpFecReceiverConstruct(&receiver, 0x5555, 256, Recovered, this, allocator));
  }
  void TearDown() override {
    QelUlpFecReceiverDestruct(&receiver);
    sent.clear();
    RtpTest::TearDown();
  }
  static void Recovered(QelUlpFecReceiver*, void* self, const QelRtpPacket* packet, const QelDataBuffer* payload) {
    static_cast<FecReceiverTest*>(self)->recovered[packet->sequenceNumber] = {BytesOf(payload), packet->ssrc};
  }
  Media& Make(QelUint16 seq) {
    Bytes bytes(5 + seq % 7, 0);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<QelUint8>(seq * 31 + i);
    auto& media = sent[seq];
    media = std::make_unique<Media>(allocator, seq, bytes, seq % 3 == 0 ? 1 : 0, seq % 2 == 0);
    return *media;
  }
  bool Deliver(QelUint16 seq) {
    return QelUlpFecReceiverMediaPacketReceived(&receiver, &sent[seq]->packet, sent[seq]->payload);
  }
  // The FEC payload protecting the given numbers.
  Bytes FecOver(std::initializer_list<QelUint16> seqs) {
    QelUlpFecPacket fec;
    QelUlpFecPacketConstruct(&fec, allocator);
    for (QelUint16 seq : seqs) {
      if (sent.count(seq) == 0) Make(seq);
      EXPECT_TRUE(QelUlpFecPacketAddMediaPacket(&fec, &sent[seq]->packet, sent[seq]->payload));
    }
    Buffer out(allocator);
    EXPECT_TRUE(QelUlpFecPacketWritePayload(&fec, out, allocator));
    QelUlpFecPacketDestruct(&fec);
    return BytesOf(out.get());
  }
  bool DeliverFec(const Bytes& payload) {
    Buffer buffer(payload, allocator);
    return QelUlpFecReceiverFecPacketReceived(&receiver, buffer);
  }
};

TEST_F(FecReceiverTest, EachSingleLossOfAGroupIsRecovered) {
  const std::initializer_list<QelUint16> group{10, 11, 12, 13, 14, 15};
  for (QelUint16 lost : group) {
    QelUlpFecReceiverReset(&receiver);
    recovered.clear();
    const Bytes fec = FecOver(group);
    for (QelUint16 seq : group) {
      if (seq != lost) {
        ASSERT_TRUE(Deliver(seq));
      }
    }
    ASSERT_TRUE(DeliverFec(fec));
    ASSERT_EQ(1u, recovered.count(lost)) << lost;
    EXPECT_EQ(BytesOf(sent[lost]->payload.get()), recovered[lost].first);
    EXPECT_EQ(0x5555u, recovered[lost].second);
    const QelUlpFecReceiverEntry* entry = QelUlpFecReceiverGetEntry(&receiver, lost);
    EXPECT_TRUE(entry->received);
    EXPECT_EQ(sent[lost]->packet.csrcCount, entry->packet.csrcCount);
    EXPECT_EQ(sent[lost]->packet.extension, entry->packet.extension);
    EXPECT_EQ(sent[lost]->packet.marker, entry->packet.marker);
  }
}

TEST_F(FecReceiverTest, WindowEdges) {
  for (QelUint16 seq = 990; seq <= 1000; ++seq) {
    Make(seq);
    ASSERT_TRUE(Deliver(seq));
  }
  EXPECT_EQ(745, QelUlpFecReceiverGetEarliestSeq(&receiver));
  EXPECT_TRUE(DeliverFec(FecOver({700, 720})));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Info, "Ignoring ULP FEC packet protecting seqs 700 - 720.*earliest seq 745."));
  EXPECT_TRUE(DeliverFec(FecOver({1001, 1010})));
  EXPECT_EQ(1010, receiver.latestSeqSeen);
}

TEST_F(FecReceiverTest, ParkedUntilAnotherArrives) {
  const Bytes fec = FecOver({10, 11, 12, 13});
  ASSERT_TRUE(Deliver(10));
  ASSERT_TRUE(Deliver(13));
  ASSERT_TRUE(DeliverFec(fec));
  EXPECT_TRUE(recovered.empty());
  ASSERT_TRUE(Deliver(12));
  ASSERT_EQ(1u, recovered.count(11));
  EXPECT_EQ(BytesOf(sent[11]->payload.get()), recovered[11].first);
}

TEST_F(FecReceiverTest, RecoveryCascades) {
  const Bytes first = FecOver({20, 21, 22});  // lacks 21 and 22
  const Bytes second = FecOver({22, 23});     // lacks 22 only once 23 is here
  ASSERT_TRUE(Deliver(20));
  ASSERT_TRUE(DeliverFec(first));
  ASSERT_TRUE(Deliver(23));
  ASSERT_TRUE(DeliverFec(second));
  EXPECT_EQ(1u, recovered.count(22));
  EXPECT_EQ(1u, recovered.count(21));
  EXPECT_EQ(2u, receiver.recoveredCount);
}

TEST_F(FecReceiverTest, DuplicatesAndOlderNumbers) {
  Make(50);
  ASSERT_TRUE(Deliver(50));
  ASSERT_TRUE(Deliver(50));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Info, "Media receiver 0x* (mediaSsrc 21845): received duplicate media packet seq=50"));
  Make(1000);
  ASSERT_TRUE(Deliver(1000));
  Make(100);
  ASSERT_TRUE(Deliver(100));
  EXPECT_EQ(100, receiver.latestSeqSeen);
}

TEST_F(FecReceiverTest, RejectedFecPayloads) {
  EXPECT_FALSE(DeliverFec(Bytes(13, 0)));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Error, "Error decoding ULP FEC packet for ULP FEC receiver 0x* (media ssrc 21845)"));
  EXPECT_FALSE(DeliverFec(Bytes(14, 0)));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Error, "ULP FEC packet for ULP FEC receiver 0x* (media ssrc 21845) protects no packets!"));
}

TEST_F(FecReceiverTest, EmptyWindow) {
  ASSERT_TRUE(QelUlpFecReceiverSetFecWindow(&receiver, 0));
  Make(5);
  EXPECT_TRUE(Deliver(5));
  EXPECT_FALSE(DeliverFec(FecOver({5, 6})));
}

TEST_F(FecReceiverTest, ResizingKeepsTheNewest) {
  for (QelUint16 seq = 1; seq <= 20; ++seq) {
    Make(seq);
    ASSERT_TRUE(Deliver(seq));
  }
  ASSERT_TRUE(QelUlpFecReceiverSetFecWindow(&receiver, 8));
  EXPECT_TRUE(QelUlpFecReceiverGetEntry(&receiver, 20)->received);
  EXPECT_TRUE(QelUlpFecReceiverGetEntry(&receiver, 13)->received);
  ASSERT_TRUE(QelUlpFecReceiverSetFecWindow(&receiver, 64));
  EXPECT_TRUE(QelUlpFecReceiverGetEntry(&receiver, 13)->received);
}

// The receive path keeps media packets without allocating, once the
// window's headers have their CSRC blocks (a stream that carries CSRCs
// carries them in every packet).
TEST_F(FecReceiverTest, MediaPacketsAllocateNothing) {
  std::vector<std::unique_ptr<Media>> stream;
  for (QelUint16 seq = 0; seq < 600; ++seq) {
    stream.push_back(std::make_unique<Media>(allocator, seq, Bytes(20, 1), 1, true));
  }
  const auto deliver = [&](QelUint16 seq) {
    return QelUlpFecReceiverMediaPacketReceived(&receiver, &stream[seq]->packet, stream[seq]->payload);
  };
  for (QelUint16 seq = 0; seq < 300; ++seq) ASSERT_TRUE(deliver(seq));
  const std::size_t before = allocator.allocations();
  for (QelUint16 seq = 300; seq < 600; ++seq) ASSERT_TRUE(deliver(seq));
  EXPECT_EQ(before, allocator.allocations());
}

}  // namespace
