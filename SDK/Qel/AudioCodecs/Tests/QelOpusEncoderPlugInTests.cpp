#include "AudioCodecs/QelAudioCodecPlugIn.h"
#include "AudioCodecs/QelOpusDecoderPlugIn.h"
#include "AudioCodecs/QelOpusEncoderPlugIn.h"
#include "AudioCodecs/Tests/QelAudioCodecTestSupport.h"
#include "CodecPlugIn/Tests/QelTestPlugIns.h"
#include "Support/QelFakeCodecHost.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::QelFakeCodecHost;
using qel::test::TestAudioFrame;
using qel::test::TestCodec;

class OpusEncoderPlugInTest : public testing::Test {
 protected:
  void Make(QelUint channels = 2, QelUint rate = 48000) {
    codec_ = std::make_unique<TestCodec>(QEL_MEDIATYPE_Audio, "OPUS", rate, allocator_.get());
    codec_->get()->object->channels = channels;
    instance_ =
        QelOpusEncoderPlugInGetFunctions()->construct(nullptr, codec_->get(), host_.sender(), &context_, allocator_);
  }
  void TearDown() override {
    if (instance_ != nullptr) QelEncoderPlugInRelease(instance_);
    codec_.reset();
  }
  const QelEncoderPlugInFunctions* functions() const { return QelOpusEncoderPlugInGetFunctions(); }
  // `milliseconds` of tone (or silence) in 10 ms frames, as a capturer hands them.
  void Feed(QelUint milliseconds, QelUint channels = 1, bool silence = false) {
    for (QelUint done = 0; done < milliseconds; done += 10) {
      std::vector<float> samples = qel::test::ToneFloat(480, channels, 48000, 440.0, fed_);
      if (silence) samples.assign(samples.size(), 0.0f);
      fed_ += 480;
      TestAudioFrame frame = TestAudioFrame::Float(samples, 48000, channels, allocator_, fed_ * 1000000000 / 48000);
      EXPECT_TRUE(functions()->sendFrame(instance_, frame.get()));
    }
  }

  CountingAllocator allocator_;
  QelFakeCodecHost host_;
  std::unique_ptr<TestCodec> codec_;
  QelCodecPlugInInstance* instance_ = nullptr;
  int context_ = 0;
  QelUint fed_ = 0;
};

TEST_F(OpusEncoderPlugInTest, PacketsCarryThePreviousPacketsSizeAndTheFirstTheMarker) {
  Make();
  ASSERT_NE(nullptr, instance_);
  Feed(200);
  const std::vector<qel::test::FakeSentPacket>& sent = host_.sentPackets();
  ASSERT_EQ(5u, sent.size());  // 40 ms packets
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(i == 0 ? 0u : 1920u, sent[i].info.timestampIncrement);
    EXPECT_EQ(i == 0, sent[i].info.marker != 0);
    EXPECT_EQ(&context_, sent[i].opaque);
    EXPECT_EQ(QEL_ENCODED_FRAME_AUDIO_IMPORTANCE, sent[i].info.importance);
    EXPECT_EQ(0, sent[i].info.isIntra);
    EXPECT_GT(sent[i].payload.size(), 2u);
  }
}

TEST_F(OpusEncoderPlugInTest, NewPacketIntervalTakesEffectWithTheNextFrame) {
  Make();
  ASSERT_NE(nullptr, instance_);
  Feed(40);
  EXPECT_TRUE(functions()->setPacketInterval(instance_, 20));
  Feed(60);
  const std::vector<qel::test::FakeSentPacket>& sent = host_.sentPackets();
  ASSERT_EQ(4u, sent.size());
  EXPECT_EQ((std::vector<QelUint>{0, 1920, 960, 960}),
            (std::vector<QelUint>{sent[0].info.timestampIncrement, sent[1].info.timestampIncrement,
                                  sent[2].info.timestampIncrement, sent[3].info.timestampIncrement}));
  for (QelUint refused : {0u, 5u, 30u, 80u, 120u}) EXPECT_FALSE(functions()->setPacketInterval(instance_, refused));
}

