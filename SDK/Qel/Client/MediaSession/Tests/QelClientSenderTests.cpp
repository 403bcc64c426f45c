#include "Audio/QelAudioFrame.h"
#include "Audio/QelAudioSampleFormat.h"
#include "MediaSession/Tests/QelSessionTestParts.h"
#include "Support/QelFakeCodec.h"
#include "Support/QelTestAllocators.h"
#include "Video/QelVideoFrame.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::QelFakeCodecSettings;

constexpr QelUint kSenderPrimary = 0x1000;
constexpr QelUint kSenderSecondary = 0x2000;
constexpr QelUint kSenderPayloadType = 96;
constexpr QelUint kSenderRtxPayloadType = 97;
constexpr QelUint kSenderFecPayloadType = 98;

struct SenderSent {
  QelUint ssrc;
  QelUint16 sequence;
  QelUint timestamp;
  QelUint payloadType;
  bool marker;
  std::vector<QelUint8> payload;
  std::vector<QelUint8> extension;
  bool retransmission;
  bool intra;
};

// The media session as the sender sees it: packets are recorded, codecs and
// identifiers are what the test sets.
struct SenderTestSession {
  std::vector<SenderSent> sent;
  std::vector<std::string> events;  // from several threads in the selection race
  std::mutex eventsLock;
  QelMediaCodec rtx{};
  bool hasRtx = false;
  QelMediaCodec fec{};
  bool hasFec = false;
  QelUint energyId = 0;
  QelUint othersNominal = 0;
  int destroyed = 0;

  static SenderTestSession* From(void* session) { return static_cast<SenderTestSession*>(session); }
  static QelUint SendRtp(void* session, QelClientSender*, const QelClientSenderPacket* packet) {
    SenderSent record{packet->header->ssrc,
                      packet->header->sequenceNumber,
                      packet->header->timestamp,
                      packet->header->payloadType,
                      packet->header->marker,
                      std::vector<QelUint8>(packet->payload->data, packet->payload->data + packet->payload->length),
                      {},
                      packet->isRetransmission != 0,
                      packet->isIntra != 0};
    if (packet->extension != nullptr)
      record.extension.assign(packet->extension->data, packet->extension->data + packet->extension->length);
    From(session)->sent.push_back(record);
    return packet->payload->length + 40;
  }
  static QelBool GetFecCodec(void* session, const QelMediaConnection*, QelMediaCodec* codec) {
    SenderTestSession* self = From(session);
    if (!self->hasFec) return false;
    QelMediaCodecConstructCopy(codec, &self->fec);
    return true;
  }
  static QelUint GetPayloadType(void* session, const QelMediaConnection*, const QelMediaCodec* codec) {
    SenderTestSession* self = From(session);
    if (self->hasRtx && codec->object == self->rtx.object) return kSenderRtxPayloadType;
    if (self->hasFec && codec->object == self->fec.object) return kSenderFecPayloadType;
    return kSenderPayloadType;
  }
  static QelBool GetRtxCodec(void* session, const QelMediaConnection*, QelUint, QelMediaCodec* codec) {
    SenderTestSession* self = From(session);
    if (!self->hasRtx) return false;
    QelMediaCodecConstructCopy(codec, &self->rtx);
    return true;
  }
  static QelBool AddDummyExtensionHeaders(void*, const QelMediaConnection*, QelRtpPacket*, const QelDataBuffer*) {
    return true;
  }
  static QelUint GetEnergyExtensionId(void* session, const QelMediaConnection*) { return From(session)->energyId; }
  static QelUint GetActiveNominalBitRate(void* session, const QelClientSender*) { return From(session)->othersNominal; }
  static void SenderDestroyed(void* session, void*) { ++From(session)->destroyed; }
};

