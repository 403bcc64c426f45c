// Subpackets of RFC 3550: their limits, wire forms and dispatch.
#include "Rtp/Tests/QelRtcpTestSupport.h"

#include "Os/QelVectorT.h"
#include "Rtp/Private/QelRtcpElements.h"

namespace {

using namespace qel::test;

class RtcpSubpacketTest : public RtpTest {
 protected:
  CountingAllocator allocator;
};

TEST_F(RtcpSubpacketTest, UnknownKindLimits) {
  String data(allocator, Bytes(8, 0xAB));
  Subpacket known;
  EXPECT_FALSE(known.Adopt(QelRtcpUnknownConstructFull(known, 203, 0, data, allocator)));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Error, "Type field for unknown subpacket is actually a known type"));
  Subpacket raw;
  ASSERT_TRUE(raw.Adopt(QelRtcpUnknownConstructFull(raw, 207, 31, data, allocator)));
  const Bytes wire = Wire(raw, allocator);
  ASSERT_EQ(12u, wire.size());
  EXPECT_EQ(0x9F, wire[0]);
  EXPECT_EQ(207, wire[1]);
  String six(allocator, Bytes(6, 0));
  Subpacket odd;
  EXPECT_FALSE(odd.Adopt(QelRtcpUnknownConstructFull(odd, 207, 0, six, allocator)));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Error, "Length of unknown subpacket data is not a multiple of 4"));
  EXPECT_FALSE(QelRtcpUnknownSetSubtype(raw, 32));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Error, "Unknown subpacket subtype is not in the range 0 - 31"));
  Subpacket back;
  ASSERT_TRUE(Read(&back, wire, allocator));
  EXPECT_EQ(207u, back->unknown.type);
  EXPECT_EQ(31, back->unknown.subtype);
}

TEST_F(RtcpSubpacketTest, ByeLimitsAndReasonPadding) {
  QelVector_QelRtcpSsrc sources;
  QelVector_QelRtcpSsrcConstructDefault(&sources, allocator);
  String empty(allocator);
  Subpacket none;
  EXPECT_FALSE(none.Adopt(QelRtcpByeConstructFull(none, &sources, empty, allocator)));
  for (QelUint i = 0; i < 32; ++i) QelVector_QelRtcpSsrcPushBack(&sources, &i);
  Subpacket tooMany;
  EXPECT_FALSE(tooMany.Adopt(QelRtcpByeConstructFull(tooMany, &sources, empty, allocator)));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Error, "Number of sources for bye subpacket is not in the range 1 -- 31."));
  QelVector_QelRtcpSsrcResize(&sources, 2, nullptr);
  struct Case {
    QelSizeT reason;
    QelSizeT length;
  };
  for (const Case& c : {Case{0, 12}, Case{3, 16}, Case{4, 20}, Case{255, 12 + 256}}) {
    String reason(allocator, std::string(c.reason, 'r').c_str());
    Subpacket bye;
    ASSERT_TRUE(bye.Adopt(QelRtcpByeConstructFull(bye, &sources, reason, allocator)));
    const Bytes wire = Wire(bye, allocator);
    EXPECT_EQ(c.length, wire.size()) << c.reason;
    Subpacket back;
    ASSERT_TRUE(Read(&back, wire, allocator));
    EXPECT_EQ(c.reason, back->bye.reason.length);
    EXPECT_EQ(2u, QelVector_QelRtcpSsrcSize(&back->bye.sources));
  }
  String longReason(allocator, std::string(256, 'r').c_str());
  Subpacket bye;
  EXPECT_FALSE(bye.Adopt(QelRtcpByeConstructFull(bye, &sources, longReason, allocator)));
  QelVector_QelRtcpSsrcDestruct(&sources);
}

TEST_F(RtcpSubpacketTest, ReceivedByeReasonMustFillTheBody) {
  // One source, then a reason byte that promises more, or fewer, bytes than remain.
  const Bytes more{0x81, 203, 0, 2, 0, 0, 0, 1, 9, 'a', 'b', 'c'};
  const Bytes fewer{0x81, 203, 0, 3, 0, 0, 0, 1, 1, 'a', 0, 0, 0, 0, 0, 0};
  Subpacket a, b;
  EXPECT_FALSE(Read(&a, more, allocator));
  EXPECT_FALSE(Read(&b, fewer, allocator));
}

TEST_F(RtcpSubpacketTest, AppNameAndPadding) {
  String shortName(allocator, "abc");
  String name(allocator, "abcd");
  String data(allocator, Bytes(5, 7));
  Subpacket refused;
  EXPECT_FALSE(refused.Adopt(QelRtcpAppConstructFull(refused, 1, shortName, data, allocator)));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Error, "Length of application name is not equal to 4"));
  Subpacket app;
  ASSERT_TRUE(app.Adopt(QelRtcpAppConstructFull(app, 1, name, data, allocator)));
  const Bytes wire = Wire(app, allocator);
  ASSERT_EQ(20u, wire.size());
  EXPECT_EQ((Bytes{7, 0, 0, 0}), Bytes(wire.end() - 4, wire.end()));
}

