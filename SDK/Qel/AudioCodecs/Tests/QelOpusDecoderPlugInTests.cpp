#include "AudioCodecs/QelOpusDecoderPlugIn.h"
#include "AudioCodecs/Tests/QelAudioCodecTestSupport.h"
#include "CodecPlugIn/Tests/QelTestPlugIns.h"
#include "Support/QelFakeCodecHost.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>
#include <opus.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::QelFakeCodecHost;
using qel::test::ReceivePacket;
using qel::test::TestCodec;

using Packet = std::vector<std::uint8_t>;

// Packets of a tone from libopus itself, with in-band correction data, as a
// peer sends them.
std::vector<Packet> OpusDecoderTestPackets(int count, QelUint channels, int frameSamples = 960) {
  int error = 0;
  OpusEncoder* encoder = opus_encoder_create(48000, static_cast<int>(channels), OPUS_APPLICATION_VOIP, &error);
  opus_encoder_ctl(encoder, OPUS_SET_INBAND_FEC(1));
  opus_encoder_ctl(encoder, OPUS_SET_PACKET_LOSS_PERC(20));
  std::vector<Packet> packets;
  for (int i = 0; i < count; ++i) {
    const std::vector<float> tone = qel::test::ToneFloat(static_cast<QelUint>(frameSamples), channels, 48000, 440.0,
                                                         static_cast<QelUint>(i * frameSamples));
    Packet packet(4000);
    const int bytes = opus_encode_float(encoder, tone.data(), frameSamples, packet.data(), 4000);
    EXPECT_GT(bytes, 2);
    packet.resize(static_cast<std::size_t>(bytes));
    packets.push_back(packet);
  }
  opus_encoder_destroy(encoder);
  return packets;
}

class OpusDecoderPlugInTest : public testing::Test {
 protected:
  static constexpr QelUint kBase = 100000;
  static constexpr QelTime kWallClock = 1000000000000;

  void Make(QelUint channels = 1, QelUint rate = 48000, bool withOwner = true) {
    codec_ = std::make_unique<TestCodec>(QEL_MEDIATYPE_Audio, "OPUS", rate, allocator_.get());
    codec_->get()->object->channels = channels;
    host_->SetName("alice");
    host_->SetSenderReport(kWallClock, kBase, 48000);
    instance_ = QelOpusDecoderPlugInGetFunctions()->construct(
        nullptr, codec_->get(), withOwner ? host_->receiver() : nullptr, this, allocator_);
  }
  void TearDown() override {
    if (instance_ != nullptr) QelDecoderPlugInRelease(instance_);
    codec_.reset();
  }
  QelBool Receive(QelUint16 sequenceNumber, QelUint timestamp, bool marker, const Packet& bytes) {
    return ReceivePacket(instance_, sequenceNumber, timestamp, marker, bytes, allocator_);
  }
  // The RTP timestamp each delivered frame was stamped with, from its wall-clock time.
  std::vector<QelUint> DeliveredTimestamps() const {
    std::vector<QelUint> timestamps;
    for (const QelSharedPtr_QelMediaFrame& frame : host_->deliveredFrames())
      timestamps.push_back(
          static_cast<QelUint>(kBase + (QelMediaFrameGetTimestamp(&frame) - kWallClock) * 48000 / 1000000000));
    return timestamps;
  }

  CountingAllocator allocator_;
  std::unique_ptr<QelFakeCodecHost> host_ = std::make_unique<QelFakeCodecHost>();
  std::unique_ptr<TestCodec> codec_;
  QelCodecPlugInInstance* instance_ = nullptr;
};

// One received packet of the worked examples: which encoded packet, under
// which sequence number and timestamp (in 960-tick steps from the base) and
// with which marker.
struct OpusArrival {
  int packet;
  QelUint16 sequenceNumber;
  QelUint step;
  bool marker;
  bool accepted;
};