const QelClientSenderSessionFunctions kSenderTestFunctions = {
    SenderTestSession::SendRtp,
    SenderTestSession::GetFecCodec,
    SenderTestSession::GetPayloadType,
    SenderTestSession::GetRtxCodec,
    SenderTestSession::AddDummyExtensionHeaders,
    SenderTestSession::GetEnergyExtensionId,
    SenderTestSession::GetActiveNominalBitRate,
    SenderTestSession::SenderDestroyed,
};

void SenderTestOnCodec(QelClientMediaSession*, const QelSourceDescription*, QelUint, QelCodecPlugInInstance*,
                       void* userData, void*) {
  auto* session = static_cast<SenderTestSession*>(userData);
  std::lock_guard<std::mutex> lock(session->eventsLock);
  session->events.push_back("codec");
}

struct SenderFixture : ::testing::Test {
  void SetUp() override {
    QelMediaCodecCreate(&session.rtx, QEL_MEDIATYPE_Video, "rtx", allocator);
    QelMediaCodecCreateUlpfec(&session.fec, QEL_MEDIATYPE_Video, 90000, allocator);
  }
  void TearDown() override {
    if (sender != nullptr) QelClientSenderRelease(sender);
    parts.reset();
    QelMediaCodecDestruct(&session.fec);
    QelMediaCodecDestruct(&session.rtx);
  }
  void Make(QelSourceType type) {
    parts = std::make_unique<qel::test::SessionTestParts>(allocator, &videoSettings, type, kSenderPrimary,
                                                          kSenderSecondary);
    QelClientMediaSessionListenersAddEncoderCreated(&parts->listeners, SenderTestOnCodec, &session);
    QelClientMediaSessionListenersAddEncoderDestroyed(&parts->listeners, SenderTestOnCodec, &session);
    const QelClientSenderSession host = parts->SenderSession(&kSenderTestFunctions, &session);
    sender = QelClientSenderCreate(&parts->source, &host, &parts->connection, nullptr, allocator);
    ASSERT_NE(nullptr, sender);
  }
  bool Select(QelMediaType type, const char* name, QelUint clockRate) {
    QelMediaCodec codec;
    QelMediaCodecCreate(&codec, type, name, allocator);
    codec.object->clockRate = clockRate;
    const bool selected = QelClientSenderSelectCodec(sender, &codec, kSenderPayloadType);
    QelMediaCodecDestruct(&codec);
    return selected;
  }
  QelClientSenderStatus EncodeVideo() {
    QelMediaFormat format;
    QelMediaFormatConstructCStr(&format, "I420");
    QelVideoFrame frame;
    EXPECT_NE(nullptr, QelVideoFrameConstruct(&frame, &format, 32, 16, nullptr, 0, nullptr, allocator));
    const QelClientSenderStatus status = QelClientSenderEncode(sender, &frame);
    QelVideoFrameDestruct(&frame);
    return status;
  }
  QelClientSenderStatus EncodeAudio(QelInt energy, bool speech) {
    QelMediaFormat format;
    QelMediaFormatConstruct(&format, QEL_AUDIOFORMAT_In16);
    std::vector<QelInt16> samples(160, 100);
    QelAudioFrame frame;
    EXPECT_NE(nullptr, QelAudioFrameConstruct(&frame, &format, samples.data(), 320, 160, 8000, 1, nullptr, allocator));
    QelAudioFrameSetEnergy(&frame, energy);
    QelAudioFrameSetSpeechDetected(&frame, speech);
    const QelClientSenderStatus status = QelClientSenderEncode(sender, &frame);
    QelAudioFrameDestruct(&frame);
    return status;
  }
  CountingAllocator allocator;
  QelFakeCodecSettings videoSettings{0, 200, 0, 30};
  SenderTestSession session;
  std::unique_ptr<qel::test::SessionTestParts> parts;
  QelClientSender* sender = nullptr;
};

