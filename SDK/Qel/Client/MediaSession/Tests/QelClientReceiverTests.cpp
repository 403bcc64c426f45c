#include "MediaSession/Tests/QelSessionTestParts.h"
#include "Support/QelFakeCodec.h"
#include "Support/QelFakeCodecHost.h"
#include "Support/QelTestAllocators.h"

#include "Os/QelLogConsumer.h"
#include "Os/QelMallocAllocator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include <set>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::QelFakeCodecFrame;
using qel::test::QelFakeCodecHost;
using qel::test::QelFakeCodecSettings;

constexpr QelUint kReceiverPrimary = 0x3000;
constexpr QelUint kReceiverSecondary = 0x4000;
constexpr QelUint kReceiverVideoType = 96;
constexpr QelUint kReceiverRtxType = 97;

// The media session as the receiver sees it.
struct ReceiverTestSession {
  QelMediaCodec video{};
  std::vector<QelFakeCodecFrame> frames;
  std::vector<std::pair<QelClientReceiverFeedback, QelUint>> feedback;
  std::set<QelUint> pendingNacks;
  bool firPending = false;
  int destroyed = 0;

  static ReceiverTestSession* From(void* session) { return static_cast<ReceiverTestSession*>(session); }
  static QelBool GetCodec(void* session, const QelMediaConnection*, QelUint payloadType, QelMediaCodec* codec) {
    if (payloadType != kReceiverVideoType) return false;
    QelMediaCodecConstructCopy(codec, &From(session)->video);
    return true;
  }
  static QelUint GetRtxPayloadType(void*, const QelMediaConnection*, QelUint) { return kReceiverRtxType; }
  static QelUint GetFecPayloadType(void*, const QelMediaConnection*) { return QEL_CLIENTRECEIVER_NO_PAYLOAD_TYPE; }
  static QelUint Feedback(void* session, const QelMediaConnection*, const QelSourceDescription*,
                          QelClientReceiverFeedback operation, QelUint ssrc, QelUint value, QelUint) {
    ReceiverTestSession* self = From(session);
    EXPECT_EQ(kReceiverPrimary, ssrc);
    if (operation != QEL_CLIENTRECEIVERFEEDBACK_SetNackWindow) self->feedback.emplace_back(operation, value);
    switch (operation) {
      case QEL_CLIENTRECEIVERFEEDBACK_SendNack: self->pendingNacks.insert(value); return 1;
      case QEL_CLIENTRECEIVERFEEDBACK_ClearNack: self->pendingNacks.erase(value); return 1;
      case QEL_CLIENTRECEIVERFEEDBACK_IsNackPending: return self->pendingNacks.count(value);
      case QEL_CLIENTRECEIVERFEEDBACK_SendFir: self->firPending = true; return 1;
      case QEL_CLIENTRECEIVERFEEDBACK_ClearFir: self->firPending = false; return 1;
      case QEL_CLIENTRECEIVERFEEDBACK_IsFirPending: return self->firPending;
      default: return 1;
    }
  }
  static QelBool MediaDelivered(void* session, const QelSourceDescription*, QelUint ssrc, void*, QelUint payloadType,
                                const QelSharedPtr_QelMediaFrame* frame) {
    EXPECT_EQ(kReceiverPrimary, ssrc);
    EXPECT_EQ(kReceiverVideoType, payloadType);
    QelFakeCodecFrame read{};
    EXPECT_TRUE(qel::test::QelFakeCodecReadFrame(frame, &read));
    From(session)->frames.push_back(read);
    return true;
  }
  static void ReceiverDestroyed(void* session, void*) { ++From(session)->destroyed; }
};

const QelClientReceiverSessionFunctions kReceiverTestFunctions = {
    ReceiverTestSession::GetCodec,          ReceiverTestSession::GetRtxPayloadType,
    ReceiverTestSession::GetFecPayloadType, ReceiverTestSession::Feedback,
    ReceiverTestSession::MediaDelivered,    nullptr,
    ReceiverTestSession::ReceiverDestroyed,
};

