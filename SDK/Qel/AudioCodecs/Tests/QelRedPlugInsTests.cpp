#include "Audio/QelAudioG711.h"
#include "AudioCodecs/QelAudioCodecPlugIn.h"
#include "AudioCodecs/QelOpusDecoderPlugIn.h"
#include "AudioCodecs/QelOpusEncoderPlugIn.h"
#include "AudioCodecs/QelPcmuPlugIns.h"
#include "AudioCodecs/QelRedPlugIns.h"
#include "AudioCodecs/QelSpeexDecoderPlugIn.h"
#include "AudioCodecs/QelSpeexEncoderPlugIn.h"
#include "AudioCodecs/Tests/QelAudioCodecTestSupport.h"
#include "CodecPlugIn/Tests/QelTestPlugIns.h"
#include "Rtp/QelRedRtp.h"
#include "Support/QelFakeCodecHost.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::QelFakeCodecHost;
using qel::test::TestAudioFrame;
using qel::test::TestCodec;
using Packet = std::vector<std::uint8_t>;

constexpr QelUint kRedOpusPayloadType = 111;

struct RedBlockView {
  QelUint8 payloadType;
  QelUint16 offset;
  Packet bytes;
};

std::vector<RedBlockView> RedBlocksOf(const Packet& payload, QelAllocator* allocator) {
  QelRedRtp red;
  QelRedRtpConstruct(&red, allocator);
  QelDataBuffer buffer;
  QelDataBufferConstruct(&buffer, payload.size(), allocator);
  std::copy(payload.begin(), payload.end(), buffer.data);
  buffer.length = static_cast<QelUint>(payload.size());
  std::vector<RedBlockView> blocks;
  if (QelRedRtpDecodeFromBuf(&red, &buffer))
    for (const QelRedRtpBlock* block = red.blocks.begin; block != red.blocks.end; ++block)
      blocks.push_back({block->payloadType, block->timestampOffset,
                        Packet(block->data.data, block->data.data + block->data.length)});
  QelDataBufferDestruct(&buffer);
  QelRedRtpDestruct(&red);
  return blocks;
}

// A "red" codec carrying the given sub-formats, on a host that knows Opus.
class RedPlugInsTest : public testing::Test {
 protected:
  RedPlugInsTest() : opus_(QEL_MEDIATYPE_Audio, "OPUS", 48000, allocator_.get()) {
    host_.RegisterEncoder("OPUS", QelOpusEncoderPlugInGetFunctions(), nullptr);
    host_.RegisterDecoder("OPUS", QelOpusDecoderPlugInGetFunctions(), nullptr);
    host_.SetPayloadType("OPUS", kRedOpusPayloadType);
    host_.BindPayloadType(kRedOpusPayloadType, opus_.get());
    host_.SetSenderReport(kWallClock, kBase, 48000);
  }
  ~RedPlugInsTest() override {
    if (encoder_ != nullptr) QelEncoderPlugInRelease(encoder_);
    if (decoder_ != nullptr) QelDecoderPlugInRelease(decoder_);
    if (red_.object != nullptr) QelMediaCodecDestruct(&red_);
  }
  void MakeCodec(const char* name, QelUint rate, const std::vector<const QelMediaCodec*>& subFormats) {
    ASSERT_NE(nullptr, QelMediaCodecCreate(&red_, QEL_MEDIATYPE_Audio, name, allocator_));
    red_.object->clockRate = rate;
    for (const QelMediaCodec* subFormat : subFormats)
      ASSERT_TRUE(QelVector_QelMediaCodecPushBack(&red_.object->subFormats, subFormat));
  }
  void MakeEncoder() {
    encoder_ = QelRedEncoderPlugInGetFunctions()->construct(nullptr, &red_, host_.sender(), &context_, allocator_);
  }
  void MakeDecoder() {
    decoder_ = QelRedDecoderPlugInGetFunctions()->construct(nullptr, &red_, host_.receiver(), nullptr, allocator_);
  }
  // `milliseconds` of tone in frames of `frameMilliseconds`.
  void Feed(QelUint milliseconds, QelUint frameMilliseconds = 10) {
    const QelUint samples = 48 * frameMilliseconds;
    for (QelUint done = 0; done < milliseconds; done += frameMilliseconds) {
      const std::vector<float> tone = qel::test::ToneFloat(samples, 1, 48000, 440.0, fed_);
      fed_ += samples;
      TestAudioFrame frame = TestAudioFrame::Float(tone, 48000, 1, allocator_);
      EXPECT_TRUE(QelRedEncoderPlugInGetFunctions()->sendFrame(encoder_, frame.get()));
    }
  }
  std::vector<QelUint> DeliveredTimestamps() const {
    std::vector<QelUint> timestamps;
    for (const QelSharedPtr_QelMediaFrame& frame : host_.deliveredFrames())
      timestamps.push_back(
          static_cast<QelUint>(kBase + (QelMediaFrameGetTimestamp(&frame) - kWallClock) * 48000 / 1000000000));
    return timestamps;
  }