struct OpusScenario {
  const char* name;
  std::vector<OpusArrival> arrivals;
  std::vector<QelUint> deliveredSteps;  // timestamps of the delivered frames, in steps
  std::vector<bool> discontinuous;
  std::uint64_t lost;
  std::uint64_t concealed;
};

std::vector<QelUint> OpusSteps(QelUint first, QelUint last) {
  std::vector<QelUint> steps;
  for (QelUint step = first; step <= last; ++step) steps.push_back(step);
  return steps;
}

TEST_F(OpusDecoderPlugInTest, WorkedExamplesOfLossReorderingDuplicatesAndCorrection) {
  const std::vector<Packet> packets = OpusDecoderTestPackets(45, 1);
  std::vector<QelUint> forty = {0};
  for (QelUint step : OpusSteps(16, 41)) forty.push_back(step);
  const std::vector<OpusScenario> scenarios = {
      {"in order",
       {{0, 10, 0, false, true}, {1, 11, 1, false, true}, {2, 12, 2, false, true}},
       {0, 1, 2},
       {false, false, false},
       0,
       0},
      // Two concealed, then the received packet's correction data for the third.
      {"three lost",
       {{0, 10, 0, false, true}, {4, 14, 4, false, true}},
       {0, 1, 2, 3, 4},
       {false, false, false, false, false},
       3,
       3},
      {"reordered",
       {{0, 10, 0, false, true}, {2, 12, 2, false, true}, {1, 11, 1, false, false}, {3, 13, 3, false, true}},
       {0, 1, 2, 3},
       {false, false, false, false},
       1,
       1},
      {"duplicate",
       {{0, 10, 0, false, true}, {1, 11, 1, false, true}, {1, 11, 1, false, false}, {2, 12, 2, false, true}},
       {0, 1, 2},
       {false, false, false},
       0,
       0},
      {"one hundred behind", {{0, 10, 0, false, true}, {1, 65446, 1, false, false}}, {0}, {false}, 0, 0},
      {"marker after a gap",
       {{0, 10, 0, false, true}, {3, 13, 3, true, true}, {4, 14, 4, false, true}},
       {0, 3, 4},
       {false, true, false},
       0,
       0},
      {"timestamp ahead of the sequence",
       {{0, 10, 0, false, true}, {6, 11, 6, false, true}},
       {0, 6},
       {false, true},
       0,
       0},
      // Half a second at most: 25 of the 40 missing packets.
      {"forty lost", {{0, 10, 0, false, true}, {41, 51, 41, false, true}}, forty, std::vector<bool>(27, false), 40, 25},
      {"sequence wrap",
       {{0, 65534, 0, false, true}, {1, 65535, 1, false, true}, {2, 0, 2, false, true}},
       {0, 1, 2},
       {false, false, false},
       0,
       0},
  };
  for (const OpusScenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    Make();
    ASSERT_NE(nullptr, instance_);
    for (const OpusArrival& arrival : scenario.arrivals)
      EXPECT_EQ(arrival.accepted, static_cast<bool>(Receive(arrival.sequenceNumber, kBase + arrival.step * 960,
                                                            arrival.marker, packets[arrival.packet])));
    std::vector<QelUint> expected;
    for (QelUint step : scenario.deliveredSteps) expected.push_back(kBase + step * 960);
    EXPECT_EQ(expected, DeliveredTimestamps());
    std::vector<bool> discontinuous;
    for (const QelSharedPtr_QelMediaFrame& frame : host_->deliveredFrames())
      discontinuous.push_back(qel::test::FrameDiscontinuous(&frame));
    EXPECT_EQ(scenario.discontinuous, discontinuous);
    EXPECT_EQ(scenario.lost, host_->lostPackets());
    EXPECT_EQ(scenario.concealed, host_->concealedFrames());
    QelDecoderPlugInRelease(instance_);
    instance_ = nullptr;
    host_ = std::make_unique<QelFakeCodecHost>();
  }
}