// Withheld packets of silence move nothing: the next packet sent carries the
// size of the last one sent, and the marker of a new talk spurt.
TEST_F(OpusEncoderPlugInTest, DiscontinuousTransmissionWithholdsSilence) {
  Make(1);
  ASSERT_NE(nullptr, instance_);
  EXPECT_TRUE(functions()->setPacketInterval(instance_, 20));
  Feed(200);
  const std::size_t talking = host_.sentPackets().size();
  Feed(1000, 1, true);
  const std::size_t afterSilence = host_.sentPackets().size();
  EXPECT_LT(afterSilence - talking, 50u / 2);  // most of the 50 silent packets withheld
  Feed(200);
  const std::vector<qel::test::FakeSentPacket>& sent = host_.sentPackets();
  ASSERT_GT(sent.size(), afterSilence);
  EXPECT_TRUE(sent[afterSilence].info.marker);
  EXPECT_EQ(960u, sent[afterSilence].info.timestampIncrement);
  for (std::size_t i = afterSilence + 1; i < sent.size(); ++i) EXPECT_FALSE(sent[i].info.marker);
}

TEST_F(OpusEncoderPlugInTest, FollowsTheInputToStereoAndRefusesMoreChannels) {
  Make();
  ASSERT_NE(nullptr, instance_);
  Feed(40, 1);
  Feed(80, 2);
  const std::vector<qel::test::FakeSentPacket>& sent = host_.sentPackets();
  ASSERT_EQ(3u, sent.size());
  EXPECT_EQ(0, sent[0].payload[0] & 0x04);  // the stereo flag of the table-of-contents byte
  EXPECT_NE(0, sent[2].payload[0] & 0x04);
  // Six channels end the encoder for good.
  const std::vector<float> six(480 * 6, 0.1f);
  TestAudioFrame frame = TestAudioFrame::Float(six, 48000, 6, allocator_);
  EXPECT_FALSE(functions()->sendFrame(instance_, frame.get()));
  const std::vector<float> stereo(960, 0.1f);
  TestAudioFrame again = TestAudioFrame::Float(stereo, 48000, 2, allocator_);
  EXPECT_FALSE(functions()->sendFrame(instance_, again.get()));
}

// 20 ms of stereo hold as many samples as the 40 ms of mono before them: the
// packet is reshaped all the same.
TEST_F(OpusEncoderPlugInTest, StereoOfTheSameSampleCountIsReshaped) {
  Make();
  ASSERT_NE(nullptr, instance_);
  EXPECT_TRUE(functions()->setPacketInterval(instance_, 20));
  Feed(20, 1);
  Feed(40, 2);
  const std::vector<qel::test::FakeSentPacket>& sent = host_.sentPackets();
  ASSERT_EQ(3u, sent.size());
  EXPECT_NE(0, sent[2].payload[0] & 0x04);
}

// A choice made through slot 28 or 29 outlives the state rebuilt for stereo.
TEST_F(OpusEncoderPlugInTest, DiscontinuousTransmissionChoiceSurvivesAChannelChange) {
  Make();
  ASSERT_NE(nullptr, instance_);
  EXPECT_TRUE(functions()->setPacketInterval(instance_, 20));
  EXPECT_TRUE(functions()->setDiscontinuousTransmission(instance_, false));
  Feed(20, 1);
  Feed(1000, 2, true);
  EXPECT_EQ(51u, host_.sentPackets().size());
}