  static constexpr QelUint kBase = 5000;
  static constexpr QelTime kWallClock = 1000000000000;
  CountingAllocator allocator_;
  QelFakeCodecHost host_;
  TestCodec opus_;
  QelMediaCodec red_{};
  int context_ = 0;
  QelCodecPlugInInstance* encoder_ = nullptr;
  QelCodecPlugInInstance* decoder_ = nullptr;
  QelUint fed_ = 0;
};

TEST_F(RedPlugInsTest, EachPayloadCarriesThePreviousIntervalAndTheNewest) {
  MakeCodec("red", 48000, {opus_.get(), opus_.get()});
  MakeEncoder();
  ASSERT_NE(nullptr, encoder_);
  Feed(40);
  EXPECT_TRUE(host_.sentPackets().empty());
  Feed(120);
  const std::vector<qel::test::FakeSentPacket>& sent = host_.sentPackets();
  ASSERT_EQ(3u, sent.size());
  std::vector<RedBlockView> previous;
  for (const qel::test::FakeSentPacket& packet : sent) {
    EXPECT_EQ(1920u, packet.info.timestampIncrement);
    EXPECT_EQ(&context_, packet.opaque);
    const std::vector<RedBlockView> blocks = RedBlocksOf(packet.payload, allocator_);
    ASSERT_EQ(2u, blocks.size());
    EXPECT_EQ(kRedOpusPayloadType, blocks[0].payloadType);
    EXPECT_EQ(1920u, blocks[0].offset);  // also in the first payload, before the sub-encoder's first increment
    EXPECT_EQ(0u, blocks[1].offset);
    // The older block is the previous payload's primary, reused as it was.
    if (!previous.empty()) {
      EXPECT_EQ(previous[1].bytes, blocks[0].bytes);
    }
    previous = blocks;
  }
}

// As the client offers it: Speex at 32 kHz carried twice. Each payload after
// the first 40 ms carries the previous interval (offset 1280) and the newest,
// and decodes through our RED decoder to every interval once.
TEST_F(RedPlugInsTest, SpeexCarriedTwiceAsTheClientOffersIt) {
  TestCodec speex(QEL_MEDIATYPE_Audio, "SPEEX", 32000, allocator_.get());
  QelFakeCodecHost host;
  host.RegisterEncoder("SPEEX", QelSpeexEncoderPlugInGetFunctions(), nullptr);
  host.RegisterDecoder("SPEEX", QelSpeexDecoderPlugInGetFunctions(), nullptr);
  host.SetPayloadType("SPEEX", 98);
  host.BindPayloadType(98, speex.get());
  MakeCodec("RED", 32000, {speex.get(), speex.get()});
  encoder_ = QelRedEncoderPlugInGetFunctions()->construct(nullptr, &red_, host.sender(), nullptr, allocator_);
  ASSERT_NE(nullptr, encoder_);
  QelUint fed = 0;
  for (int i = 0; i < 20; ++i) {
    const std::vector<std::int16_t> tone = qel::test::ToneIn16(320, 1, 32000, 440.0, fed);
    fed += 320;
    TestAudioFrame frame = TestAudioFrame::In16(tone, 32000, 1, allocator_);
    EXPECT_TRUE(QelRedEncoderPlugInGetFunctions()->sendFrame(encoder_, frame.get()));
  }
  const std::vector<qel::test::FakeSentPacket> sent = host.sentPackets();
  ASSERT_EQ(4u, sent.size());
  for (const qel::test::FakeSentPacket& packet : sent) {
    const std::vector<RedBlockView> blocks = RedBlocksOf(packet.payload, allocator_);
    ASSERT_EQ(2u, blocks.size());
    EXPECT_EQ(1280u, blocks[0].offset);
    EXPECT_EQ(0u, blocks[1].offset);
    EXPECT_EQ(98u, blocks[1].payloadType);
  }
  QelCodecPlugInInstance* decoder =
      QelRedDecoderPlugInGetFunctions()->construct(nullptr, &red_, host.receiver(), nullptr, allocator_);
  ASSERT_NE(nullptr, decoder);
  QelUint timestamp = 1280;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    timestamp += sent[i].info.timestampIncrement;
    if (i == 2) continue;  // lost: its interval comes with the next payload
    EXPECT_TRUE(qel::test::ReceivePacket(decoder, static_cast<QelUint16>(i), timestamp, false, sent[i].payload,
                                         allocator_, true, 100));
  }
  QelDecoderPlugInRelease(decoder);
  // Two 20 ms Speex frames for each of the four newest intervals.
  EXPECT_EQ(8u, host.deliveredFrames().size());
  EXPECT_EQ(1u, host.lostPackets());
}

