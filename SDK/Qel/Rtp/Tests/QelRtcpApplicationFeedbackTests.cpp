// The system's own application-layer messages against worked wire examples:
// each is written byte for byte as listed, read back into the same record
// and written again unchanged.
#include "Rtp/Tests/QelRtcpTestSupport.h"

#include <functional>

namespace {

using namespace qel::test;

constexpr QelUint kSender = 0x11223344;
constexpr QelUint kMedia = 0x55667788;

// The 4-byte header, the two SSRCs and the opening "Qx" with the message type.
Bytes Opening(QelUint8 lengthField, QelUint mediaSsrc, QelUint8 messageType) {
  return {0x8F,
          206,
          0,
          lengthField,
          0x11,
          0x22,
          0x33,
          0x44,
          static_cast<QelUint8>(mediaSsrc >> 24),
          static_cast<QelUint8>(mediaSsrc >> 16),
          static_cast<QelUint8>(mediaSsrc >> 8),
          static_cast<QelUint8>(mediaSsrc),
          'Q',
          'x',
          0,
          messageType};
}

Bytes Join(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

struct WorkedExample {
  const char* name;
  std::function<void(QelRtcpSubpacket*, QelAllocator*)> build;
  Bytes wire;
};

void BuildShow(QelRtcpSubpacket* sub, QelAllocator* allocator, std::initializer_list<QelRtcpShowParameter> params) {
  sub->psfb.afb.show = QelRtcpPsfbAfbShow{206, 15, kSender, kMedia, QEL_RTCPPSFBAFBKIND_Show, 3, {}};
  QelVector_QelRtcpShowParameterConstructDefault(&sub->psfb.afb.show.parameters, allocator);
  for (const QelRtcpShowParameter& param : params) {
    ASSERT_TRUE(QelVector_QelRtcpShowParameterPushBack(&sub->psfb.afb.show.parameters, &param));
  }
}

const WorkedExample kExamples[] = {
    {"AvailableLinkBitrate",
     [](QelRtcpSubpacket* sub, QelAllocator*) { QelRtcpPsfbAfbAlbrConstruct(sub, kSender, 512000); },
     Join(Opening(4, 0, 2), {0x00, 0x07, 0xD0, 0x00})},
    {"BandwidthAdjustmentFeedback",
     [](QelRtcpSubpacket* sub, QelAllocator*) {
       QelRtcpPsfbAfbAbafbConstructWithDelay(sub, kSender, 0x01020304, 2500, 640000, 3, 512000, -2, 1000000);
     },
     Join(Opening(10, 0, 1), {0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x09, 0xC4, 0x00, 0x09, 0xC4, 0x00, 0x00, 0x00,
                              0x00, 0x03, 0x00, 0x07, 0xD0, 0x00, 0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x0F, 0x42, 0x40})},
    {"ShowWithTwoParameters",
     [](QelRtcpSubpacket* sub, QelAllocator* allocator) {
       BuildShow(sub, allocator, {{1, 1}, {3, 640}});
     },
     Join(Opening(5, kMedia, 3), {0x03, 0x08, 0x01, 0x19, 0x02, 0x80, 0x00, 0x00})},
    {"ShowValueOfEightBytes",
     [](QelRtcpSubpacket* sub, QelAllocator* allocator) {
       BuildShow(sub, allocator, {{1, 0}, {8, QelUint64{1} << 56}});
     },
     Join(Opening(6, kMedia, 3), {0x03, 0x08, 0x00, 0x47, 0x01, 0, 0, 0, 0, 0, 0, 0})},
    {"ShowAcknowledgement",
     [](QelRtcpSubpacket* sub, QelAllocator*) {
       sub->psfb.afb.showAck =
           QelRtcpPsfbAfbShowAck{206, 15, kSender, kMedia, QEL_RTCPPSFBAFBKIND_ShowAck, 3, 0xA1B2C3D4};
     },
     Join(Opening(5, kMedia, 4), {0xA1, 0xB2, 0xC3, 0xD4, 0x03, 0x00, 0x00, 0x00})},
    {"LayerIntraRequest",
     [](QelRtcpSubpacket* sub, QelAllocator* allocator) {
       sub->psfb.afb.lir = QelRtcpPsfbAfbLir{206, 15, kSender, kMedia, QEL_RTCPPSFBAFBKIND_Lir, {}};
       QelVector_QelRtcpPsfbAfbLirEntryConstructDefault(&sub->psfb.afb.lir.entries, allocator);
       QelRtcpPsfbAfbLirEntry entry{0x0A0B0C0D, 1, 96, {}};
       QelStringConstructCStr(&entry.data, "abc", allocator);
       ASSERT_TRUE(QelVector_QelRtcpPsfbAfbLirEntryPushBack(&sub->psfb.afb.lir.entries, &entry));
       QelRtcpPsfbAfbLirEntryDestruct(&entry);
     },
     Join(Opening(6, kMedia, 5), {0x0A, 0x0B, 0x0C, 0x0D, 0x01, 0x60, 0x00, 0x03, 'a', 'b', 'c', 0x00})},
};

class ApplicationFeedbackExampleTest : public RtpTest, public ::testing::WithParamInterface<WorkedExample> {
 protected:
  CountingAllocator allocator;
};

TEST_P(ApplicationFeedbackExampleTest, WrittenAndReadByteForByte) {
  const WorkedExample& example = GetParam();
  Subpacket built;
  example.build(built, allocator);
  built.Adopt(built.get());
  EXPECT_EQ(example.wire, Wire(built, allocator));
  Subpacket read;
  ASSERT_TRUE(Read(&read, example.wire, allocator));
  EXPECT_EQ(15u, read->psfb.afb.header.fmt);
  EXPECT_EQ(built->psfb.afb.unknown.afbKind, read->psfb.afb.unknown.afbKind);
  EXPECT_EQ(example.wire, Wire(read, allocator));
}

INSTANTIATE_TEST_SUITE_P(Examples, ApplicationFeedbackExampleTest, ::testing::ValuesIn(kExamples),
                         [](const ::testing::TestParamInfo<WorkedExample>& info) { return info.param.name; });

class ApplicationFeedbackTest : public RtpTest {
 protected:
  CountingAllocator allocator;
};

TEST_F(ApplicationFeedbackTest, LayerIntraRequestWithPayloadTypeTopBitIsRefused) {
  Bytes wire = Join(Opening(6, kMedia, 5), {0x0A, 0x0B, 0x0C, 0x0D, 0x01, 0x80, 0x00, 0x03, 'a', 'b', 'c', 0x00});
  Subpacket read;
  EXPECT_FALSE(Read(&read, wire, allocator));
}

TEST_F(ApplicationFeedbackTest, ShowWithoutPaddingIsAccepted) {
  // Sequence and one 3-byte parameter end exactly at the message's end.
  const Bytes wire = Join(Opening(4, kMedia, 3), {0x03, 0x09, 0x02, 0x80});
  Subpacket read;
  ASSERT_TRUE(Read(&read, wire, allocator));
  ASSERT_EQ(1u, QelVector_QelRtcpShowParameterSize(&read->psfb.afb.show.parameters));
  EXPECT_EQ(640u, read->psfb.afb.show.parameters.begin->value);
}

TEST_F(ApplicationFeedbackTest, ForeignMessageRecordIsRetypedByAFollowingShow) {
  Subpacket record;
  const Bytes foreign = Join(Opening(4, kMedia, 9), {1, 2, 3, 4});
  ASSERT_TRUE(Read(&record, foreign, allocator));
  EXPECT_EQ(QEL_RTCPPSFBAFBKIND_Unknown, record->psfb.afb.unknown.afbKind);
  EXPECT_EQ(foreign, Wire(record, allocator));
  const Bytes show = Join(Opening(5, kMedia, 3), {0x03, 0x08, 0x01, 0x19, 0x02, 0x80, 0x00, 0x00});
  String packet(allocator, show);
  QelSizeT offset = 0;
  QelBool padding = false;
  ASSERT_TRUE(QelRtcpReadSubpacket(record, packet, &offset, &padding, true, allocator));
  EXPECT_EQ(QEL_RTCPPSFBAFBKIND_Show, record->psfb.afb.show.afbKind);
  EXPECT_EQ(show, Wire(record, allocator));
}

}  // namespace
