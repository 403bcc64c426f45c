// The NACK tracker over streams of arrivals and requests.
#include "Rtp/Tests/QelRtpTestSupport.h"

#include <utility>

namespace {

using namespace qel::test;

using Nack = std::pair<QelUint16, QelUint16>;  // PID, BLP

// One event of a stream: an arrival ('R'), a request ('N') or a withdrawal ('C').
struct Step {
  char op;
  QelUint16 sequence;
  bool accepted = true;
};

struct StreamCase {
  const char* name;
  QelUint window;
  std::vector<Step> steps;
  std::vector<Nack> nacks;
};

class NackTrackerTest : public RtpTest {
 protected:
  void SetUp() override {
    RtpTest::SetUp();
    ASSERT_NE(nullptr, QelNackTrackerConstruct(&tracker, 64, allocator));
  }
  void TearDown() override {
    QelNackTrackerDestruct(&tracker);
    RtpTest::TearDown();
  }
  void Remake(QelUint window) {
    QelNackTrackerDestruct(&tracker);
    ASSERT_NE(nullptr, QelNackTrackerConstruct(&tracker, window, allocator));
  }
  // The PID/BLP pairs of one feedback opportunity, each checked to be a
  // generic NACK from sender 1 about source 2.
  std::vector<Nack> Nacks() {
    QelRtcpPacket packet;
    QelRtcpPacketConstruct(&packet, allocator);
    EXPECT_TRUE(QelNackTrackerAppendNackPackets(&tracker, 1, 2, &packet));
    std::vector<Nack> nacks;
    for (const QelRtcpSubpacket* sub = packet.subpackets.begin; sub != packet.subpackets.end; ++sub) {
      EXPECT_EQ(205u, sub->type);
      EXPECT_EQ(1u, sub->rtpfb.nack.fmt);
      EXPECT_EQ(1u, sub->rtpfb.nack.senderSsrc);
      EXPECT_EQ(2u, sub->rtpfb.nack.mediaSsrc);
      nacks.emplace_back(sub->rtpfb.nack.pid, sub->rtpfb.nack.blp);
    }
    QelRtcpPacketDestruct(&packet);
    return nacks;
  }