TEST_F(OpusEncoderPlugInTest, RefusesFramesItCannotTake) {
  Make();
  ASSERT_NE(nullptr, instance_);
  const std::vector<std::uint8_t> bytes(960, 0);
  QelAudioFrame empty;
  ASSERT_NE(nullptr, QelAudioFrameConstructDefault(&empty, allocator_));  // format "NULL"
  EXPECT_FALSE(functions()->sendFrame(instance_, &empty));
  QelAudioFrameDestruct(&empty);
  QelMediaFormat format;
  QelMediaFormatConstructCStr(&format, "I420");
  QelSharedPtr_QelMediaFrame video;
  ASSERT_NE(nullptr, QelMediaFrameCreate(&video, bytes.data(), 16, &format, QEL_MEDIATYPE_Video, nullptr, allocator_));
  QelMediaFormatDestruct(&format);
  EXPECT_FALSE(functions()->sendFrame(instance_, &video));
  QelSharedPtr_QelMediaFrameDestruct(&video);
  EXPECT_TRUE(host_.sentPackets().empty());
}

TEST_F(OpusEncoderPlugInTest, RefusesCodecsItCannotEncode) {
  struct Shape {
    QelUint channels, rate;
    bool accepted;
  };
  for (const Shape& shape : {Shape{2, 48000, true}, Shape{1, 16000, true}, Shape{1, 8000, true}, Shape{3, 48000, false},
                             Shape{1, 44100, false}, Shape{1, 32000, false}}) {
    SCOPED_TRACE(testing::Message() << shape.channels << " " << shape.rate);
    Make(shape.channels, shape.rate);
    EXPECT_EQ(shape.accepted, instance_ != nullptr);
    if (instance_ != nullptr) QelEncoderPlugInRelease(instance_);
    instance_ = nullptr;
  }
}

TEST_F(OpusEncoderPlugInTest, ConstructionFailuresLeaveNothing) {
  Make();
  for (std::size_t refuse = 1; refuse < 40; ++refuse) {
    qel::test::RefusingAllocator refusing(refuse);
    QelCodecPlugInInstance* instance =
        QelOpusEncoderPlugInGetFunctions()->construct(nullptr, codec_->get(), host_.sender(), nullptr, refusing);
    if (instance != nullptr) QelEncoderPlugInRelease(instance);
  }
}

// The rates include the header estimate: 15000 bps before the first packet,
// then packets per second x 488 bits.
TEST_F(OpusEncoderPlugInTest, RatesIncludeTheHeaderOverhead) {
  Make();
  ASSERT_NE(nullptr, instance_);
  EXPECT_EQ(15000u + 24000u, functions()->getNominalBitRate(instance_));
  EXPECT_EQ(15000u + 24000u, functions()->getPreferredBitRate(instance_));
  QelUint minimum = 0, maximum = 0;
  functions()->getBitRateRange(instance_, &minimum, &maximum);
  EXPECT_EQ(15000u + 6000u, minimum);
  EXPECT_EQ(15000u + 512000u, maximum);

  EXPECT_TRUE(functions()->setPacketInterval(instance_, 20));
  Feed(20);
  EXPECT_EQ(24400u + 24000u, functions()->getPreferredBitRate(instance_));
  functions()->setTargetBitRate(instance_, 64000);
  Feed(20);
  EXPECT_EQ(64000u, functions()->getNominalBitRate(instance_));  // 39600 for Opus itself
  // Refused: below the overhead, a net rate of 400, a net rate above 512000; 0 is ignored.
  for (QelUint refused : {0u, 20000u, 24800u, 24400u + 512001u}) {
    functions()->setTargetBitRate(instance_, refused);
    Feed(20);
    EXPECT_EQ(64000u, functions()->getNominalBitRate(instance_)) << refused;
  }
  functions()->setTargetBitRate(instance_, 24400 + 500);
  Feed(20);
  EXPECT_EQ(24400u + 500u, functions()->getNominalBitRate(instance_));
  functions()->getBitRateRange(instance_, &minimum, &maximum);
  EXPECT_EQ(24400u + 6000u, minimum);
}