TEST_F(OpusDecoderPlugInTest, TimestampsAcrossTheWrapAreNoJump) {
  const std::vector<Packet> packets = OpusDecoderTestPackets(3, 1);
  Make();
  const QelUint first = 0xFFFFFFFFu - 960;  // the second packet wraps to 0xFFFFFFFF + 1 - 1
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(Receive(static_cast<QelUint16>(i), first + static_cast<QelUint>(i) * 960, false, packets[i]));
  ASSERT_EQ(3u, host_->deliveredFrames().size());
  for (const QelSharedPtr_QelMediaFrame& frame : host_->deliveredFrames())
    EXPECT_FALSE(qel::test::FrameDiscontinuous(&frame));
}

TEST_F(OpusDecoderPlugInTest, DecodesTheToneItWasGiven) {
  const std::vector<Packet> packets = OpusDecoderTestPackets(10, 2);
  Make(2);
  for (int i = 0; i < 10; ++i)
    EXPECT_TRUE(Receive(static_cast<QelUint16>(i), kBase + static_cast<QelUint>(i) * 960, false, packets[i]));
  ASSERT_EQ(10u, host_->deliveredFrames().size());
  const QelSharedPtr_QelMediaFrame& last = host_->deliveredFrames().back();
  // The first 20 ms stereo packet replaced the 10 ms factory.
  EXPECT_EQ(1920u, QelAudioFrameGetNumberOfSamples(&last));
  EXPECT_EQ(2u, QelAudioFrameGetNumberOfChannels(&last));
  EXPECT_EQ(48000u, QelAudioFrameGetSampleRate(&last));
  EXPECT_NEAR(0.25 / std::sqrt(2.0), qel::test::Rms(qel::test::FrameFloats(&last)), 0.05);
  QelString mimeType;
  QelStringConstructDefault(&mimeType, allocator_);
  EXPECT_TRUE(QelMediaFrameGetCodecMimeType(&last, &mimeType));
  EXPECT_STREQ("OPUS", QelStringCStr(&mimeType));
  QelStringDestruct(&mimeType);
  EXPECT_EQ(9 * 960 * QelTime{1000000000} / 48000, QelMediaFrameGetElapsedTime(&last));
}

TEST_F(OpusDecoderPlugInTest, PacketsOfEveryLegalDurationUpTo120Milliseconds) {
  for (int samples : {120, 240, 480, 960, 1920, 2880, 5760}) {
    SCOPED_TRACE(samples);
    const std::vector<Packet> packets = OpusDecoderTestPackets(2, 1, samples);
    Make();
    EXPECT_TRUE(Receive(1, kBase, false, packets[0]));
    EXPECT_TRUE(Receive(2, kBase + static_cast<QelUint>(samples), false, packets[1]));
    ASSERT_EQ(2u, host_->deliveredFrames().size());
    EXPECT_EQ(static_cast<QelUint>(samples), QelAudioFrameGetNumberOfSamples(&host_->deliveredFrames()[1]));
    EXPECT_FALSE(qel::test::FrameDiscontinuous(&host_->deliveredFrames()[1]));
    QelDecoderPlugInRelease(instance_);
    instance_ = nullptr;
    host_ = std::make_unique<QelFakeCodecHost>();
  }
}

// A packet libopus cannot count must not become a size or a divisor: it is
// refused, and the next good packet decodes as usual.
TEST_F(OpusDecoderPlugInTest, RefusesPacketsOfNoValidDuration) {
  const std::vector<Packet> packets = OpusDecoderTestPackets(2, 1);
  const std::vector<Packet> bad = {
      {},            // empty
      {0x03},        // code 3 without its frame count byte
      {0x03, 0x00},  // code 3 with no frames
      {0xFB, 0x3F},  // 63 frames of 20 ms: 1260 ms
  };
  for (const Packet& packet : bad) {
    Make();
    EXPECT_TRUE(Receive(1, kBase, false, packets[0]));
    EXPECT_FALSE(Receive(2, kBase + 960, false, packet));
    EXPECT_TRUE(Receive(3, kBase + 1920, false, packets[1]));
    EXPECT_EQ(2u, host_->deliveredFrames().size());
    QelDecoderPlugInRelease(instance_);
    instance_ = nullptr;
    host_ = std::make_unique<QelFakeCodecHost>();
  }
}

