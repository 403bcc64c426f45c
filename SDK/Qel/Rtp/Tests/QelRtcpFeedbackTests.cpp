// Feedback messages: RTPFB and PSFB kinds, and the application-layer messages.
#include "Rtp/Tests/QelRtcpTestSupport.h"

#include <thread>

namespace {

using namespace qel::test;

class RtcpFeedbackTest : public RtpTest {
 protected:
  CountingAllocator allocator;
};

// A feedback message: header with count = fmt, then the two SSRCs and the FCI.
Bytes Feedback(QelUint8 type, QelUint8 fmt, QelUint mediaSsrc, const Bytes& fci) {
  const QelSizeT total = 12 + fci.size();
  Bytes bytes{static_cast<QelUint8>(0x80 | fmt), type, 0, static_cast<QelUint8>(total / 4 - 1), 0, 0, 0, 1};
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<QelUint8>(mediaSsrc >> shift));
  bytes.insert(bytes.end(), fci.begin(), fci.end());
  return bytes;
}

TEST_F(RtcpFeedbackTest, GenericNackTakesExactlyOnePair) {
  Subpacket one, two;
  ASSERT_TRUE(Read(&one, Feedback(205, 1, 2, {0, 5, 0, 3}), allocator));
  EXPECT_EQ(5, one->rtpfb.nack.pid);
  EXPECT_EQ(3, one->rtpfb.nack.blp);
  EXPECT_FALSE(Read(&two, Feedback(205, 1, 2, {0, 5, 0, 3, 0, 6, 0, 0}), allocator));
  Subpacket built;
  QelRtcpRtpfbNackConstruct(built, 1, 2, 5, 3);
  EXPECT_EQ(Feedback(205, 1, 2, {0, 5, 0, 3}), Wire(built, allocator));
}

TEST_F(RtcpFeedbackTest, TmmbrWarnsOfMediaSsrcAndWritesZero) {
  const Bytes fci{0, 0, 0, 7, 0x12, 0x34, 0x56, 0x78};
  Subpacket tmmbr;
  ASSERT_TRUE(Read(&tmmbr, Feedback(205, 2, 99, fci), allocator));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Warning, "Non-zero SSRC of media source in RTCP TMMBR message"));
  EXPECT_EQ(0x12345678u, tmmbr->rtpfb.tmmbr.entries.begin->mxtbr);
  EXPECT_EQ(Feedback(205, 2, 0, fci), Wire(tmmbr, allocator));
}

TEST_F(RtcpFeedbackTest, FirNeedsAnEntry) {
  Subpacket fir;
  ASSERT_TRUE(Read(&fir, Feedback(206, 4, 0, {0, 0, 0, 9, 4, 0, 0, 0}), allocator));
  EXPECT_EQ(20u, QelRtcpSubpacketGetPacketLength(fir));
  EXPECT_EQ(4, fir->psfb.fir.entries.begin->sequenceNumber);
  QelVector_QelRtcpPsfbFirEntryClear(&fir->psfb.fir.entries);
  EXPECT_EQ(0u, QelRtcpSubpacketGetPacketLength(fir));
  String out(allocator);
  EXPECT_FALSE(QelRtcpSubpacketWritePacket(fir, out, false));
  Subpacket empty;
  EXPECT_FALSE(Read(&empty, Feedback(206, 4, 0, {}), allocator));
}

TEST_F(RtcpFeedbackTest, RpsiPaddingBits) {
  Subpacket rpsi;
  rpsi->psfb.rpsi = QelRtcpPsfbRpsi{206, 3, 1, 2, 2, 96, {}, allocator};
  QelDataBufferConstruct(&rpsi->psfb.rpsi.bitString, 3, allocator);
  rpsi->psfb.rpsi.bitString.length = 3;
  std::memcpy(rpsi->psfb.rpsi.bitString.data, "\xA1\xB2\xC3", 3);
  rpsi.Adopt(rpsi.get());
  const Bytes wire = Wire(rpsi, allocator);
  ASSERT_EQ(20u, wire.size());
  EXPECT_EQ(26, wire[12]);
  Subpacket back;
  ASSERT_TRUE(Read(&back, wire, allocator));
  EXPECT_EQ(2, back->psfb.rpsi.paddingBits);
  EXPECT_EQ((Bytes{0xA1, 0xB2, 0xC3}), BytesOf(&back->psfb.rpsi.bitString));
}