TEST_F(OpusEncoderPlugInTest, SignalTypeProperty) {
  Make();
  ASSERT_NE(nullptr, instance_);
  struct Row {
    bool set;
    bool asString;
    const char* value;
    bool accepted;
  };
  for (const Row& row : {Row{false, true, "", false}, Row{true, true, "voice", true}, Row{true, true, "other", true},
                         Row{true, true, "Voice", false}, Row{true, false, "", false}}) {
    SCOPED_TRACE(row.value);
    QelProperties properties;
    QelPropertiesConstruct(&properties, allocator_);
    if (row.set && row.asString) QelPropertiesSetStringCStr(&properties, "audio-signalType", row.value, true);
    if (row.set && !row.asString) QelPropertiesSetInt(&properties, "audio-signalType", 1, true);
    EXPECT_EQ(row.accepted, static_cast<bool>(functions()->setProperties(instance_, &properties)));
    QelPropertiesDestruct(&properties);
  }
  EXPECT_TRUE(functions()->setDiscontinuousTransmission(instance_, false));
  EXPECT_TRUE(functions()->setDiscontinuousTransmission(instance_, true));
}

TEST_F(OpusEncoderPlugInTest, OurDecoderGivesBackTheTone) {
  Make(1);
  ASSERT_NE(nullptr, instance_);
  Feed(1000);
  TestCodec codec(QEL_MEDIATYPE_Audio, "OPUS", 48000, allocator_.get());
  QelFakeCodecHost receiver;
  QelCodecPlugInInstance* decoder =
      QelOpusDecoderPlugInGetFunctions()->construct(nullptr, codec.get(), receiver.receiver(), nullptr, allocator_);
  ASSERT_NE(nullptr, decoder);
  QelUint timestamp = 0;
  QelUint16 sequenceNumber = 0;
  for (const qel::test::FakeSentPacket& packet : host_.sentPackets()) {
    timestamp += packet.info.timestampIncrement;
    EXPECT_TRUE(
        qel::test::ReceivePacket(decoder, sequenceNumber++, timestamp, packet.info.marker, packet.payload, allocator_));
  }
  std::vector<float> decoded;
  for (const QelSharedPtr_QelMediaFrame& frame : receiver.deliveredFrames()) {
    const std::vector<float> samples = qel::test::FrameFloats(&frame);
    decoded.insert(decoded.end(), samples.begin(), samples.end());
  }
  QelDecoderPlugInRelease(decoder);
  const std::vector<float> tone = qel::test::ToneFloat(48000, 1, 48000);
  // A steady tone may pass for background noise and have a packet withheld.
  EXPECT_GE(host_.sentPackets().size(), 20u);
  EXPECT_EQ(host_.sentPackets().size() * 1920, decoded.size());
  // libopus delays voice-mode audio by 6.5 ms (312 samples at 48 kHz).
  EXPECT_GT(qel::test::BestCorrelation(tone, decoded, 480), 0.9);
}

// The rate allocation calls slots 7 and 9 to 11 on its own thread while the
// encoding thread runs slot 2: the instance's lock keeps libopus's state
// whole (the thread-sanitizing build checks it).
TEST_F(OpusEncoderPlugInTest, RateSlotsFromAnotherThreadWhileEncoding) {
  Make(1);
  ASSERT_NE(nullptr, instance_);
  EXPECT_TRUE(functions()->setPacketInterval(instance_, 20));
  EXPECT_TRUE(functions()->setDiscontinuousTransmission(instance_, false));
  std::atomic<bool> done{false};
  std::thread allocation([&] {
    QelUint target = 30000;
    while (!done.load()) {
      functions()->setTargetBitRate(instance_, target);
      target = target == 30000 ? 90000 : 30000;
      QelUint minimum = 0, maximum = 0;
      functions()->getBitRateRange(instance_, &minimum, &maximum);
      EXPECT_GE(functions()->getNominalBitRate(instance_), 15000u);
      EXPECT_GE(functions()->getPreferredBitRate(instance_), 15000u);
    }
  });
  Feed(1000);
  done.store(true);
  allocation.join();
  EXPECT_EQ(50u, host_.sentPackets().size());
}

}  // namespace