TEST_F(OpusDecoderPlugInTest, PacketWithoutBytesIsRefused) {
  Make();
  EXPECT_FALSE(ReceivePacket(instance_, 1, kBase, false, {}, allocator_, false));
  EXPECT_TRUE(host_->deliveredFrames().empty());
}

TEST_F(OpusDecoderPlugInTest, RefusesCodecsItCannotDecode) {
  struct Shape {
    QelUint channels, rate;
    bool accepted;
  };
  for (const Shape& shape : {Shape{1, 48000, true}, Shape{2, 16000, true}, Shape{1, 8000, true}, Shape{3, 48000, false},
                             Shape{0, 48000, false}, Shape{1, 44100, false}, Shape{2, 32000, false}}) {
    SCOPED_TRACE(testing::Message() << shape.channels << " " << shape.rate);
    Make(shape.channels, shape.rate);
    EXPECT_EQ(shape.accepted, instance_ != nullptr);
    if (instance_ != nullptr) QelDecoderPlugInRelease(instance_);
    instance_ = nullptr;
  }
}

TEST_F(OpusDecoderPlugInTest, ConstructionFailuresLeaveNothing) {
  for (std::size_t refuse = 1; refuse < 12; ++refuse) {
    qel::test::RefusingAllocator refusing(refuse);
    TestCodec codec(QEL_MEDIATYPE_Audio, "OPUS", 48000, allocator_.get());
    QelCodecPlugInInstance* instance =
        QelOpusDecoderPlugInGetFunctions()->construct(nullptr, codec.get(), host_->receiver(), nullptr, refusing);
    if (instance != nullptr) QelDecoderPlugInRelease(instance);
  }
}

// Without a receiver the decoder names itself and still delivers, to its override.
TEST_F(OpusDecoderPlugInTest, OverrideTakesTheFramesAndCountsStayOut) {
  const std::vector<Packet> packets = OpusDecoderTestPackets(4, 1);
  Make(1, 48000, false);
  ASSERT_NE(nullptr, instance_);
  static std::vector<QelTime> stamped;
  stamped.clear();
  instance_->overrideCallback.decoder = [](const QelSharedPtr_QelMediaFrame* frame, void*) -> QelBool {
    stamped.push_back(QelMediaFrameGetTimestamp(frame));
    return true;
  };
  EXPECT_TRUE(Receive(1, 0, false, packets[0]));
  EXPECT_TRUE(Receive(4, 2880, false, packets[3]));
  EXPECT_EQ(4u, stamped.size());
  for (QelTime time : stamped) EXPECT_NE(QEL_TIME_INFINITE, time);  // the monotonic clock, not a sender report
}

// Every slot of the 8-slot table as the host sees it.
TEST_F(OpusDecoderPlugInTest, SlotTable) {
  const QelDecoderPlugInFunctions* functions = QelOpusDecoderPlugInGetFunctions();
  EXPECT_NE(nullptr, functions->construct);
  EXPECT_NE(nullptr, functions->destruct);
  EXPECT_EQ(&QelOpusDecoderPlugInReceiveFrame, functions->receiveFrame);
  EXPECT_EQ(nullptr, functions->setSelected);
  EXPECT_EQ(nullptr, functions->getPixelRateFactor);
  EXPECT_EQ(nullptr, functions->getNackWindow);
  Make();
  ASSERT_NE(nullptr, instance_);
  EXPECT_EQ(1u, functions->getCapability(instance_));
  functions->reserved5(instance_);
}

}  // namespace
