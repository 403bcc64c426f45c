#include "Audio/QelAudioG711.h"
#include "AudioCodecs/QelPcmuPlugIns.h"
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

class PcmuPlugInsTest : public testing::Test {
 protected:
  PcmuPlugInsTest() : codec_(QEL_MEDIATYPE_Audio, "PCMU", 8000, allocator_.get()) {
    encoder_ =
        QelPcmuEncoderPlugInGetFunctions()->construct(nullptr, codec_.get(), host_.sender(), &context_, allocator_);
    decoder_ =
        QelPcmuDecoderPlugInGetFunctions()->construct(nullptr, codec_.get(), host_.receiver(), &context_, allocator_);
  }
  ~PcmuPlugInsTest() override {
    if (encoder_ != nullptr) QelEncoderPlugInRelease(encoder_);
    if (decoder_ != nullptr) QelDecoderPlugInRelease(decoder_);
  }

  CountingAllocator allocator_;
  QelFakeCodecHost host_;
  TestCodec codec_;
  int context_ = 0;
  QelCodecPlugInInstance* encoder_ = nullptr;
  QelCodecPlugInInstance* decoder_ = nullptr;
};

TEST_F(PcmuPlugInsTest, FrameBecomesOnePacketOfItsOwnDuration) {
  ASSERT_NE(nullptr, encoder_);
  const std::vector<std::int16_t> samples = qel::test::ToneIn16(160, 1, 8000);
  TestAudioFrame frame = TestAudioFrame::In16(samples, 8000, 1, allocator_, 777);
  EXPECT_TRUE(QelPcmuEncoderPlugInGetFunctions()->sendFrame(encoder_, frame.get()));
  ASSERT_EQ(1u, host_.sentPackets().size());
  const qel::test::FakeSentPacket& packet = host_.sentPackets()[0];
  std::vector<std::uint8_t> codes(160);
  QelAudioG711UlawEncode(samples.data(), 160, codes.data());
  EXPECT_EQ(codes, packet.payload);
  EXPECT_EQ(160u, packet.info.timestampIncrement);
  EXPECT_EQ(0, packet.info.marker);
  EXPECT_EQ(777, packet.info.captureTime);
  EXPECT_EQ(&context_, packet.opaque);
}

TEST_F(PcmuPlugInsTest, OnlySixteenBitFramesAreEncoded) {
  ASSERT_NE(nullptr, encoder_);
  TestAudioFrame floats = TestAudioFrame::Float(std::vector<float>(160, 0.1f), 8000, 1, allocator_);
  EXPECT_FALSE(QelPcmuEncoderPlugInGetFunctions()->sendFrame(encoder_, floats.get()));
  EXPECT_TRUE(host_.sentPackets().empty());
}

TEST_F(PcmuPlugInsTest, PacketBecomesASixteenBitFrame) {
  ASSERT_NE(nullptr, decoder_);
  host_.SetSenderReport(5000000000, 1000, 8000);
  std::vector<std::uint8_t> codes(160);
  for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<std::uint8_t>(i * 7);
  EXPECT_TRUE(ReceivePacket(decoder_, 1, 1160, false, codes, allocator_));
  ASSERT_EQ(1u, host_.deliveredFrames().size());
  const QelSharedPtr_QelMediaFrame& frame = host_.deliveredFrames()[0];
  EXPECT_EQ(160u, QelAudioFrameGetNumberOfSamples(&frame));
  EXPECT_EQ(8000u, QelAudioFrameGetSampleRate(&frame));
  EXPECT_EQ(1u, QelAudioFrameGetNumberOfChannels(&frame));
  EXPECT_EQ(QEL_AUDIOFORMAT_In16, frame.object->format.code);
  QelAudioG711Table table;
  QelAudioG711TableConstruct(&table, allocator_);
  std::vector<std::int16_t> expected(160);
  QelAudioG711UlawDecode(&table, codes.data(), 160, expected.data(), 320);
  QelAudioG711TableDestruct(&table);
  EXPECT_EQ(expected, qel::test::FrameIn16(&frame));
  EXPECT_EQ(5000000000 + 20000000, QelMediaFrameGetTimestamp(&frame));
}

TEST_F(PcmuPlugInsTest, GapsAreCountedUpToNineteen) {
  struct Row {
    QelUint16 second;
    std::uint64_t lost;
    bool accepted;
  };
  for (const Row& row : {Row{11, 0, true}, Row{14, 3, true}, Row{29, 18, true}, Row{30, 19, true}, Row{35, 0, true},
                         Row{10, 0, false}, Row{9, 0, false}}) {
    SCOPED_TRACE(row.second);
    QelFakeCodecHost host;
    QelCodecPlugInInstance* decoder =
        QelPcmuDecoderPlugInGetFunctions()->construct(nullptr, codec_.get(), host.receiver(), nullptr, allocator_);
    ASSERT_NE(nullptr, decoder);
    const std::vector<std::uint8_t> codes(160, 0xFF);
    EXPECT_TRUE(ReceivePacket(decoder, 10, 0, false, codes, allocator_));
    EXPECT_EQ(row.accepted, static_cast<bool>(ReceivePacket(decoder, row.second, 160, false, codes, allocator_)));
    EXPECT_EQ(row.lost, host.lostPackets());
    QelDecoderPlugInRelease(decoder);
  }
}

TEST_F(PcmuPlugInsTest, EmptyOrMissingPayloadIsNotDelivered) {
  ASSERT_NE(nullptr, decoder_);
  EXPECT_FALSE(ReceivePacket(decoder_, 1, 0, false, {}, allocator_));
  EXPECT_FALSE(ReceivePacket(decoder_, 2, 0, false, {}, allocator_, false));
  EXPECT_TRUE(host_.deliveredFrames().empty());
}

TEST_F(PcmuPlugInsTest, RatesAreFixed) {
  ASSERT_NE(nullptr, encoder_);
  const QelEncoderPlugInFunctions* functions = QelPcmuEncoderPlugInGetFunctions();
  QelUint minimum = 0, maximum = 0;
  functions->getBitRateRange(encoder_, &minimum, &maximum);
  EXPECT_EQ(QEL_PCMU_BIT_RATE, minimum);
  EXPECT_EQ(QEL_PCMU_BIT_RATE, maximum);
  functions->setTargetBitRate(encoder_, 20000);
  EXPECT_EQ(89600u, functions->getNominalBitRate(encoder_));
  EXPECT_EQ(89600u, functions->getPreferredBitRate(encoder_));
  TestAudioFrame frame = TestAudioFrame::In16(std::vector<std::int16_t>(160, 5), 8000, 1, allocator_);
  EXPECT_TRUE(functions->sendFrame(encoder_, frame.get()));
  functions->getBitRateRange(encoder_, &minimum, &maximum);
  EXPECT_EQ(QEL_PCMU_BIT_RATE, maximum);
}

}  // namespace