TEST(ClientSenderStatus, EveryCodeHasItsName) {
  const char* const names[] = {"OK",         "Not registered", "Not connected",       "Disabled",  "Paused",
                               "No encoder", "Encode failed",  "No connection found", "Not shared"};
  for (QelInt code = 0; code < 9; ++code) EXPECT_STREQ(names[code], QelClientSenderStatusGetName(code));
  EXPECT_STREQ("?", QelClientSenderStatusGetName(9));
  EXPECT_STREQ("?", QelClientSenderStatusGetName(-1));
}

TEST_F(SenderFixture, EncodingNeedsAnEnabledUnpausedSenderWithAnEncoder) {
  Make(QEL_SOURCETYPE_InteractiveVideo);
  EXPECT_EQ(QEL_CLIENTSENDERSTATUS_Disabled, EncodeVideo());
  QelClientSenderSetEnabled(sender, true);
  EXPECT_EQ(QEL_CLIENTSENDERSTATUS_NoEncoder, EncodeVideo());
  ASSERT_TRUE(Select(QEL_MEDIATYPE_Video, "FAKEV", 90000));
  QelClientSenderSetPaused(sender, true);
  EXPECT_EQ(QEL_CLIENTSENDERSTATUS_Paused, EncodeVideo());
  QelClientSenderSetPaused(sender, false);
  EXPECT_TRUE(session.sent.empty());
  EXPECT_EQ(QEL_CLIENTSENDERSTATUS_OK, EncodeVideo());
  EXPECT_EQ(QEL_CLIENTSENDERSTATUS_OK, EncodeVideo());
  // 768 bytes of I420 in packets of 184: five a frame, consecutive, one timestamp a frame.
  ASSERT_EQ(10u, session.sent.size());
  for (std::size_t i = 0; i < session.sent.size(); ++i) {
    EXPECT_EQ(kSenderPrimary, session.sent[i].ssrc);
    EXPECT_EQ(kSenderPayloadType, session.sent[i].payloadType);
    EXPECT_EQ(static_cast<QelUint16>(session.sent[0].sequence + i), session.sent[i].sequence);
    EXPECT_EQ(i % 5 == 4, session.sent[i].marker);
  }
  EXPECT_EQ(session.sent[0].timestamp + 3000, session.sent[5].timestamp);
  QelClientSenderStatistics statistics;
  QelClientSenderGetStatistics(sender, &statistics);
  EXPECT_EQ(10u, statistics.packetsSent);
  EXPECT_EQ(10u, statistics.packetsCached);
  EXPECT_EQ(32u, statistics.frameWidth);
  EXPECT_EQ(16u, statistics.frameHeight);
  EXPECT_TRUE(QelClientSenderIsSending(sender));
}

TEST_F(SenderFixture, SelectingTheCodecInUseMakesNoEncoder) {
  Make(QEL_SOURCETYPE_InteractiveVideo);
  EXPECT_FALSE(Select(QEL_MEDIATYPE_Video, "H264", 90000));  // nothing registered under it
  ASSERT_TRUE(Select(QEL_MEDIATYPE_Video, "FAKEV", 90000));
  QelCodecPlugInInstance* first = QelClientSenderAcquireEncoder(sender);
  EXPECT_TRUE(Select(QEL_MEDIATYPE_Video, "fakev", 90000));
  QelCodecPlugInInstance* second = QelClientSenderAcquireEncoder(sender);
  EXPECT_EQ(first, second);
  EXPECT_EQ((std::vector<std::string>{"codec"}), session.events);
  QelClientSenderReleaseEncoder(first);
  QelClientSenderReleaseEncoder(second);
  // Another clock rate is another codec: the old encoder goes first.
  ASSERT_TRUE(Select(QEL_MEDIATYPE_Video, "FAKEV", 45000));
  EXPECT_EQ((std::vector<std::string>{"codec", "codec", "codec"}), session.events);
  EXPECT_EQ(45000u, QelClientSenderGetClockRate(sender));
}