TEST_F(RtcpFeedbackTest, SliAndTemporalTradeOff) {
  Subpacket sli;
  const Bytes sliWord{0x00, 0x28, 0x01, 0x45};  // first 5, number 5, picture 5
  ASSERT_TRUE(Read(&sli, Feedback(206, 2, 3, sliWord), allocator));
  EXPECT_EQ(5, sli->psfb.sli.entries.begin->first);
  EXPECT_EQ(5, sli->psfb.sli.entries.begin->number);
  EXPECT_EQ(5, sli->psfb.sli.entries.begin->pictureId);
  EXPECT_EQ(Feedback(206, 2, 3, sliWord), Wire(sli, allocator));
  Subpacket tstr;
  ASSERT_TRUE(Read(&tstr, Feedback(206, 5, 8, {0, 0, 0, 1, 2, 0, 0, 0xFF}), allocator));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Warning, "Non-zero SSRC of media source in RTCP TSTR message"));
  EXPECT_EQ(31, tstr->psfb.tstr.entries.begin->index);
  EXPECT_EQ(Feedback(206, 5, 0, {0, 0, 0, 1, 2, 0, 0, 31}), Wire(tstr, allocator));
  Subpacket tstn;
  ASSERT_TRUE(Read(&tstn, Feedback(206, 6, 8, {0, 0, 0, 1, 2, 0, 0, 3}), allocator));
  EXPECT_EQ(Feedback(206, 6, 8, {0, 0, 0, 1, 2, 0, 0, 3}), Wire(tstn, allocator));
}

TEST_F(RtcpFeedbackTest, UnknownFeedbackLimits) {
  String data(allocator, Bytes(4, 1));
  Subpacket known, raw;
  EXPECT_FALSE(known.Adopt(QelRtcpRtpfbUnknownConstructFull(known, 30, 1, 2, data, allocator)));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Error, "Type field for unknown feedback is actually a known type"));
  ASSERT_TRUE(raw.Adopt(QelRtcpRtpfbUnknownConstructFull(raw, 29, 1, 2, data, allocator)));
  const Bytes wire = Wire(raw, allocator);
  ASSERT_EQ(16u, wire.size());
  EXPECT_EQ(0x9D, wire[0]);
  String six(allocator, Bytes(6, 1));
  Subpacket odd;
  EXPECT_FALSE(odd.Adopt(QelRtcpPsfbUnknownConstructFull(odd, 7, 1, 2, six, allocator)));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Error, "Length of Payload Specific Feedback data is not a multiple of 4"));
  EXPECT_FALSE(QelRtcpRtpfbUnknownSetFeedbackMessageType(raw, 32));
}

TEST_F(RtcpFeedbackTest, AssignAcrossFeedbackTypes) {
  Subpacket pli;
  ASSERT_TRUE(pli.Adopt(QelRtcpPsfbPliConstruct(pli, 1, 2, allocator)));
  Subpacket fir;
  ASSERT_TRUE(Read(&fir, Feedback(206, 4, 0, {0, 0, 0, 9, 4, 0, 0, 0}), allocator));
  ASSERT_TRUE(QelRtcpSubpacketAssign(pli, fir));
  EXPECT_EQ(4u, pli->psfb.header.fmt);
  EXPECT_EQ(1u, QelVector_QelRtcpPsfbFirEntrySize(&pli->psfb.fir.entries));

  String data(allocator, Bytes(4, 1));
  Subpacket seven, nine;
  ASSERT_TRUE(seven.Adopt(QelRtcpPsfbUnknownConstructFull(seven, 7, 1, 2, data, allocator)));
  ASSERT_TRUE(nine.Adopt(QelRtcpPsfbUnknownConstructFull(nine, 9, 1, 2, data, allocator)));
  const char* held = seven->psfb.unknown.data.buffer;
  ASSERT_TRUE(QelRtcpSubpacketAssign(seven, nine));
  EXPECT_EQ(9u, seven->psfb.header.fmt);
  EXPECT_EQ(held, seven->psfb.unknown.data.buffer);
}