struct ReceiverFixture : ::testing::Test {
  void SetUp() override {
    QelMediaCodecCreate(&session.video, QEL_MEDIATYPE_Video, "FAKEV", allocator);
    session.video.object->clockRate = 90000;
    const QelClientReceiverSession host = parts.ReceiverSession(&kReceiverTestFunctions, &session);
    receiver = QelClientReceiverCreate(&parts.source, &host, &parts.connection, nullptr, allocator);
    ASSERT_NE(nullptr, receiver);
    // Packets from the fake encoder: two frames of two packets each.
    const QelEncoderPlugInFunctions* encoderClass = qel::test::QelFakeEncoderFunctions();
    QelCodecPlugInInstance* encoder =
        encoderClass->construct(nullptr, &session.video, host_.sender(), &settings, allocator);
    for (int i = 0; i < 2; ++i) {
      QelSharedPtr_QelMediaFrame frame;
      QelMediaFormat format;
      QelMediaFormatConstruct(&format, 0);
      QelMediaFrameCreate(&frame, nullptr, 150, &format, QEL_MEDIATYPE_Video, nullptr, allocator);
      encoder->functions.encoder->sendFrame(encoder, &frame);
      QelSharedPtr_QelMediaFrameDestruct(&frame);
      QelMediaFormatDestruct(&format);
    }
    QelEncoderPlugInRelease(encoder);
  }
  void TearDown() override {
    if (receiver != nullptr) QelClientReceiverRelease(receiver);
    QelMediaCodecDestruct(&session.video);
  }
  // Delivers bytes as one RTP packet.
  void Deliver(const std::vector<QelUint8>& bytes, QelUint ssrc, QelUint payloadType, QelUint16 sequence) {
    qel::test::QelFakeCodecRtpPacket packet(bytes, ssrc, payloadType, sequence, allocator);
    QelClientReceiverReceivePacket(receiver, &parts.connection, &packet.header, &packet.payload);
  }
  void DeliverPrimary(std::size_t index) {
    Deliver(host_.sentPackets().at(index).payload, kReceiverPrimary, kReceiverVideoType,
            static_cast<QelUint16>(100 + index));
  }
  CountingAllocator allocator;
  QelFakeCodecSettings settings{0, 100, 4, 30};
  qel::test::SessionTestParts parts{allocator, &settings, QEL_SOURCETYPE_InteractiveVideo, kReceiverPrimary,
                                    kReceiverSecondary};
  QelFakeCodecHost host_;
  ReceiverTestSession session;
  QelClientReceiver* receiver = nullptr;
};

TEST_F(ReceiverFixture, FramesInAreFramesOut) {
  for (std::size_t i = 0; i < 4; ++i) DeliverPrimary(i);
  ASSERT_EQ(2u, session.frames.size());
  EXPECT_EQ(0u, session.frames[0].counter);
  EXPECT_EQ(1u, session.frames[1].counter);
  EXPECT_EQ(150u, session.frames[1].size);
  QelClientReceiverStatistics statistics;
  QelClientReceiverGetStatistics(receiver, &statistics);
  EXPECT_EQ(4u, statistics.packetsReceived);
  EXPECT_EQ(4u, statistics.decoderCounters[0]);
  EXPECT_EQ(2u, statistics.decoderCounters[1]);
  EXPECT_EQ(90000u, QelClientReceiverGetClockRate(receiver));
}

TEST_F(ReceiverFixture, SecondaryPacketsBeforePrimaryAndUnboundPayloadTypesAreDropped) {
  Deliver(host_.sentPackets()[0].payload, kReceiverSecondary, kReceiverRtxType, 1);
  Deliver(host_.sentPackets()[0].payload, kReceiverPrimary, 111, 1);
  EXPECT_EQ(0u, QelClientReceiverGetClockRate(receiver));  // no decoder was made
  EXPECT_TRUE(session.frames.empty());
}

// The NACKed packet comes back as RTX: the NACK is withdrawn and the decoder
// gets the packet under the primary SSRC, completing the frame.
TEST_F(ReceiverFixture, AnRtxPacketRepairsTheNackedPacket) {
  DeliverPrimary(0);
  DeliverPrimary(1);
  DeliverPrimary(3);  // packet 2 (sequence 102) lost: the fake decoder NACKs it
  ASSERT_EQ(1u, session.pendingNacks.count(102));
  ASSERT_EQ(1u, session.frames.size());
  std::vector<QelUint8> rtx = {0, 102};
  const auto& original = host_.sentPackets()[2].payload;
  rtx.insert(rtx.end(), original.begin(), original.end());
  Deliver(rtx, kReceiverSecondary, kReceiverRtxType, 7);
  EXPECT_EQ(0u, session.pendingNacks.count(102));
  ASSERT_EQ(2u, session.frames.size());
  EXPECT_EQ(1u, session.frames[1].counter);
  QelClientReceiverStatistics statistics;
  QelClientReceiverGetStatistics(receiver, &statistics);
  EXPECT_EQ(1u, statistics.newNacksSent);
  EXPECT_EQ(1u, statistics.lostPackets);
}

TEST_F(ReceiverFixture, ElapsedTimeFollowsTheTimestampAcrossAWrap) {
  const struct {
    QelUint timestamp;
    QelTime elapsed;
  } steps[] = {
      {1000, 0},                                                                // the first frame starts the timeline
      {1000 + 90000, 1000000000},                                               // one second on
      {1000 + 90000 - 90000, 0},                                                // one second back: a negative step
      {1000u - 270000u, (QelTime(1) << 32) * 1000000000 / 90000 - 3000000000},  // three seconds back: a wrap forwards
  };
  for (const auto& step : steps)
    EXPECT_EQ(step.elapsed, QelClientReceiverGetElapsedTime(receiver, step.timestamp, 90000)) << step.timestamp;
}