TEST_F(RtcpSubpacketTest, SdesRoundTripAndMalformedChunks) {
  Subpacket sdes;
  sdes->sdes.type = QEL_RTCPPACKETTYPE_Sdes;
  QelVector_QelRtcpSdesChunkConstructDefault(&sdes->sdes.chunks, allocator);
  sdes.Adopt(sdes.get());
  QelRtcpSdesChunk chunk{0x11223344, {}};
  QelVector_QelRtcpSdesItemConstructDefault(&chunk.items, allocator);
  QelRtcpSdesItem item{QEL_RTCPSDESITEMTYPE_Cname, {}};
  QelStringConstructCStr(&item.text, "user@host", allocator);
  ASSERT_TRUE(QelVector_QelRtcpSdesItemPushBack(&chunk.items, &item));
  ASSERT_TRUE(QelVector_QelRtcpSdesChunkPushBack(&sdes->sdes.chunks, &chunk));
  QelRtcpSdesItemDestruct(&item);
  QelRtcpSdesChunkDestruct(&chunk);
  const Bytes wire = Wire(sdes, allocator);
  EXPECT_EQ(4u + 16, wire.size());  // 4 + 2 + 9 + 1 rounded up to 16
  Subpacket back;
  ASSERT_TRUE(Read(&back, wire, allocator));
  const QelRtcpSdesChunk* parsed = back->sdes.chunks.begin;
  EXPECT_EQ(0x11223344u, parsed->ssrc);
  EXPECT_STREQ("user@host", QelStringCStr(&parsed->items.begin->text));

  Subpacket countZero, startsWithZero, typeNine;
  EXPECT_FALSE(Read(&countZero, {0x80, 202, 0, 1, 0, 0, 0, 1}, allocator));
  EXPECT_FALSE(Read(&startsWithZero, {0x81, 202, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0}, allocator));
  EXPECT_FALSE(Read(&typeNine, {0x81, 202, 0, 2, 0, 0, 0, 1, 9, 1, 'x', 0}, allocator));
}

TEST_F(RtcpSubpacketTest, PrivItemTakenApartAndRebuilt) {
  QelRtcpSdesItem item{QEL_RTCPSDESITEMTYPE_Priv, {}};
  QelStringConstructCStrLen(&item.text,
                            "\x03"
                            "abcvalue",
                            9, allocator);
  QelRtcpSdesPrivItem priv;
  ASSERT_NE(nullptr, QelRtcpSdesPrivItemConstructFromItem(&priv, &item));
  EXPECT_EQ(3, priv.prefixLength);
  EXPECT_STREQ("abc", QelStringCStr(&priv.prefix));
  EXPECT_STREQ("value", QelStringCStr(&priv.value));
  QelStringAssignCStr(&priv.value, "other");
  ASSERT_TRUE(QelRtcpSdesPrivItemToItem(&priv, &item));
  EXPECT_EQ(std::string("\x03"
                        "abcother"),
            std::string(QelStringCStr(&item.text), item.text.length));
  QelRtcpSdesPrivItemDestruct(&priv);
  QelStringAssignCStr(&item.text, "x");
  EXPECT_EQ(nullptr, QelRtcpSdesPrivItemConstructFromItem(&priv, &item));
  QelRtcpSdesItemDestruct(&item);
}

TEST_F(RtcpSubpacketTest, ReceiverReportOfThirtyOneBlocks) {
  Subpacket rr;
  rr->rr.type = QEL_RTCPPACKETTYPE_Rr;
  rr->rr.ssrc = 9;
  QelVector_QelRtcpReportBlockConstructDefault(&rr->rr.reportBlocks, allocator);
  QelStringConstructDefault(&rr->rr.extension, allocator);
  rr.Adopt(rr.get());
  QelRtcpReportBlock block{1, 2, 0x01FFFFFF, 3, 4, 5, 6};
  for (int i = 0; i < 31; ++i) QelVector_QelRtcpReportBlockPushBack(&rr->rr.reportBlocks, &block);
  const Bytes wire = Wire(rr, allocator);
  ASSERT_EQ(752u, wire.size());
  EXPECT_EQ((Bytes{0xFF, 0xFF, 0xFF}), Bytes(wire.begin() + 13, wire.begin() + 16));
  Subpacket back;
  ASSERT_TRUE(Read(&back, wire, allocator));
  EXPECT_EQ(0xFFFFFFu, back->rr.reportBlocks.begin[30].cumulativeLost);
}

