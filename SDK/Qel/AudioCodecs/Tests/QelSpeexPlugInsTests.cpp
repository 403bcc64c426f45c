#include "AudioCodecs/QelSpeexDecoderPlugIn.h"
#include "AudioCodecs/QelSpeexEncoderPlugIn.h"
#include "AudioCodecs/Tests/QelAudioCodecTestSupport.h"
#include "CodecPlugIn/Tests/QelTestPlugIns.h"
#include "Support/QelFakeCodecHost.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::QelFakeCodecHost;
using qel::test::ReceivePacket;
using qel::test::TestAudioFrame;
using qel::test::TestCodec;
using Packet = std::vector<std::uint8_t>;

class SpeexPlugInsTest : public testing::Test {
 protected:
  void Make(QelUint rate) {
    codec_ = std::make_unique<TestCodec>(QEL_MEDIATYPE_Audio, "SPEEX", rate, allocator_.get());
    rate_ = rate;
    encoder_ =
        QelSpeexEncoderPlugInGetFunctions()->construct(nullptr, codec_->get(), host_.sender(), &context_, allocator_);
    ASSERT_NE(nullptr, encoder_);
  }
  ~SpeexPlugInsTest() override {
    if (encoder_ != nullptr) QelEncoderPlugInRelease(encoder_);
    codec_.reset();
  }
  const QelEncoderPlugInFunctions* functions() const { return QelSpeexEncoderPlugInGetFunctions(); }
  void Feed(QelUint milliseconds, bool silence = false) {
    const QelUint samples = rate_ / 100;
    for (QelUint done = 0; done < milliseconds; done += 10) {
      std::vector<std::int16_t> tone = qel::test::ToneIn16(samples, 1, rate_, 440.0, fed_);
      if (silence) tone.assign(tone.size(), 0);
      fed_ += samples;
      TestAudioFrame frame = TestAudioFrame::In16(tone, rate_, 1, allocator_);
      EXPECT_TRUE(functions()->sendFrame(encoder_, frame.get()));
    }
  }
  // Every sent packet through a decoder, at the timestamps the increments give.
  std::vector<QelUint> DecodeSent(QelFakeCodecHost* receiver) {
    QelCodecPlugInInstance* decoder = QelSpeexDecoderPlugInGetFunctions()->construct(
        nullptr, codec_->get(), receiver->receiver(), nullptr, allocator_);
    EXPECT_NE(nullptr, decoder);
    std::vector<QelUint> framesPerPacket;
    QelUint timestamp = 0;
    QelUint16 sequenceNumber = 0;
    for (const qel::test::FakeSentPacket& packet : host_.sentPackets()) {
      timestamp += packet.info.timestampIncrement;
      const std::size_t before = receiver->deliveredFrames().size();
      EXPECT_TRUE(ReceivePacket(decoder, sequenceNumber++, timestamp, false, packet.payload, allocator_));
      framesPerPacket.push_back(static_cast<QelUint>(receiver->deliveredFrames().size() - before));
    }
    QelDecoderPlugInRelease(decoder);
    return framesPerPacket;
  }

  CountingAllocator allocator_;
  QelFakeCodecHost host_;
  std::unique_ptr<TestCodec> codec_;
  QelCodecPlugInInstance* encoder_ = nullptr;
  QelUint rate_ = 0;
  QelUint fed_ = 0;
  int context_ = 0;
};

TEST_F(SpeexPlugInsTest, PacketsOfTwoFramesAtEveryRate) {
  for (QelUint rate : {8000u, 16000u, 32000u}) {
    SCOPED_TRACE(rate);
    host_.~QelFakeCodecHost();
    new (&host_) QelFakeCodecHost();
    if (encoder_ != nullptr) QelEncoderPlugInRelease(encoder_);
    Make(rate);
    Feed(120);
    const std::vector<qel::test::FakeSentPacket>& sent = host_.sentPackets();
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(0u, sent[0].info.timestampIncrement);
    EXPECT_EQ(rate * 40 / 1000, sent[1].info.timestampIncrement);
    EXPECT_EQ(&context_, sent[1].opaque);
    QelFakeCodecHost receiver;
    EXPECT_EQ((std::vector<QelUint>{2, 2, 2}), DecodeSent(&receiver));
    for (const QelSharedPtr_QelMediaFrame& frame : receiver.deliveredFrames()) {
      EXPECT_EQ(rate / 50, QelAudioFrameGetNumberOfSamples(&frame));
      EXPECT_FALSE(qel::test::FrameDiscontinuous(&frame));  // several frames a packet are no discontinuity
    }
  }
}