  CountingAllocator allocator;
  QelNackTracker tracker{};
};

const StreamCase kStreams[] = {
    {"GapsAreNotAskedForByThemselves", 8, {{'R', 100}, {'R', 101}, {'R', 104}}, {}},
    {"OneRequestInAGap", 8, {{'R', 100}, {'R', 101}, {'R', 104}, {'N', 102}}, {{102, 0}}},
    {"NeighboursShareAMessage", 64, {{'N', 102}, {'N', 103}}, {{102, 0x0001}}},
    {"SixteenApartShareAMessage", 64, {{'N', 102}, {'N', 118}}, {{102, 0x8000}}},
    {"SeventeenApartTakeTwo", 64, {{'N', 102}, {'N', 119}}, {{102, 0}, {119, 0}}},
    {"ArrivalAnswersTheRequest", 64, {{'R', 100}, {'N', 101}, {'R', 101}}, {}},
    {"DuplicatesCountOnce", 64, {{'R', 100}, {'R', 100}, {'N', 101}, {'N', 101}, {'N', 100}}, {{101, 0}}},
    {"ReorderedArrivals", 64, {{'R', 100}, {'R', 103}, {'R', 101}, {'N', 102}, {'N', 104}, {'R', 102}}, {{104, 0}}},
    {"RequestsAcrossTheWrap", 64, {{'R', 65534}, {'N', 65535}, {'N', 0}, {'R', 2}, {'N', 1}}, {{65535, 0x0003}}},
    {"WindowThatDoesNotDivideTheSequenceSpace",
     7,
     {{'R', 65532}, {'N', 65534}, {'N', 65535}, {'R', 0}, {'N', 1}, {'R', 2}},
     {{65534, 0x0005}}},
    {"ArrivalOlderThanTheWindow", 16, {{'R', 120}, {'N', 110}, {'R', 104, false}, {'N', 104, false}}, {{110, 0}}},
    {"LongGapStartsAfresh", 16, {{'N', 100}, {'R', 101}, {'N', 180}}, {{180, 0}}},
    {"RequestLeavesTheWindow", 16, {{'N', 100}, {'N', 110}, {'R', 116}}, {{110, 0}}},
    {"RequestRunsAheadOfArrivals", 64, {{'R', 100}, {'N', 110}}, {{110, 0}}},
    {"WithdrawnRequest", 64, {{'N', 100}, {'N', 101}, {'C', 100}, {'C', 300}}, {{101, 0}}},
};

class NackTrackerStreamTest : public NackTrackerTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(NackTrackerStreamTest, NacksEveryOutstandingRequestAtEveryOpportunity) {
  const StreamCase& stream = GetParam();
  Remake(stream.window);
  for (const Step& step : stream.steps) {
    bool accepted = false;
    if (step.op == 'R') accepted = QelNackTrackerPacketReceived(&tracker, step.sequence);
    if (step.op == 'N') accepted = QelNackTrackerSendNack(&tracker, step.sequence);
    if (step.op == 'C') accepted = QelNackTrackerClearNack(&tracker, step.sequence);
    EXPECT_EQ(step.accepted, accepted) << step.op << " " << step.sequence;
  }
  EXPECT_EQ(stream.nacks, Nacks());
  const QelUint firstSent = tracker.nackedCount;
  EXPECT_EQ(stream.nacks, Nacks()) << "repeated at the next opportunity";
  EXPECT_EQ(firstSent, tracker.nackedCount);
}

INSTANTIATE_TEST_SUITE_P(Streams, NackTrackerStreamTest, ::testing::ValuesIn(kStreams),
                         [](const ::testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

TEST_F(NackTrackerTest, LossFractionOverTheSpanSeen) {
  EXPECT_EQ(0u, QelNackTrackerGetLossFraction(&tracker));
  QelNackTrackerPacketReceived(&tracker, 100);
  QelNackTrackerPacketReceived(&tracker, 103);
  EXPECT_EQ(0x80000000u, QelNackTrackerGetLossFraction(&tracker));
  QelNackTrackerPacketReceived(&tracker, 101);
  QelNackTrackerPacketReceived(&tracker, 102);
  EXPECT_EQ(0u, QelNackTrackerGetLossFraction(&tracker));
}

TEST_F(NackTrackerTest, ClearingARange) {
  for (QelUint16 sequence = 10; sequence < 20; ++sequence) QelNackTrackerSendNack(&tracker, sequence);
  EXPECT_TRUE(QelNackTrackerClearNacks(&tracker, 0, 15));
  EXPECT_FALSE(QelNackTrackerIsNacked(&tracker, 14));
  EXPECT_TRUE(QelNackTrackerIsNacked(&tracker, 15));
  EXPECT_TRUE(QelNackTrackerClearNacksBefore(&tracker, 1000));
  EXPECT_TRUE(QelNackTrackerIsNacked(&tracker, 19)) << "latest itself stays";
  EXPECT_EQ(1u, tracker.needed);
}

TEST_F(NackTrackerTest, ResizeKeepsTheMostRecentNumbers) {
  for (QelUint16 sequence = 100; sequence < 140; sequence += 2) QelNackTrackerPacketReceived(&tracker, sequence);
  QelNackTrackerSendNack(&tracker, 137);
  QelNackTrackerSendNack(&tracker, 101);
  ASSERT_TRUE(QelNackTrackerResize(&tracker, 10));
  EXPECT_EQ(1u, tracker.needed);
  EXPECT_EQ(5u, tracker.received);
  EXPECT_EQ(130, tracker.earliest);
  EXPECT_EQ((std::vector<Nack>{{137, 0}}), Nacks());
  ASSERT_TRUE(QelNackTrackerResize(&tracker, 100));
  EXPECT_TRUE(QelNackTrackerIsNacked(&tracker, 137));
  EXPECT_TRUE(QelNackTrackerPacketReceived(&tracker, 131));
  EXPECT_FALSE(QelNackTrackerResize(&tracker, 0));
  EXPECT_FALSE(QelNackTrackerResize(&tracker, QEL_NACK_TRACKER_MAX_WINDOW + 1));
}

TEST_F(NackTrackerTest, CopiesAreIndependent) {
  QelNackTrackerSendNack(&tracker, 7);
  QelNackTracker copy;
  ASSERT_NE(nullptr, QelNackTrackerConstructCopy(&copy, &tracker));
  QelNackTrackerPacketReceived(&tracker, 7);
  EXPECT_TRUE(QelNackTrackerIsNacked(&copy, 7));
  EXPECT_FALSE(QelNackTrackerIsNacked(&tracker, 7));
  ASSERT_NE(nullptr, QelNackTrackerAssign(&copy, &tracker));
  EXPECT_FALSE(QelNackTrackerIsNacked(&copy, 7));
  QelNackTrackerDestruct(&copy);
}

TEST_F(NackTrackerTest, RefusesWindowsItCannotCompare) {
  QelNackTracker other;
  EXPECT_EQ(nullptr, QelNackTrackerConstruct(&other, 0, allocator));
  EXPECT_EQ(nullptr, QelNackTrackerConstruct(&other, QEL_NACK_TRACKER_MAX_WINDOW + 1, allocator));
}

TEST_F(NackTrackerTest, ResetForgetsEverything) {
  QelNackTrackerSendNack(&tracker, 5);
  Nacks();
  QelNackTrackerReset(&tracker);
  EXPECT_EQ(0u, tracker.nackedCount);
  EXPECT_TRUE(Nacks().empty());
  EXPECT_FALSE(QelNackTrackerIsNacked(&tracker, 5));
}

}  // namespace