TEST_F(RtcpSubpacketTest, SenderReportRoundTrip) {
  const Bytes wire{0x81, 200, 0, 12, 0, 0, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 9, 0, 0, 0, 10, 0, 0,
                   0,    11,  0, 0,  0, 2, 5, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0,  0, 6};
  Subpacket sr;
  ASSERT_TRUE(Read(&sr, wire, allocator));
  EXPECT_EQ(0x0102030405060708u, sr->sr.ntpTimestamp);
  EXPECT_EQ(11u, sr->sr.octetCount);
  EXPECT_EQ(5, sr->sr.reportBlocks.begin->fractionLost);
  EXPECT_EQ(wire, Wire(sr, allocator));
}

TEST_F(RtcpSubpacketTest, AssignAcrossKindsRebuildsInTheTargetsAllocator) {
  CountingAllocator other;
  QelVector_QelRtcpSsrc sources;
  const QelRtcpSsrc ssrc = 5;
  QelVector_QelRtcpSsrcConstructN(&sources, 1, &ssrc, other);
  String reason(other, "bye");
  Subpacket bye;
  ASSERT_TRUE(bye.Adopt(QelRtcpByeConstructFull(bye, &sources, reason, other)));
  Subpacket sr;
  ASSERT_TRUE(
      Read(&sr, {0x80, 200, 0, 6, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, allocator));
  ASSERT_TRUE(QelRtcpSubpacketAssign(sr, bye));
  EXPECT_EQ(203u, sr->type);
  EXPECT_EQ(allocator.get(), sr->bye.reason.allocator);
  QelVector_QelRtcpSsrcDestruct(&sources);

  String data(allocator, Bytes(4, 1));
  Subpacket a, b;
  ASSERT_TRUE(a.Adopt(QelRtcpUnknownConstructFull(a, 207, 1, data, allocator)));
  ASSERT_TRUE(b.Adopt(QelRtcpUnknownConstructFull(b, 210, 2, data, allocator)));
  const char* held = a->unknown.data.buffer;
  ASSERT_TRUE(QelRtcpSubpacketAssign(a, b));
  EXPECT_EQ(210u, a->unknown.type);
  EXPECT_EQ(held, a->unknown.data.buffer);  // in place
}

// The entry codecs of the feedback messages: what they append, what they
// read back, and a span that is not whole entries refused in place.
template <class Vector, class Entry>
void EntryCodecRoundTrip(QelAllocator* allocator, const std::vector<Entry>& entries, const Bytes& wire,
                         QelBool (*write)(const Vector*, QelString*),
                         QelBool (*read)(const QelString*, QelSizeT*, QelSizeT, Vector*),
                         bool (*same)(const Entry&, const Entry&)) {
  using Ops = qel::VectorOps<Vector, Entry>;
  Vector vector;
  ASSERT_NE(nullptr, Ops::ConstructRange(&vector, entries.data(), entries.data() + entries.size(), allocator));
  String out(allocator, {0xEE});  // appended after what is there
  ASSERT_TRUE(write(&vector, out));
  Bytes expected{0xEE};
  expected.insert(expected.end(), wire.begin(), wire.end());
  EXPECT_EQ(expected, BytesOf(out.get()));
  Vector back{allocator, nullptr, nullptr, nullptr};
  QelSizeT position = 1;
  ASSERT_TRUE(read(out, &position, out.get()->length, &back));
  EXPECT_EQ(out.get()->length, position);
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(back.end - back.begin));
  for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_TRUE(same(entries[i], back.begin[i])) << i;
  position = 1;
  EXPECT_FALSE(read(out, &position, out.get()->length - 1, &back));
  EXPECT_EQ(1u, position);
  Ops::Destruct(&back);
  Ops::Destruct(&vector);
}