// Withheld packets of silence go out with the next packet sent; the decoded
// timeline has no hole.
TEST_F(SpeexPlugInsTest, WithheldFramesTravelWithTheNextPacketSent) {
  Make(16000);
  EXPECT_TRUE(functions()->setDiscontinuousTransmission(encoder_, true));
  Feed(400);
  Feed(2000, true);
  Feed(400);
  const std::vector<qel::test::FakeSentPacket>& sent = host_.sentPackets();
  EXPECT_LT(sent.size(), 60u);  // of 70 packets
  QelFakeCodecHost receiver;
  const std::vector<QelUint> frames = DecodeSent(&receiver);
  QelUint total = 0;
  QelUint largest = 0;
  for (QelUint count : frames) {
    total += count;
    largest = std::max(largest, count);
  }
  EXPECT_GT(largest, 2u);
  EXPECT_EQ(140u, total);
  for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i - 1] * 320, sent[i].info.timestampIncrement);
  for (const QelSharedPtr_QelMediaFrame& frame : receiver.deliveredFrames())
    EXPECT_FALSE(qel::test::FrameDiscontinuous(&frame));
}

// What Speex reports after each packet, plus 12200 bps of headers for 25
// More withheld frames than a packet holds: the stream is dropped rather than
// cut off mid-frame, and the increments still count every sample.
TEST_F(SpeexPlugInsTest, WithheldFramesBeyondOnePacketAreDropped) {
  Make(32000);
  EXPECT_TRUE(functions()->setDiscontinuousTransmission(encoder_, true));
  Feed(400);
  Feed(90000, true);
  Feed(400);
  QelUint total = 0;
  for (const qel::test::FakeSentPacket& packet : host_.sentPackets()) {
    EXPECT_LE(packet.payload.size(), 4000u);
    total += packet.info.timestampIncrement;
  }
  // Every packet but the last counted by its successor.
  EXPECT_EQ(fed_ - 1280, total);
}

// packets a second; "other" asks for more than "voice".
TEST_F(SpeexPlugInsTest, RatesFollowWhatSpeexReports) {
  Make(32000);
  EXPECT_EQ(0u, functions()->getNominalBitRate(encoder_));  // nothing to transmit yet
  Feed(80);
  const QelUint voice = functions()->getNominalBitRate(encoder_);
  EXPECT_GT(voice, 12200u);
  QelProperties properties;
  QelPropertiesConstruct(&properties, allocator_);
  QelPropertiesSetStringCStr(&properties, "audio-signalType", "other", true);
  EXPECT_TRUE(functions()->setProperties(encoder_, &properties));
  Feed(80);
  const QelUint other = functions()->getNominalBitRate(encoder_);
  EXPECT_GT(other, voice);
  EXPECT_EQ(other, functions()->getPreferredBitRate(encoder_));
  QelUint minimum = 0, maximum = 0;
  functions()->getBitRateRange(encoder_, &minimum, &maximum);
  EXPECT_EQ(other, minimum);
  EXPECT_EQ(other, maximum);
  QelPropertiesSetStringCStr(&properties, "audio-signalType", "Voice", true);
  EXPECT_FALSE(functions()->setProperties(encoder_, &properties));
  QelPropertiesDestruct(&properties);
  for (QelUint interval : {20u, 60u, 80u}) EXPECT_TRUE(functions()->setPacketInterval(encoder_, interval));
  for (QelUint interval : {0u, 10u, 30u, 100u}) EXPECT_FALSE(functions()->setPacketInterval(encoder_, interval));
}

TEST_F(SpeexPlugInsTest, NewPacketIntervalTakesEffectWithTheNextFrame) {
  Make(16000);
  Feed(40);
  EXPECT_TRUE(functions()->setPacketInterval(encoder_, 80));
  Feed(160);
  const std::vector<qel::test::FakeSentPacket>& sent = host_.sentPackets();
  ASSERT_EQ(3u, sent.size());
  EXPECT_EQ(640u, sent[1].info.timestampIncrement);
  EXPECT_EQ(1280u, sent[2].info.timestampIncrement);
}

TEST_F(SpeexPlugInsTest, RefusesCodecsItCannotCode) {
  struct Shape {
    QelUint channels, rate;
    bool accepted;
  };
  for (const Shape& shape : {Shape{1, 8000, true}, Shape{1, 16000, true}, Shape{1, 32000, true}, Shape{2, 16000, false},
                             Shape{1, 48000, false}, Shape{1, 0, false}}) {
    SCOPED_TRACE(testing::Message() << shape.channels << " " << shape.rate);
    TestCodec codec(QEL_MEDIATYPE_Audio, "SPEEX", shape.rate, allocator_.get());
    codec.get()->object->channels = shape.channels;
    QelCodecPlugInInstance* encoder =
        QelSpeexEncoderPlugInGetFunctions()->construct(nullptr, codec.get(), host_.sender(), nullptr, allocator_);
    QelCodecPlugInInstance* decoder =
        QelSpeexDecoderPlugInGetFunctions()->construct(nullptr, codec.get(), host_.receiver(), nullptr, allocator_);
    EXPECT_EQ(shape.accepted, encoder != nullptr);
    EXPECT_EQ(shape.accepted, decoder != nullptr);
    if (encoder != nullptr) QelEncoderPlugInRelease(encoder);
    if (decoder != nullptr) QelDecoderPlugInRelease(decoder);
  }
}