TEST_F(RtcpFeedbackTest, OlderBandwidthFeedback) {
  Subpacket old;
  QelRtcpRtpfbOldAbafbConstructWithDelay(old, 1, 2, 3, 4, 5, 6);
  const Bytes wire = Wire(old, allocator);
  ASSERT_EQ(32u, wire.size());
  Subpacket back;
  ASSERT_TRUE(Read(&back, wire, allocator));
  EXPECT_EQ(3u, QelRtcpRtpfbOldAbafbGetDelay(back));
  EXPECT_EQ(6u, back->rtpfb.oldAbafb.extra);
}

TEST_F(RtcpFeedbackTest, AbafbDelayFromReferenceTime) {
  Subpacket aba;
  const QelTime reference = QelTimeGetCurrentMonotonicTime() - 2500000;
  QelRtcpPsfbAfbAbafbConstructWithTime(aba, 1, 2, reference, 4, 5, 6, -3, 7);
  const Bytes wire = Wire(aba, allocator);
  ASSERT_EQ(44u, wire.size());
  EXPECT_EQ((Bytes{'Q', 'x', 0, 1}), Bytes(wire.begin() + 12, wire.begin() + 16));
  Subpacket back;
  ASSERT_TRUE(Read(&back, wire, allocator));
  EXPECT_FALSE(back->psfb.afb.abafb.delayIsTime);
  EXPECT_GE(QelRtcpPsfbAfbAbafbGetDelay(back), 2500u);
  EXPECT_LT(QelRtcpPsfbAfbAbafbGetDelay(back), 2500u + 1000000u);
  EXPECT_EQ((Bytes{0xFF, 0xFF, 0xFF, 0xFD}), Bytes(wire.begin() + 36, wire.begin() + 40));
  QelRtcpPsfbAfbAbafbSetAverageArrivalDifference(aba, 0);
  Wire(aba, allocator);
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Warning, "Average arrival difference is 0 when encoding a PSFB AFB ABAFB packet."));
}

TEST_F(RtcpFeedbackTest, ShowParametersAndTheirEncoding) {
  QelRtcpShowParameter p{};
  EXPECT_EQ(nullptr, QelRtcpShowParameterConstruct(&p, 7, 1));
  EXPECT_EQ(nullptr, QelRtcpShowParameterConstruct(&p, 2, 16));
  EXPECT_EQ(nullptr, QelRtcpShowParameterConstruct(&p, 3, 0));
  EXPECT_EQ(nullptr, QelRtcpShowParameterConstruct(&p, 13, 11));
  EXPECT_NE(nullptr, QelRtcpShowParameterConstruct(&p, 1, 1));
  EXPECT_NE(nullptr, QelRtcpShowParameterConstruct(&p, 9, 0));

  Subpacket show;
  show->psfb.afb.show = QelRtcpPsfbAfbShow{206, 15, 1, 2, 3, 7, {}};
  QelVector_QelRtcpShowParameterConstructDefault(&show->psfb.afb.show.parameters, allocator);
  show.Adopt(show.get());
  QelRtcpShowParameter a{2, 5}, b{13, 300};
  QelVector_QelRtcpShowParameterPushBack(&show->psfb.afb.show.parameters, &a);
  QelVector_QelRtcpShowParameterPushBack(&show->psfb.afb.show.parameters, &b);
  const Bytes wire = Wire(show, allocator);
  ASSERT_EQ(24u, wire.size());
  EXPECT_EQ((Bytes{7, 0x10, 0x05, 0x69, 0x01, 0x2C, 0, 0}), Bytes(wire.begin() + 16, wire.end()));
  Subpacket back;
  ASSERT_TRUE(Read(&back, wire, allocator));
  ASSERT_EQ(2u, QelVector_QelRtcpShowParameterSize(&back->psfb.afb.show.parameters));
  EXPECT_EQ(300u, back->psfb.afb.show.parameters.begin[1].value);
  Bytes typeZero = wire;
  typeZero[17] = 0x01;  // type 0 with two value bytes: it would be written back as the list's end
  Subpacket zero;
  EXPECT_FALSE(Read(&zero, typeZero, allocator));
  Bytes trailing = wire;
  trailing[23] = 1;  // a non-zero byte after the zero that ended the list
  Subpacket bad;
  EXPECT_FALSE(Read(&bad, trailing, allocator));
}