// One long frame holds several intervals: all of them are taken at once.
TEST_F(RedPlugInsTest, LongFramesAreCutWhole) {
  MakeCodec("RED", 48000, {opus_.get(), opus_.get()});
  MakeEncoder();
  ASSERT_NE(nullptr, encoder_);
  Feed(200, 100);
  EXPECT_EQ(4u, host_.sentPackets().size());
}

TEST_F(RedPlugInsTest, RatesAreTheSumsOfTheSubEncoders) {
  MakeCodec("red", 48000, {opus_.get(), opus_.get()});
  MakeEncoder();
  ASSERT_NE(nullptr, encoder_);
  const QelEncoderPlugInFunctions* functions = QelRedEncoderPlugInGetFunctions();
  EXPECT_EQ(2 * (15000u + 24000u), functions->getNominalBitRate(encoder_));
  EXPECT_EQ(2 * (15000u + 24000u), functions->getPreferredBitRate(encoder_));
  QelUint minimum = 0, maximum = 0;
  functions->getBitRateRange(encoder_, &minimum, &maximum);
  EXPECT_EQ(2 * (15000u + 6000u), minimum);
  EXPECT_EQ(2 * (15000u + 512000u), maximum);
  functions->setTargetBitRate(encoder_, 100000);
  EXPECT_EQ(2 * (15000u + 24000u), functions->getNominalBitRate(encoder_));
}

const QelEncoderPlugInFunctions* RedTestSubEncoderTable();

// A sub-encoder that counts as idle unless it encoded since its range was
// last asked for, as an encoder half a second past its last frame does.
struct RedTestSubEncoder {
  QelCodecPlugInInstance head;
  QelAllocator* allocator;
  void* sendContext;
  bool fed;
};