TEST_F(SenderFixture, AnAudioPacketCarriesItsLevelAndSpeech) {
  session.energyId = 3;
  Make(QEL_SOURCETYPE_InteractiveAudio);
  QelClientSenderSetEnabled(sender, true);
  ASSERT_TRUE(Select(QEL_MEDIATYPE_Audio, "FAKEA", 8000));
  ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, EncodeAudio(-30, true));
  ASSERT_EQ(1u, session.sent.size());
  // One element: id 3, one data byte; speech in bit 7, 30 dB below full scale.
  ASSERT_GE(session.sent[0].extension.size(), 2u);
  EXPECT_EQ(0x30, session.sent[0].extension[0]);
  EXPECT_EQ(0x9E, session.sent[0].extension[1]);
}

TEST_F(SenderFixture, ANackIsAnsweredOncePerRoundTrip) {
  Make(QEL_SOURCETYPE_InteractiveVideo);
  QelClientSenderSetEnabled(sender, true);
  ASSERT_TRUE(Select(QEL_MEDIATYPE_Video, "FAKEV", 90000));
  ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, EncodeVideo());
  const SenderSent original = session.sent[2];
  QelClientSenderProcessNack(sender, original.sequence);
  QelClientSenderProcessNack(sender, original.sequence);  // within 50 ms: the first answer is on its way
  ASSERT_EQ(6u, session.sent.size());
  const SenderSent& resent = session.sent[5];
  EXPECT_TRUE(resent.retransmission);
  EXPECT_EQ(original.sequence, resent.sequence);
  EXPECT_EQ(original.ssrc, resent.ssrc);
  EXPECT_EQ(original.payload, resent.payload);
  QelClientSenderStatistics statistics;
  QelClientSenderGetStatistics(sender, &statistics);
  EXPECT_EQ(2u, statistics.nacksReceived);
  EXPECT_EQ(1u, statistics.packetsNacked);
  EXPECT_EQ(1u, statistics.packetsRetransmitted);
}

TEST_F(SenderFixture, WithRtxTheRetransmissionTravelsOnTheSecondarySsrc) {
  session.hasRtx = true;
  Make(QEL_SOURCETYPE_InteractiveVideo);
  QelClientSenderSetEnabled(sender, true);
  ASSERT_TRUE(Select(QEL_MEDIATYPE_Video, "FAKEV", 90000));
  ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, EncodeVideo());
  const SenderSent original = session.sent[4];
  QelClientSenderProcessNack(sender, original.sequence);
  ASSERT_EQ(6u, session.sent.size());
  const SenderSent& rtx = session.sent[5];
  EXPECT_EQ(kSenderSecondary, rtx.ssrc);
  EXPECT_EQ(kSenderRtxPayloadType, rtx.payloadType);
  EXPECT_EQ(original.timestamp, rtx.timestamp);
  EXPECT_EQ(original.marker, rtx.marker);
  ASSERT_EQ(original.payload.size() + 2, rtx.payload.size());
  EXPECT_EQ(original.sequence >> 8, rtx.payload[0]);
  EXPECT_EQ(original.sequence & 0xFF, rtx.payload[1]);
  EXPECT_TRUE(std::equal(original.payload.begin(), original.payload.end(), rtx.payload.begin() + 2));
}

TEST_F(SenderFixture, ANackForAnUntrackedPacketAsksForAnIntraFrame) {
  Make(QEL_SOURCETYPE_InteractiveVideo);
  QelClientSenderSetEnabled(sender, true);
  ASSERT_TRUE(Select(QEL_MEDIATYPE_Video, "FAKEV", 90000));
  ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, EncodeVideo());  // the first frame is a key frame
  ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, EncodeVideo());
  EXPECT_FALSE(session.sent[5].intra);
  QelClientSenderProcessNack(sender, static_cast<QelUint16>(session.sent.back().sequence + 100));
  ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, EncodeVideo());
  EXPECT_TRUE(session.sent[10].intra);
}

