#include "MediaSession/QelCodecRegistry.h"
#include "Os/QelDataBufferViews.h"
#include "Support/QelFakeCodec.h"
#include "Support/QelFakeCodecHost.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::FakeSentPacket;
using qel::test::QEL_FAKECODEC_HEADER_SIZE;
using qel::test::QelFakeCodecFrame;
using qel::test::QelFakeCodecHost;
using qel::test::QelFakeCodecSettings;

// Registry, host, codec and one encoder and decoder made through the registry,
// as a sender and a receiver make theirs.
struct FakeCodecPair {
  FakeCodecPair(QelMediaType type, const char* name, QelUint clockRate, const QelFakeCodecSettings& given)
      : settings(given) {
    QelCodecRegistryConstruct(&registry, allocator);
    qel::test::QelFakeCodecRegister(&registry, name, &settings);
    QelMediaCodecCreate(&codec, type, name, allocator);
    codec.object->clockRate = clockRate;
    void* context = nullptr;
    const QelEncoderPlugInFunctions* encoderClass = QelCodecRegistryFindEncoderCStr(&registry, name, &context);
    encoder = encoderClass->construct(nullptr, &codec, host.sender(), context, allocator);
    const QelDecoderPlugInFunctions* decoderClass = QelCodecRegistryFindDecoderCStr(&registry, name, &context);
    decoder = decoderClass->construct(nullptr, &codec, host.receiver(), context, allocator);
  }
  ~FakeCodecPair() {
    QelEncoderPlugInRelease(encoder);
    QelDecoderPlugInRelease(decoder);
    QelMediaCodecDestruct(&codec);
    QelCodecRegistryDestruct(&registry);
  }
  // A frame of `size` bytes whose 16-bit samples all have the given value.
  void Encode(QelUint size, QelInt16 sample = 0) {
    std::vector<QelUint8> bytes(size);
    for (QelUint i = 0; i + 1 < size; i += 2) {
      bytes[i] = static_cast<QelUint8>(sample);
      bytes[i + 1] = static_cast<QelUint8>(static_cast<QelUint16>(sample) >> 8);
    }
    QelSharedPtr_QelMediaFrame frame;
    QelMediaFormat format;
    QelMediaFormatConstruct(&format, 0);
    ASSERT_NE(nullptr,
              QelMediaFrameCreate(&frame, bytes.data(), size, &format, codec.object->mediaType, nullptr, allocator));
    EXPECT_TRUE(encoder->functions.encoder->sendFrame(encoder, &frame));
    QelSharedPtr_QelMediaFrameDestruct(&frame);
    QelMediaFormatDestruct(&format);
  }
  // Hands sent packet `index` to the decoder as RTP packet `sequence`.
  bool Receive(std::size_t index, QelUint16 sequence, std::size_t corruptAt = SIZE_MAX) {
    std::vector<QelUint8> bytes = host.sentPackets().at(index).payload;
    if (corruptAt < bytes.size()) bytes[corruptAt] ^= 1;
    qel::test::QelFakeCodecRtpPacket packet(bytes, 0, 0, sequence, allocator);
    const bool accepted = decoder->functions.decoder->receiveFrame(decoder, &packet.header, &packet.payload);
    return accepted;
  }
  std::vector<QelFakeCodecFrame> Delivered() const {
    std::vector<QelFakeCodecFrame> frames;
    for (const QelSharedPtr_QelMediaFrame& frame : host.deliveredFrames()) {
      QelFakeCodecFrame read{};
      EXPECT_TRUE(qel::test::QelFakeCodecReadFrame(&frame, &read));
      frames.push_back(read);
    }
    return frames;
  }
  CountingAllocator allocator;
  QelFakeCodecSettings settings;
  QelFakeCodecHost host;
  QelCodecRegistry registry;
  QelMediaCodec codec;
  QelCodecPlugInInstance* encoder = nullptr;
  QelCodecPlugInInstance* decoder = nullptr;
};

TEST(FakeCodec, AudioFramesComeOutAsTheyWentIn) {
  FakeCodecPair pair(QEL_MEDIATYPE_Audio, "FAKEA", 8000, {});
  const QelInt16 samples[] = {0, 1024, -8192, 32767};
  for (QelInt16 sample : samples) pair.Encode(320, sample);
  ASSERT_EQ(4u, pair.host.sentPackets().size());
  for (std::size_t i = 0; i < 4; ++i) {
    const FakeSentPacket& sent = pair.host.sentPackets()[i];
    EXPECT_EQ(160u, sent.info.timestampIncrement);  // 20 ms at 8 kHz
    EXPECT_EQ(i == 0 ? 1 : 0, sent.info.marker);
    EXPECT_EQ(QEL_FAKECODEC_HEADER_SIZE + 320, sent.payload.size());
    EXPECT_TRUE(pair.Receive(i, static_cast<QelUint16>(100 + i)));
  }
  const std::vector<QelFakeCodecFrame> frames = pair.Delivered();
  ASSERT_EQ(4u, frames.size());
  const std::uint32_t energies[] = {0, 4, 32, 127};
  for (std::uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(i, frames[i].counter);
    EXPECT_EQ(320u, frames[i].size);
    EXPECT_EQ(energies[i], frames[i].energy);
  }
  EXPECT_EQ(4u, pair.host.decoderCounters()[0]);
  EXPECT_EQ(4u, pair.host.decoderCounters()[1]);
}