QelEncoderPlugInFunctions RedTestSubEncoderFunctions() {
  QelEncoderPlugInFunctions functions = QelAudioEncoderPlugInFunctionsDefault();
  functions.construct = [](const QelSourceDescription*, const QelMediaCodec* codec, QelEncoderPlugInOwner* sender,
                           void* sendContext, QelAllocator* allocator) -> QelCodecPlugInInstance* {
    QelCodecPlugInInstance* instance =
        QelAudioEncoderPlugInNew(sizeof(RedTestSubEncoder), RedTestSubEncoderTable(), codec, sender, allocator);
    if (instance == nullptr) return nullptr;
    reinterpret_cast<RedTestSubEncoder*>(instance)->allocator = allocator;
    reinterpret_cast<RedTestSubEncoder*>(instance)->sendContext = sendContext;
    return instance;
  };
  functions.destruct = [](QelCodecPlugInInstance* instance) {
    QelAudioEncoderPlugInDelete(instance, sizeof(RedTestSubEncoder),
                                reinterpret_cast<RedTestSubEncoder*>(instance)->allocator);
  };
  functions.sendFrame = [](QelCodecPlugInInstance* instance, const QelSharedPtr_QelMediaFrame*) -> QelBool {
    reinterpret_cast<RedTestSubEncoder*>(instance)->fed = true;
    QelDataBuffer packet;
    QelDataBufferConstruct(&packet, 4, reinterpret_cast<RedTestSubEncoder*>(instance)->allocator);
    packet.length = 4;
    QelEncodedFrameInfo info;
    QelEncodedFrameInfoConstruct(&info, 1920, false, 0);
    QelEncoderPlugInSendEncodedFrame(instance, &packet, &info,
                                     reinterpret_cast<RedTestSubEncoder*>(instance)->sendContext, false);
    QelDataBufferDestruct(&packet);
    return true;
  };
  functions.getBitRateRange = [](QelCodecPlugInInstance* instance, QelUint* minimum, QelUint* maximum) {
    auto* encoder = reinterpret_cast<RedTestSubEncoder*>(instance);
    *minimum = encoder->fed ? 10000 : 0;
    *maximum = encoder->fed ? 20000 : 0;
    encoder->fed = false;
  };
  return functions;
}

const QelEncoderPlugInFunctions* RedTestSubEncoderTable() {
  static const QelEncoderPlugInFunctions functions = RedTestSubEncoderFunctions();
  return &functions;
}

TEST_F(RedPlugInsTest, ReusedBlocksKeepTheirShareOfTheRange) {
  TestCodec fake(QEL_MEDIATYPE_Audio, "FAKE", 48000, allocator_.get());
  host_.RegisterEncoder("FAKE", RedTestSubEncoderTable(), nullptr);
  host_.SetPayloadType("FAKE", 99);
  MakeCodec("red", 48000, {fake.get(), fake.get()});
  MakeEncoder();
  ASSERT_NE(nullptr, encoder_);
  Feed(40);  // the first interval only fills the list
  QelUint minimum = 0, maximum = 0;
  for (int interval = 1; interval < 5; ++interval) {
    Feed(40);
    QelRedEncoderPlugInGetFunctions()->getBitRateRange(encoder_, &minimum, &maximum);
    EXPECT_EQ(20000u, minimum) << interval;
    EXPECT_EQ(40000u, maximum) << interval;
  }
  // Nothing fed: every sub-encoder idle, and so the whole.
  QelRedEncoderPlugInGetFunctions()->getBitRateRange(encoder_, &minimum, &maximum);
  EXPECT_EQ(0u, minimum);
  EXPECT_EQ(0u, maximum);
}

TEST_F(RedPlugInsTest, CreationNeedsRedWithRegisteredSubFormatsOfItsRate) {
  TestCodec wide(QEL_MEDIATYPE_Audio, "OPUS", 16000, allocator_.get());
  TestCodec unknown(QEL_MEDIATYPE_Audio, "G722", 48000, allocator_.get());
  struct Row {
    const char* name;
    std::vector<const QelMediaCodec*> subFormats;
    bool created;
  };
  const std::vector<Row> rows = {
      {"red", {opus_.get()}, true},
      {"Red", {opus_.get(), opus_.get()}, true},
      {"opus", {opus_.get()}, false},
      {"red", {}, false},
      {"red", {opus_.get(), wide.get()}, false},
      {"red", {unknown.get()}, false},
      {"red", {opus_.get(), opus_.get(), opus_.get(), opus_.get(), opus_.get()}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.name << " " << row.subFormats.size());
    MakeCodec(row.name, 48000, row.subFormats);
    MakeEncoder();
    MakeDecoder();
    EXPECT_EQ(row.created, encoder_ != nullptr);
    EXPECT_EQ(row.created, decoder_ != nullptr);
    if (encoder_ != nullptr) QelEncoderPlugInRelease(encoder_);
    if (decoder_ != nullptr) QelDecoderPlugInRelease(decoder_);
    encoder_ = nullptr;
    decoder_ = nullptr;
    QelMediaCodecDestruct(&red_);
    red_ = QelMediaCodec{};
  }
}