TEST_F(RtcpFeedbackTest, LayerIntraRequestLengths) {
  Subpacket lir;
  lir->psfb.afb.lir = QelRtcpPsfbAfbLir{206, 15, 1, 2, 5, {}};
  QelVector_QelRtcpPsfbAfbLirEntryConstructDefault(&lir->psfb.afb.lir.entries, allocator);
  lir.Adopt(lir.get());
  QelRtcpPsfbAfbLirEntry entry{3, 1, 96, {}};
  QelStringConstructDefault(&entry.data, allocator);
  QelVector_QelRtcpPsfbAfbLirEntryPushBack(&lir->psfb.afb.lir.entries, &entry);
  Bytes wire = Wire(lir, allocator);
  EXPECT_EQ(24u, wire.size());
  EXPECT_EQ(5, wire[3]);
  QelStringAssignCStr(&lir->psfb.afb.lir.entries.begin->data, "12345");
  wire = Wire(lir, allocator);
  EXPECT_EQ(32u, wire.size());
  EXPECT_EQ(7, wire[3]);
  Subpacket back;
  ASSERT_TRUE(Read(&back, wire, allocator));
  EXPECT_STREQ("12345", QelStringCStr(&back->psfb.afb.lir.entries.begin->data));
  QelRtcpPsfbAfbLirEntryDestruct(&entry);

  // Assigning it onto a raw application-layer record rebuilds that record.
  String data(allocator, Bytes(4, 0));
  Subpacket raw;
  ASSERT_TRUE(raw.Adopt(QelRtcpPsfbAfbUnknownConstruct(raw, 1, 2, data)));
  ASSERT_TRUE(QelRtcpSubpacketAssign(raw, lir));
  EXPECT_EQ(5u, raw->psfb.afb.lir.afbKind);
}

TEST_F(RtcpFeedbackTest, ForeignApplicationMessagesAreKeptByteForByte) {
  for (const Bytes& fci :
       {Bytes{'X', 'y', 0, 1, 1, 2, 3, 4}, Bytes{'Q', 'x', 0, 9, 1, 2, 3, 4}, Bytes{'Z', 'k', 0, 1, 1, 2, 3, 4}}) {
    const Bytes wire = Feedback(206, 15, 2, fci);
    Subpacket raw;
    ASSERT_TRUE(Read(&raw, wire, allocator));
    EXPECT_EQ(0u, raw->psfb.afb.unknown.afbKind);
    EXPECT_EQ(wire, Wire(raw, allocator));
  }
}

TEST_F(RtcpFeedbackTest, AlbrAndShowAck) {
  Subpacket albr;
  QelRtcpPsfbAfbAlbrConstruct(albr, 1, 128000);
  Bytes wire = Wire(albr, allocator);
  ASSERT_EQ(20u, wire.size());
  Subpacket back;
  ASSERT_TRUE(Read(&back, wire, allocator));
  EXPECT_EQ(128000u, back->psfb.afb.albr.bitrate);
  Subpacket ack;
  ack->psfb.afb.showAck = QelRtcpPsfbAfbShowAck{206, 15, 1, 2, 4, 9, 0xCAFE};
  wire = Wire(ack, allocator);
  ASSERT_EQ(24u, wire.size());
  Subpacket ackBack;
  ASSERT_TRUE(Read(&ackBack, wire, allocator));
  EXPECT_EQ(0xCAFEu, ackBack->psfb.afb.showAck.showSender);
  EXPECT_EQ(9, ackBack->psfb.afb.showAck.sequenceNumber);
}

}  // namespace