TEST(FakeCodec, VideoFramesAreCutIntoPacketsWithKeyFramesOnScheduleAndOnRequest) {
  FakeCodecPair pair(QEL_MEDIATYPE_Video, "FAKEV", 90000, {3, 100, 0, 30});
  for (int i = 0; i < 5; ++i) pair.Encode(250);
  pair.encoder->functions.encoder->processFir(pair.encoder);
  pair.Encode(250);
  const auto& sent = pair.host.sentPackets();
  ASSERT_EQ(18u, sent.size());  // 84 + 84 + 82 bytes of each frame
  const bool keys[] = {true, false, false, true, false, true};
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const QelUint index = static_cast<QelUint>(i % 3);
    const bool key = keys[i / 3];
    SCOPED_TRACE(i);
    EXPECT_EQ(index == 0 ? 3000u : 0u, sent[i].info.timestampIncrement);
    EXPECT_EQ(index == 2 ? 1 : 0, sent[i].info.marker);
    EXPECT_EQ(key ? 1 : 0, sent[i].info.isIntra);
    EXPECT_EQ(key && index == 0 ? 1 : 0, sent[i].info.intraStart);
    EXPECT_EQ(1, sent[i].info.cacheForRetransmission);
    EXPECT_EQ(QEL_FAKECODEC_HEADER_SIZE + (index == 2 ? 82u : 84u), sent[i].payload.size());
  }
  // Out of order within a frame still makes the frame.
  for (std::size_t i : {1, 0, 2, 3, 4, 5}) EXPECT_TRUE(pair.Receive(i, static_cast<QelUint16>(i)));
  ASSERT_EQ(2u, pair.Delivered().size());
  EXPECT_EQ(1u, pair.Delivered()[1].counter);
}

TEST(FakeCodec, AGapBeyondTheNackWindowAsksForAKeyFrameAndHoldsFramesBack) {
  FakeCodecPair pair(QEL_MEDIATYPE_Video, "FAKEV", 90000, {0, 100, 0, 30});
  for (int i = 0; i < 3; ++i) pair.Encode(150);  // two packets a frame
  pair.encoder->functions.encoder->processFir(pair.encoder);
  pair.Encode(150);
  for (QelUint16 seq : {0, 1, 3, 4, 5}) pair.Receive(seq, seq);  // packet 2 of frame 1 lost
  EXPECT_EQ(1u, pair.host.firsSent());
  EXPECT_EQ(1u, pair.host.lostPackets());
  ASSERT_EQ(1u, pair.Delivered().size());  // frame 2 waits for a key frame
  pair.Receive(6, 6);
  pair.Receive(7, 7);
  ASSERT_EQ(2u, pair.Delivered().size());
  EXPECT_EQ(3u, pair.Delivered()[1].counter);
  EXPECT_EQ(1u, pair.host.firsCleared());
}

TEST(FakeCodec, AGapWithinTheNackWindowIsAskedForAndFilledLate) {
  FakeCodecPair pair(QEL_MEDIATYPE_Video, "FAKEV", 90000, {0, 100, 4, 30});
  for (int i = 0; i < 3; ++i) pair.Encode(150);
  for (QelUint16 seq : {0, 1, 3, 4, 5}) pair.Receive(seq, seq);
  EXPECT_EQ((std::vector<QelUint16>{2}), pair.host.nacksSent());
  EXPECT_EQ(0u, pair.host.firsSent());
  ASSERT_EQ(2u, pair.Delivered().size());
  pair.Receive(2, 2);  // the retransmission
  EXPECT_EQ((std::vector<QelUint16>{2}), pair.host.nacksCleared());
  ASSERT_EQ(3u, pair.Delivered().size());
  EXPECT_EQ(1u, pair.Delivered()[2].counter);
  EXPECT_EQ(4u, pair.decoder->functions.decoder->getNackWindow(pair.decoder));
}

TEST(FakeCodec, ACorruptedPacketIsRefusedAndCounted) {
  FakeCodecPair pair(QEL_MEDIATYPE_Audio, "FAKEA", 16000, {});
  pair.Encode(640);
  EXPECT_EQ(320u, pair.host.sentPackets()[0].info.timestampIncrement);
  for (std::size_t at : {std::size_t{0}, std::size_t{3}, std::size_t{QEL_FAKECODEC_HEADER_SIZE + 17}}) {
    EXPECT_FALSE(pair.Receive(0, 1, at)) << at;
  }
  EXPECT_EQ(3u, pair.host.decoderCounters()[2]);
  EXPECT_TRUE(pair.Delivered().empty());
}

}  // namespace