// The decoder's worked examples over the payloads our encoder sent: every
// interval is decoded once, from the first payload that carries it.
TEST_F(RedPlugInsTest, DecoderTakesEachIntervalOnceFromTheFirstPayloadCarryingIt) {
  MakeCodec("red", 48000, {opus_.get(), opus_.get()});
  MakeEncoder();
  ASSERT_NE(nullptr, encoder_);
  Feed(40 * 7);
  std::vector<Packet> payloads;
  for (const qel::test::FakeSentPacket& packet : host_.sentPackets()) payloads.push_back(packet.payload);
  ASSERT_EQ(6u, payloads.size());
  struct Arrival {
    int payload;  // index; its primary interval starts at kBase + (index + 1) * 1920
    QelUint16 sequenceNumber;
    bool accepted;
  };
  struct Scenario {
    const char* name;
    std::vector<Arrival> arrivals;
    std::vector<QelUint> intervals;  // delivered, by the index of their interval
    std::uint64_t lost;
  };
  const std::vector<Scenario> scenarios = {
      {"in order", {{0, 1, true}, {1, 2, true}, {2, 3, true}}, {1, 2, 3}, 0},
      {"one lost", {{0, 1, true}, {2, 3, true}, {3, 4, true}}, {1, 2, 3, 4}, 1},
      {"duplicate", {{0, 1, true}, {1, 2, true}, {1, 2, true}, {2, 3, true}}, {1, 2, 3}, 0},
      {"late", {{0, 1, true}, {2, 3, true}, {1, 2, false}}, {1, 2, 3}, 1},
      // The redundant copy restores the third interval; the sub-decoder conceals the second.
      {"two lost", {{0, 1, true}, {3, 4, true}}, {1, 2, 3, 4}, 2},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    QelFakeCodecHost host;
    host.RegisterDecoder("OPUS", QelOpusDecoderPlugInGetFunctions(), nullptr);
    host.BindPayloadType(kRedOpusPayloadType, opus_.get());
    host.SetSenderReport(kWallClock, kBase, 48000);
    QelCodecPlugInInstance* decoder =
        QelRedDecoderPlugInGetFunctions()->construct(nullptr, &red_, host.receiver(), nullptr, allocator_);
    ASSERT_NE(nullptr, decoder);
    for (const Arrival& arrival : scenario.arrivals) {
      const QelUint timestamp = kBase + static_cast<QelUint>(arrival.payload + 1) * 1920;
      EXPECT_EQ(arrival.accepted,
                static_cast<bool>(qel::test::ReceivePacket(decoder, arrival.sequenceNumber, timestamp, false,
                                                           payloads[arrival.payload], allocator_, true, 100)));
    }
    std::vector<QelUint> expected;
    for (QelUint interval : scenario.intervals) expected.push_back(kBase + interval * 1920);
    std::vector<QelUint> delivered;
    for (const QelSharedPtr_QelMediaFrame& frame : host.deliveredFrames())
      delivered.push_back(
          static_cast<QelUint>(kBase + (QelMediaFrameGetTimestamp(&frame) - kWallClock) * 48000 / 1000000000));
    EXPECT_EQ(expected, delivered);
    EXPECT_EQ(scenario.lost, host.lostPackets());
    QelDecoderPlugInRelease(decoder);
  }
}

TEST_F(RedPlugInsTest, DecoderAcrossTheTimestampWrap) {
  MakeCodec("red", 48000, {opus_.get(), opus_.get()});
  MakeEncoder();
  MakeDecoder();
  ASSERT_NE(nullptr, decoder_);
  Feed(40 * 4);
  const std::vector<qel::test::FakeSentPacket>& sent = host_.sentPackets();
  ASSERT_EQ(3u, sent.size());
  const QelUint first = 0xFFFFFFFFu - 1920;  // the second payload's primary wraps to 0xFFFFFFFF + 1
  for (QelUint i = 0; i < 3; ++i)
    EXPECT_TRUE(qel::test::ReceivePacket(decoder_, static_cast<QelUint16>(i), first + i * 1920, false, sent[i].payload,
                                         allocator_, true, 100));
  EXPECT_EQ(3u, host_.deliveredFrames().size());
}