TEST_F(ReceiverFixture, PresentationTimesNeedASenderReport) {
  DeliverPrimary(0);  // a decoder, for the clock rate
  EXPECT_EQ(QEL_TIME_INFINITE, QelClientReceiverGetPresentationTime(receiver, 5000));
  QelRtcpSr report{};
  report.ntpTimestamp = (2208988800ull + 10) << 32 | 0x80000000u;  // 10.5 s after 1970
  report.rtpTimestamp = 5000;
  QelClientReceiverProcessSenderReport(receiver, &report);
  EXPECT_EQ(10500000000, QelClientReceiverGetPresentationTime(receiver, 5000));
  EXPECT_EQ(11500000000, QelClientReceiverGetPresentationTime(receiver, 5000 + 90000));
  EXPECT_EQ(9500000000, QelClientReceiverGetPresentationTime(receiver, 5000 - 90000));
  report.ntpTimestamp = 0;
  QelClientReceiverProcessSenderReport(receiver, &report);
  EXPECT_EQ(QEL_TIME_INFINITE, QelClientReceiverGetPresentationTime(receiver, 5000));
}

// What the receiver logs at DEBUG, from the test's thread.
struct ReceiverDebugLog {
  ReceiverDebugLog() {
    QelLogConsumerConstruct(&consumer, Record, this, QelAllocatorGetDefault());
    QelLogConsumerSetEnabled(&consumer, QEL_LOGLEVEL_Debug, QelClientLogCategory(QEL_CLIENTLOG_Receiver), true);
    QelLogAddConsumer(&consumer);
  }
  ~ReceiverDebugLog() {
    QelLogRemoveConsumer(&consumer);
    QelLogConsumerDestruct(&consumer);
  }
  static QelBool Record(QelLogConsumer* consumer, const QelLogRecord* record) {
    static_cast<ReceiverDebugLog*>(consumer->userData)->lines.emplace_back(record->message);
    return true;
  }
  bool Has(const std::string& text) const {
    for (const std::string& line : lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  QelLogConsumer consumer;
  std::vector<std::string> lines;
};

// The debug lines of sender reports and frames carry the local date of the
// presentation time, or say why there is none.
TEST_F(ReceiverFixture, DebugLinesCarryTheLocalDate) {
  ReceiverDebugLog log;
  QelRtcpSr report{};
  const std::time_t when = 1700000000;  // 2023-11-14 22:13:20 UTC
  report.ntpTimestamp = (2208988800ull + when) << 32 | 0x80000000u;
  QelClientReceiverProcessSenderReport(receiver, &report);
  std::tm local{};
  ASSERT_NE(nullptr, localtime_r(&when, &local));
  char expected[96];
  std::snprintf(expected, sizeof expected, "\"%04d-%02d-%02d %02d:%02d:%02d.500\"", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  EXPECT_TRUE(log.Has(expected)) << expected;
  DeliverPrimary(0);
  DeliverPrimary(1);
  EXPECT_TRUE(log.Has("Processing received video frame for source"));
  EXPECT_TRUE(log.Has("(Unknown)"));  // the fake decoder stamps no presentation time
}

// A decoder names one of three counters; any other index used to be written
// past the record.
TEST_F(ReceiverFixture, ADecoderCounterOutsideTheRecordIsRefused) {
  auto* owner = reinterpret_cast<QelDecoderPlugInOwner*>(receiver);
  for (QelInt index : {-1, 3, 1000}) receiver->ownerFunctions->addDecoderCounter(owner, index, 7);
  receiver->ownerFunctions->addDecoderCounter(owner, 2, 7);
  QelClientReceiverStatistics statistics;
  QelClientReceiverGetStatistics(receiver, &statistics);
  EXPECT_EQ(0u, statistics.decoderCounters[0]);
  EXPECT_EQ(0u, statistics.decoderCounters[1]);
  EXPECT_EQ(7u, statistics.decoderCounters[2]);
  EXPECT_EQ(0u, statistics.firsSent);
}

TEST_F(ReceiverFixture, RepeatedNacksAndFirsAreCountedOnce) {
  EXPECT_TRUE(QelClientReceiverSendNack(receiver, 5));
  EXPECT_TRUE(QelClientReceiverSendNack(receiver, 5));
  QelClientReceiverSendFir(receiver);
  QelClientReceiverSendFir(receiver);
  QelClientReceiverStatistics statistics;
  QelClientReceiverGetStatistics(receiver, &statistics);
  EXPECT_EQ(2u, statistics.nacksSent);
  EXPECT_EQ(1u, statistics.newNacksSent);
  EXPECT_EQ(1u, statistics.firsSent);
  QelClientReceiverClearFir(receiver);
  EXPECT_FALSE(session.firPending);
}

TEST_F(ReceiverFixture, TheLastReleaseTellsTheSession) {
  DeliverPrimary(0);
  QelClientReceiverRelease(receiver);
  receiver = nullptr;
  EXPECT_EQ(1, session.destroyed);
}

}  // namespace