TEST_F(SpeexPlugInsTest, ConstructionFailuresLeaveNothing) {
  TestCodec codec(QEL_MEDIATYPE_Audio, "SPEEX", 16000, allocator_.get());
  for (std::size_t refuse = 1; refuse < 40; ++refuse) {
    qel::test::RefusingAllocator refusing(refuse);
    QelCodecPlugInInstance* encoder =
        QelSpeexEncoderPlugInGetFunctions()->construct(nullptr, codec.get(), host_.sender(), nullptr, refusing);
    if (encoder != nullptr) QelEncoderPlugInRelease(encoder);
    QelCodecPlugInInstance* decoder =
        QelSpeexDecoderPlugInGetFunctions()->construct(nullptr, codec.get(), host_.receiver(), nullptr, refusing);
    if (decoder != nullptr) QelDecoderPlugInRelease(decoder);
  }
}

// The decoder's cases over 20 ms packets (and 40 ms ones) of a 16 kHz stream.
TEST_F(SpeexPlugInsTest, DecoderLossReorderingAndDiscontinuities) {
  Make(16000);
  EXPECT_TRUE(functions()->setPacketInterval(encoder_, 20));
  Feed(400);
  std::vector<Packet> packets;
  for (const qel::test::FakeSentPacket& packet : host_.sentPackets()) packets.push_back(packet.payload);
  ASSERT_EQ(20u, packets.size());
  struct Arrival {
    int packet;
    QelUint16 sequenceNumber;
    bool marker;
    bool accepted;
  };
  struct Scenario {
    const char* name;
    std::vector<Arrival> arrivals;
    std::vector<QelUint> deliveredSteps;  // in 320-tick frames
    std::vector<bool> discontinuous;
    std::uint64_t lost, concealed;
  };
  const std::vector<Scenario> scenarios = {
      {"in order", {{0, 1, false, true}, {1, 2, false, true}}, {0, 1}, {false, false}, 0, 0},
      {"two lost", {{0, 1, false, true}, {3, 4, false, true}}, {0, 1, 2, 3}, {false, false, false, false}, 2, 2},
      {"six lost", {{0, 1, false, true}, {7, 8, false, true}}, {0, 7}, {false, false}, 6, 0},
      {"late",
       {{0, 1, false, true}, {2, 3, false, true}, {1, 2, false, false}},
       {0, 1, 2},
       {false, false, false},
       1,
       1},
      {"marker keeps tracking",
       {{0, 1, false, true}, {1, 2, true, true}, {2, 1, false, false}},
       {0, 1},
       {false, true},
       0,
       0},
      {"timestamp ahead", {{0, 1, false, true}, {5, 2, false, true}}, {0, 5}, {false, true}, 0, 0},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    QelFakeCodecHost receiver;
    receiver.SetSenderReport(1000000000, 0, 16000);
    QelCodecPlugInInstance* decoder = QelSpeexDecoderPlugInGetFunctions()->construct(
        nullptr, codec_->get(), receiver.receiver(), nullptr, allocator_);
    ASSERT_NE(nullptr, decoder);
    for (const Arrival& arrival : scenario.arrivals)
      EXPECT_EQ(arrival.accepted, static_cast<bool>(ReceivePacket(
                                      decoder, arrival.sequenceNumber, static_cast<QelUint>(arrival.packet) * 320,
                                      arrival.marker, packets[arrival.packet], allocator_)));
    std::vector<QelUint> steps;
    std::vector<bool> discontinuous;
    for (const QelSharedPtr_QelMediaFrame& frame : receiver.deliveredFrames()) {
      steps.push_back(
          static_cast<QelUint>((QelMediaFrameGetTimestamp(&frame) - 1000000000) * 16000 / 1000000000 / 320));
      discontinuous.push_back(qel::test::FrameDiscontinuous(&frame));
    }
    EXPECT_EQ(scenario.deliveredSteps, steps);
    EXPECT_EQ(scenario.discontinuous, discontinuous);
    EXPECT_EQ(scenario.lost, receiver.lostPackets());
    EXPECT_EQ(scenario.concealed, receiver.concealedFrames());
    QelDecoderPlugInRelease(decoder);
  }
}

TEST_F(SpeexPlugInsTest, DecoderRefusesWhatIsNotAPacket) {
  Make(16000);
  QelCodecPlugInInstance* decoder =
      QelSpeexDecoderPlugInGetFunctions()->construct(nullptr, codec_->get(), nullptr, nullptr, allocator_);
  ASSERT_NE(nullptr, decoder);
  EXPECT_FALSE(ReceivePacket(decoder, 1, 0, false, {}, allocator_, false));
  EXPECT_EQ(1u, QelSpeexDecoderPlugInGetFunctions()->getCapability(decoder));
  EXPECT_EQ(nullptr, QelSpeexDecoderPlugInGetFunctions()->getNackWindow);
  QelDecoderPlugInRelease(decoder);
}

}  // namespace