TEST_F(SenderFixture, ARepeatedFirWithinTwoRoundTripsIsIgnored) {
  Make(QEL_SOURCETYPE_InteractiveVideo);
  QelClientSenderSetEnabled(sender, true);
  ASSERT_TRUE(Select(QEL_MEDIATYPE_Video, "FAKEV", 90000));
  const struct {
    QelUint8 sequence;
    QelUint honoured;
  } steps[] = {{7, 1}, {7, 1}, {8, 2}};
  for (const auto& step : steps) {
    QelClientSenderProcessFir(sender, step.sequence);
    QelClientSenderStatistics statistics;
    QelClientSenderGetStatistics(sender, &statistics);
    EXPECT_EQ(step.honoured, statistics.firsHonoured) << int(step.sequence);
  }
  QelClientSenderSetEnabled(sender, false);
  QelClientSenderProcessFir(sender, 9);
  QelClientSenderStatistics statistics;
  QelClientSenderGetStatistics(sender, &statistics);
  EXPECT_EQ(2u, statistics.firsHonoured);
}

TEST_F(SenderFixture, ReceiverReportsKeepTheSignedLossAndTheRoundTrip) {
  Make(QEL_SOURCETYPE_InteractiveVideo);
  const struct {
    QelUint cumulative;
    QelInt expected;
  } cases[] = {{0xFFFFFF, -1}, {0x7FFFFF, 0x7FFFFF}, {0x800000, -0x800000}, {0x1000005, 5}};
  for (const auto& c : cases) {
    const QelRtcpReportBlock report = {kSenderPrimary, 64, c.cumulative, 0, 0, 0, 0};
    QelClientSenderProcessReceiverReport(sender, 0, &report);
    QelClientSenderStatistics statistics;
    QelClientSenderGetStatistics(sender, &statistics);
    EXPECT_EQ(c.expected, statistics.cumulativeLost);
    EXPECT_EQ(64u, statistics.fractionLost);
    EXPECT_NE(QEL_TIME_INFINITE, statistics.roundTripTime);
  }
}

TEST_F(SenderFixture, TheFirstSendReservesTheNominalRateWhenNothingElseIsKnown) {
  Make(QEL_SOURCETYPE_InteractiveVideo);
  QelClientSenderSetEnabled(sender, true);
  ASSERT_TRUE(Select(QEL_MEDIATYPE_Video, "FAKEV", 90000));
  ASSERT_EQ(QEL_ABA_RATE_NOT_SET, parts->aba.senderRate);
  ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, EncodeVideo());
  EXPECT_EQ(500000u, parts->aba.senderRate);
}

TEST_F(SenderFixture, ProtectedPacketsAreFollowedByTheirFecOnTheSecondarySsrc) {
  session.hasFec = true;
  Make(QEL_SOURCETYPE_InteractiveVideo);
  QelClientSenderSetEnabled(sender, true);
  QelClientSenderSetFecEnabled(sender, true);
  ASSERT_TRUE(Select(QEL_MEDIATYPE_Video, "FAKEV", 90000));
  ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, EncodeVideo());
  std::vector<SenderSent> media;
  std::vector<SenderSent> fec;
  for (const SenderSent& sent : session.sent) (sent.ssrc == kSenderPrimary ? media : fec).push_back(sent);
  EXPECT_EQ(5u, media.size());
  ASSERT_FALSE(fec.empty());
  for (const SenderSent& packet : fec) EXPECT_EQ(kSenderFecPayloadType, packet.payloadType);
  // The group closes with the frame: its FEC packet comes right after the frame's last packet.
  EXPECT_EQ(kSenderSecondary, session.sent.back().ssrc);
  EXPECT_TRUE(session.sent[session.sent.size() - 2].marker);
}