TEST_F(RedPlugInsTest, DecoderRefusesBlocksRunningPastThePacketAndSkipsUnknownPayloadTypes) {
  MakeCodec("red", 48000, {opus_.get(), opus_.get()});
  MakeDecoder();
  ASSERT_NE(nullptr, decoder_);
  // A redundant block of 0x3FF bytes in a payload of 8.
  const Packet overrun = {0x80 | kRedOpusPayloadType, 0x1E, 0x03, 0xFF, kRedOpusPayloadType, 1, 2, 3};
  EXPECT_FALSE(qel::test::ReceivePacket(decoder_, 1, 1000, false, overrun, allocator_, true, 100));
  // A primary of payload type 5, which nothing is bound to: taken, nothing decoded.
  const Packet unknown = {5, 0xFC, 0xFF, 0xFE};
  EXPECT_TRUE(qel::test::ReceivePacket(decoder_, 2, 2000, false, unknown, allocator_, true, 100));
  EXPECT_FALSE(qel::test::ReceivePacket(decoder_, 3, 3000, false, {}, allocator_, false, 100));
  EXPECT_TRUE(host_.deliveredFrames().empty());
  const QelDecoderPlugInFunctions* functions = QelRedDecoderPlugInGetFunctions();
  EXPECT_EQ(0u, functions->getPixelRateFactor(decoder_));
  EXPECT_EQ(1u, functions->getCapability(decoder_));
  EXPECT_EQ(nullptr, functions->setSelected);
  EXPECT_EQ(nullptr, functions->getNackWindow);
}

// Hand-made payloads in the layout of RFC 2198 section 3 (a redundant block
// header of four bytes, then the primary's one byte, then the blocks), over
// PCMU: the redundant copy fills the lost packet, and only once.
TEST_F(RedPlugInsTest, HandMadePayloadsOverPcmu) {
  TestCodec pcmu(QEL_MEDIATYPE_Audio, "PCMU", 8000, allocator_.get());
  QelFakeCodecHost host;
  host.RegisterDecoder("PCMU", QelPcmuDecoderPlugInGetFunctions(), nullptr);
  host.BindPayloadType(0, pcmu.get());
  host.SetSenderReport(kWallClock, 0, 8000);
  MakeCodec("red", 8000, {pcmu.get(), pcmu.get()});
  QelCodecPlugInInstance* decoder =
      QelRedDecoderPlugInGetFunctions()->construct(nullptr, &red_, host.receiver(), nullptr, allocator_);
  ASSERT_NE(nullptr, decoder);
  // Interval n is 160 bytes of value n; payload n carries n - 1 (offset 160) and n.
  const auto payload = [](std::uint8_t n) {
    Packet bytes = {0x80, 0x02, 0x80, 0xA0, 0x00};  // F=1 PT 0, offset 160, length 160; F=0 PT 0
    bytes.insert(bytes.end(), 160, static_cast<std::uint8_t>(n - 1));
    bytes.insert(bytes.end(), 160, n);
    return bytes;
  };
  for (std::uint8_t n : {1, 2, 4, 5})  // payload 3 lost
    EXPECT_TRUE(qel::test::ReceivePacket(decoder, n, n * 160u, false, payload(n), allocator_, true, 100));
  QelDecoderPlugInRelease(decoder);
  std::vector<QelUint> intervals;
  std::vector<std::int16_t> firstSamples;
  for (const QelSharedPtr_QelMediaFrame& frame : host.deliveredFrames()) {
    intervals.push_back(
        static_cast<QelUint>((QelMediaFrameGetTimestamp(&frame) - kWallClock) * 8000 / 1000000000 / 160));
    firstSamples.push_back(qel::test::FrameIn16(&frame)[0]);
  }
  EXPECT_EQ((std::vector<QelUint>{1, 2, 3, 4, 5}), intervals);
  EXPECT_EQ(1u, host.lostPackets());
  // Each interval holds its own code; interval 3 came from payload 4's redundant block.
  QelAudioG711Table table;
  QelAudioG711TableConstruct(&table, allocator_);
  std::vector<std::int16_t> expected;
  for (std::uint8_t code = 1; code <= 5; ++code) expected.push_back(table.ulawToLinear[code]);
  QelAudioG711TableDestruct(&table);
  EXPECT_EQ(expected, firstSamples);
}

}  // namespace
