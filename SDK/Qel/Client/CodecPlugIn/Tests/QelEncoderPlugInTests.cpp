#include "CodecPlugIn/QelCodecPlugIn.h"
#include "CodecPlugIn/Tests/QelTestPlugIns.h"
#include "Support/QelFakeCodecHost.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::QelFakeCodecHost;
using qel::test::TestCodec;

// One encoder instance of a codec on the fake host (or on no owner).
class EncoderPlugInTest : public testing::Test {
 protected:
  void Make(const char* name, bool withOwner) {
    codec_ = std::make_unique<TestCodec>(QEL_MEDIATYPE_Audio, name, 48000, allocator_.get());
    instance_ = qel::test::NewTestEncoder(&functions_, codec_->get(), withOwner ? host_.sender() : nullptr,
                                          &destructions_, allocator_);
    ASSERT_NE(nullptr, instance_);
  }
  void TearDown() override {
    if (instance_ != nullptr) QelEncoderPlugInRelease(instance_);
    codec_.reset();
    allocator_.ExpectNoLeaks();
  }
  // A payload of `text` in a buffer of its own.
  QelDataBuffer* Payload(const char* text) {
    const QelUint length = static_cast<QelUint>(std::strlen(text));
    EXPECT_NE(nullptr, QelDataBufferConstruct(&payload_, length, allocator_));
    std::memcpy(payload_.data, text, length);
    payload_.length = length;
    return &payload_;
  }

  CountingAllocator allocator_;
  QelFakeCodecHost host_;
  QelEncoderPlugInFunctions functions_ = qel::test::TestEncoderFunctions();
  std::unique_ptr<TestCodec> codec_;
  QelCodecPlugInInstance* instance_ = nullptr;
  QelDataBuffer payload_{};
  int destructions_ = 0;
};

TEST(EncodedFrameInfo, ConstructFillsAnAudioPacket) {
  struct Case {
    QelUint increment;
    QelBool marker;
    QelTime captureTime;
  };
  const Case cases[] = {{0, false, QEL_TIME_INFINITE}, {960, true, 1700000000123456789}, {0xFFFFFFFF, false, 0}};
  for (const Case& c : cases) {
    QelEncodedFrameInfo info;
    std::memset(&info, 0xA5, sizeof info);
    ASSERT_EQ(&info, QelEncodedFrameInfoConstruct(&info, c.increment, c.marker, c.captureTime));
    EXPECT_EQ(c.increment, info.timestampIncrement);
    EXPECT_EQ(c.marker ? 1 : 0, info.marker);
    EXPECT_EQ(c.captureTime, info.captureTime);
    EXPECT_EQ(0, info.fecProtected);
    EXPECT_EQ(0, info.fecGroupEnd);
    EXPECT_EQ(0, info.cacheForRetransmission);
    EXPECT_EQ(0, info.isIntra);
    EXPECT_EQ(0, info.intraStart);
    EXPECT_EQ(1u, info.importance);
    EXPECT_EQ(0, info.shaperLevel);
  }
}

TEST_F(EncoderPlugInTest, PacketsGoToTheOwnerWithEveryField) {
  Make("OPUS", true);
  QelEncodedFrameInfo info;
  QelEncodedFrameInfoConstruct(&info, 960, true, 42);
  int opaque = 0;
  EXPECT_EQ(5u, QelEncoderPlugInSendEncodedFrame(instance_, Payload("hello"), &info, &opaque, true));
  host_.SetSendResult(17);
  EXPECT_EQ(17u, QelEncoderPlugInSendEncodedFrame(instance_, &payload_, &info, nullptr, false));
  QelDataBufferDestruct(&payload_);

  ASSERT_EQ(2u, host_.sentPackets().size());
  const qel::test::FakeSentPacket& first = host_.sentPackets()[0];
  EXPECT_EQ(std::vector<std::uint8_t>({'h', 'e', 'l', 'l', 'o'}), first.payload);
  EXPECT_EQ(960u, first.info.timestampIncrement);
  EXPECT_EQ(1, first.info.marker);
  EXPECT_EQ(42, first.info.captureTime);
  EXPECT_EQ(&opaque, first.opaque);
  EXPECT_TRUE(first.restart);
  EXPECT_FALSE(host_.sentPackets()[1].restart);
}