TEST_F(SenderFixture, ANackForAPacketOlderThanTheCacheTimeAsksForAnIntraFrame) {
  Make(QEL_SOURCETYPE_InteractiveVideo);
  QelClientSenderSetEnabled(sender, true);
  ASSERT_TRUE(Select(QEL_MEDIATYPE_Video, "FAKEV", 90000));
  ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, EncodeVideo());
  ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, EncodeVideo());
  const QelUint16 old = session.sent[6].sequence;
  QelRtpPacketCacheGetEntry(&sender->retransmissionCache, old)->addedTime -= 6000000000;
  QelClientSenderProcessNack(sender, old);
  ASSERT_EQ(10u, session.sent.size());  // no retransmission
  ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, EncodeVideo());
  EXPECT_TRUE(session.sent[10].intra);
}

TEST_F(SenderFixture, TheReservationKeepsTheLargerOfEstimateAndDemand) {
  const struct {
    QelUint estimate;
    QelUint others;
    QelUint expected;
  } cases[] = {{QEL_ABA_RATE_NOT_SET, 0, 500000},
               {QEL_ABA_RATE_NOT_SET, 64000, QEL_ABA_RATE_NOT_SET},
               {300000, 64000, 564000},
               {900000, 64000, 900000}};
  for (const auto& c : cases) {
    session.othersNominal = c.others;
    Make(QEL_SOURCETYPE_InteractiveVideo);
    QelClientSenderSetEnabled(sender, true);
    ASSERT_TRUE(Select(QEL_MEDIATYPE_Video, "FAKEV", 90000));
    parts->aba.senderRate = c.estimate;
    ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, EncodeVideo());
    EXPECT_EQ(c.expected, parts->aba.senderRate) << c.estimate << " " << c.others;
    QelClientSenderRelease(sender);
    sender = nullptr;
  }
}

// Two threads select at once: both encoders are installed in turn, the later
// one stays, and every encoder made is announced and retired in pairs.
TEST_F(SenderFixture, ConcurrentSelectionsEndWithOneEncoder) {
  Make(QEL_SOURCETYPE_InteractiveVideo);
  for (int round = 0; round < 20; ++round) {
    std::thread a([&] { Select(QEL_MEDIATYPE_Video, "FAKEV", 90000 + 2 * round); });
    std::thread b([&] { Select(QEL_MEDIATYPE_Video, "FAKEV", 90001 + 2 * round); });
    a.join();
    b.join();
    const QelUint rate = QelClientSenderGetClockRate(sender);
    EXPECT_TRUE(rate == 90000u + 2 * round || rate == 90001u + 2 * round) << rate;
  }
  QelClientSenderStopEncoder(sender);
  EXPECT_EQ(0u, QelClientSenderGetClockRate(sender));
  EXPECT_EQ(0u, session.events.size() % 2);
}

TEST(ClientSenderRoundTrip, IsHeldBetweenFiftyMillisecondsAndOneSecond) {
  CountingAllocator allocator;
  QelAba aba;
  QelAbaConstruct(&aba, nullptr, "rtt", nullptr, allocator);
  const struct {
    QelUint microseconds;
    QelTime expected;
  } cases[] = {{10000, 50000000}, {200000, 200000000}, {3000000, 1000000000}};
  for (const auto& c : cases) {
    aba.rtt = c.microseconds;
    EXPECT_EQ(c.expected, QelClientSenderClampedRoundTripTime(&aba));
  }
  EXPECT_EQ(50000000, QelClientSenderClampedRoundTripTime(nullptr));
  QelAbaDestruct(&aba);
}

TEST_F(SenderFixture, TheLastReleaseTellsTheSessionAndRetiresTheEncoder) {
  Make(QEL_SOURCETYPE_InteractiveVideo);
  ASSERT_TRUE(Select(QEL_MEDIATYPE_Video, "FAKEV", 90000));
  QelClientSenderAcquire(sender);
  QelClientSenderRelease(sender);
  EXPECT_EQ(0, session.destroyed);
  QelClientSenderRelease(sender);
  sender = nullptr;
  EXPECT_EQ(1, session.destroyed);
  EXPECT_EQ((std::vector<std::string>{"codec", "codec"}), session.events);
}

}  // namespace