TEST_F(RtcpSubpacketTest, FeedbackEntryCodecs) {
  EntryCodecRoundTrip<QelVector_QelRtcpRtpfbTmmbrEntry, QelRtcpRtpfbTmmbrEntry>(
      allocator, {{0x01020304, 0x05060708}}, {1, 2, 3, 4, 5, 6, 7, 8}, QelRtcpTmmbrEntriesWrite,
      QelRtcpTmmbrEntriesRead, [](const QelRtcpRtpfbTmmbrEntry& a, const QelRtcpRtpfbTmmbrEntry& b) {
        return a.ssrc == b.ssrc && a.mxtbr == b.mxtbr;
      });
  EntryCodecRoundTrip<QelVector_QelRtcpPsfbSliEntry, QelRtcpPsfbSliEntry>(
      allocator, {{1, 2, 3}, {0x1FFF, 0, 0x3F}}, {0x00, 0x08, 0x00, 0x83, 0xFF, 0xF8, 0x00, 0x3F},
      QelRtcpSliEntriesWrite, QelRtcpSliEntriesRead, [](const QelRtcpPsfbSliEntry& a, const QelRtcpPsfbSliEntry& b) {
        return a.first == b.first && a.number == b.number && a.pictureId == b.pictureId;
      });
  EntryCodecRoundTrip<QelVector_QelRtcpPsfbFirEntry, QelRtcpPsfbFirEntry>(
      allocator, {{0x0A0B0C0D, 9}}, {0x0A, 0x0B, 0x0C, 0x0D, 9, 0, 0, 0}, QelRtcpFirEntriesWrite, QelRtcpFirEntriesRead,
      [](const QelRtcpPsfbFirEntry& a, const QelRtcpPsfbFirEntry& b) {
        return a.ssrc == b.ssrc && a.sequenceNumber == b.sequenceNumber;
      });
  EntryCodecRoundTrip<QelVector_QelRtcpPsfbTstrEntry, QelRtcpPsfbTstrEntry>(
      allocator, {{0x0A0B0C0D, 9, 0x1F}}, {0x0A, 0x0B, 0x0C, 0x0D, 9, 0, 0, 0x1F}, QelRtcpTstEntriesWrite,
      QelRtcpTstEntriesRead, [](const QelRtcpPsfbTstrEntry& a, const QelRtcpPsfbTstrEntry& b) {
        return a.ssrc == b.ssrc && a.sequenceNumber == b.sequenceNumber && a.index == b.index;
      });
}

TEST_F(RtcpSubpacketTest, CommonHeaderWrittenAndReadByName) {
  String out(allocator);
  ASSERT_TRUE(QelRtcpWriteHeader(out, true, 3, QEL_RTCPPACKETTYPE_Rr, 32));
  EXPECT_EQ((Bytes{0xA3, 201, 0, 7}), BytesOf(out.get()));
  QelSizeT position = 0;
  QelBool padding = false;
  QelUint count = 0, type = 0;
  QelSizeT body = 0;
  ASSERT_TRUE(QelRtcpReadHeader(out, &position, &padding, &count, &type, &body));
  EXPECT_EQ(4u, position);
  EXPECT_TRUE(padding);
  EXPECT_EQ(3u, count);
  EXPECT_EQ(201u, type);
  EXPECT_EQ(28u, body);
  String wrongVersion(allocator, {0x40, 201, 0, 0});
  position = 0;
  EXPECT_FALSE(QelRtcpReadHeader(wrongVersion, &position, &padding, &count, &type, &body));
  EXPECT_EQ(0u, position);
  QelUint16 value = 0;
  position = 2;
  ASSERT_TRUE(QelRtcpReadUint16(out, &position, 4, &value));
  EXPECT_EQ(7u, value);
  EXPECT_EQ(4u, position);
  position = 3;
  EXPECT_FALSE(QelRtcpReadUint16(out, &position, 4, &value));  // past the end given
  EXPECT_EQ(3u, position);
  EXPECT_EQ(QelRtcpSubpacketGetOps(QEL_RTCPPACKETTYPE_Sdes), QelRtcpGetSubpacketOps(QEL_RTCPPACKETTYPE_Sdes));
  EXPECT_EQ(QelRtcpSubpacketGetOps(199), QelRtcpGetSubpacketOps(207));  // the raw row
  EXPECT_TRUE(QelRtcpPacketIsSameKind(199, 207));
  EXPECT_FALSE(QelRtcpPacketIsSameKind(200, 201));
}

TEST_F(RtcpSubpacketTest, ApplicationFeedbackStepsByName) {
  String out(allocator);
  ASSERT_TRUE(QelRtcpPsfbAfbWriteMessageType(out, 0x0102));
  EXPECT_EQ((Bytes{'Q', 'x', 1, 2}), BytesOf(out.get()));
  QelSizeT position = 0;
  QelUint type = 0;
  ASSERT_TRUE(QelRtcpPsfbAfbReadMessageType(out, &position, 4, &type));
  EXPECT_EQ(0x0102u, type);
  EXPECT_EQ(4u, position);
  String other(allocator, {'Q', 'y', 0, 1});
  position = 0;
  EXPECT_FALSE(QelRtcpPsfbAfbReadMessageType(other, &position, 4, &type));
  const struct {
    QelUint64 value;
    QelUint bytes;
  } values[] = {{0, 1}, {255, 1}, {256, 2}, {0xFFFFFFFFFFFFFFull, 7}, {0x100000000000000ull, 8}, {~0ull, 8}};
  for (const auto& v : values) EXPECT_EQ(v.bytes, QelRtcpGetValueByteCount(v.value)) << v.value;
}

}  // namespace