// A composite encoder collects its sub-encoders' packets; none reach the owner.
TEST_F(EncoderPlugInTest, AnOverrideTakesPacketsInTheOwnersPlace) {
  Make("SPEEX", true);
  struct Collected {
    QelCodecPlugInInstance* instance = nullptr;
    QelUint length = 0;
    void* opaque = nullptr;
    int calls = 0;
  };
  static Collected collected;
  collected = Collected();
  instance_->overrideCallback.encoder = [](QelCodecPlugInInstance* instance, QelDataBuffer* payload,
                                           const QelEncodedFrameInfo*, void* opaque) -> QelUint {
    collected.instance = instance;
    collected.length = payload->length;
    collected.opaque = opaque;
    ++collected.calls;
    return 3;
  };
  QelEncodedFrameInfo info;
  QelEncodedFrameInfoConstruct(&info, 320, false, QEL_TIME_INFINITE);
  int context = 0;
  EXPECT_EQ(3u, QelEncoderPlugInSendEncodedFrame(instance_, Payload("abcd"), &info, &context, false));
  QelDataBufferDestruct(&payload_);
  EXPECT_EQ(1, collected.calls);
  EXPECT_EQ(instance_, collected.instance);
  EXPECT_EQ(4u, collected.length);
  EXPECT_EQ(&context, collected.opaque);
  EXPECT_TRUE(host_.sentPackets().empty());
}

TEST_F(EncoderPlugInTest, WithoutOwnerOrOverrideNothingIsSent) {
  Make("OPUS", false);
  QelEncodedFrameInfo info;
  QelEncodedFrameInfoConstruct(&info, 0, false, 0);
  EXPECT_EQ(0u, QelEncoderPlugInSendEncodedFrame(instance_, Payload("x"), &info, nullptr, false));
  QelDataBufferDestruct(&payload_);
  EXPECT_EQ(0u, QelEncoderPlugInGetSendRate(instance_));
  EXPECT_FALSE(QelEncoderPlugInSetRetransmissionCacheSize(instance_, 1024));
  EXPECT_EQ(255u, QelEncoderPlugInGetPayloadType(instance_));
  void* context = &context;
  EXPECT_EQ(nullptr, QelEncoderPlugInFindEncoder(instance_, codec_->get(), &context));
}

TEST_F(EncoderPlugInTest, SendRateComesFromTheCallbackBeforeTheOwner) {
  Make("OPUS", true);
  host_.SetSendRate(64000);
  EXPECT_EQ(64000u, QelEncoderPlugInGetSendRate(instance_));
  instance_->sendRateCallback = [](QelCodecPlugInInstance*) -> QelUint { return 12345; };
  EXPECT_EQ(12345u, QelEncoderPlugInGetSendRate(instance_));
}

TEST_F(EncoderPlugInTest, RetransmissionCacheSizeReachesTheOwner) {
  Make("H264", true);
  EXPECT_TRUE(QelEncoderPlugInSetRetransmissionCacheSize(instance_, 1024));
  EXPECT_TRUE(QelEncoderPlugInSetRetransmissionCacheSize(instance_, 0));
  EXPECT_EQ(std::vector<QelUint>({1024, 0}), host_.cacheSizes());
}

// The payload type of the instance's own codec, 255 when the connection binds
// none or answers something RTP cannot carry.
TEST_F(EncoderPlugInTest, PayloadTypeOfTheInstancesCodec) {
  struct Case {
    const char* bound;
    QelUint payloadType;
    QelUint expected;
  };
  const Case cases[] = {{"opus", 111, 111}, {"PCMU", 0, 255}, {"OPUS", 0, 0}, {"Opus", 127, 127}, {"OPUS", 300, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bound << " " << c.payloadType);
    QelFakeCodecHost host;
    host.SetPayloadType(c.bound, c.payloadType);
    TestCodec codec(QEL_MEDIATYPE_Audio, "OPUS", 48000, allocator_);
    int destructions = 0;
    QelCodecPlugInInstance* instance =
        qel::test::NewTestEncoder(&functions_, codec.get(), host.sender(), &destructions, allocator_);
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(c.expected, QelEncoderPlugInGetPayloadType(instance));
    QelEncoderPlugInRelease(instance);
  }
}

TEST_F(EncoderPlugInTest, FindEncoderAsksTheOwnersRegistry) {
  Make("RED", true);
  const QelEncoderPlugInFunctions opus = qel::test::TestEncoderFunctions();
  int registryContext = 0;
  host_.RegisterEncoder("OPUS", &opus, &registryContext);
  TestCodec subFormat(QEL_MEDIATYPE_Audio, "opus", 48000, allocator_);
  TestCodec unknown(QEL_MEDIATYPE_Audio, "G722", 8000, allocator_);
  void* context = nullptr;
  EXPECT_EQ(&opus, QelEncoderPlugInFindEncoder(instance_, subFormat.get(), &context));
  EXPECT_EQ(&registryContext, context);
  EXPECT_EQ(nullptr, QelEncoderPlugInFindEncoder(instance_, unknown.get(), &context));
}

}  // namespace
