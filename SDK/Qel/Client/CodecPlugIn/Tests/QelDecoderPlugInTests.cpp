#include "CodecPlugIn/QelCodecPlugIn.h"
#include "CodecPlugIn/Tests/QelTestPlugIns.h"
#include "Support/QelFakeCodecHost.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::QelFakeCodecHost;
using qel::test::TestCodec;

// One decoder instance of a codec on the fake host (or on no owner).
class DecoderPlugInTest : public testing::Test {
 protected:
  void Make(const char* name, QelUint clockRate, bool withOwner) {
    codec_ = std::make_unique<TestCodec>(QEL_MEDIATYPE_Audio, name, clockRate, allocator_.get());
    instance_ = qel::test::NewTestDecoder(&functions_, codec_->get(), withOwner ? host_.receiver() : nullptr,
                                          &destructions_, allocator_);
    ASSERT_NE(nullptr, instance_);
  }
  void TearDown() override {
    if (instance_ != nullptr) QelDecoderPlugInRelease(instance_);
    codec_.reset();
  }
  // Collects what the override receives, as a composite decoder would.
  void InstallOverride() {
    instance_->overrideCallback.decoder = [](const QelSharedPtr_QelMediaFrame* frame, void* context) -> QelBool {
      static_cast<std::vector<QelMediaFrame*>*>(context)->push_back(frame->object);
      return true;
    };
  }

  CountingAllocator allocator_;
  QelFakeCodecHost host_;
  QelDecoderPlugInFunctions functions_ = qel::test::TestDecoderFunctions();
  std::unique_ptr<TestCodec> codec_;
  QelCodecPlugInInstance* instance_ = nullptr;
  int destructions_ = 0;
};

// A decoded frame, released with the test.
class Frame {
 public:
  explicit Frame(QelAllocator* allocator) {
    QelMediaFormat format;
    QelMediaFormatConstructCStr(&format, "in16");
    const QelUint8 samples[4] = {1, 2, 3, 4};
    EXPECT_NE(nullptr,
              QelMediaFrameCreate(&frame_, samples, sizeof samples, &format, QEL_MEDIATYPE_Audio, nullptr, allocator));
  }
  ~Frame() { QelSharedPtr_QelMediaFrameDestruct(&frame_); }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  const QelSharedPtr_QelMediaFrame* get() const { return &frame_; }

 private:
  QelSharedPtr_QelMediaFrame frame_;
};

TEST_F(DecoderPlugInTest, FramesGoToTheOwner) {
  Make("OPUS", 48000, true);
  Frame frame(allocator_);
  EXPECT_TRUE(QelDecoderPlugInDeliverFrame(instance_, frame.get(), nullptr));
  ASSERT_EQ(1u, host_.deliveredFrames().size());
  EXPECT_EQ(frame.get()->object, host_.deliveredFrames()[0].object);
}

// The edge of the contract: an override takes every frame, and the owner's
// lost and concealed counts never move for such a decoder.
TEST_F(DecoderPlugInTest, AnOverrideTakesFramesAndKeepsTheOwnersCountsStill) {
  Make("SPEEX", 16000, true);
  std::vector<QelMediaFrame*> collected;
  InstallOverride();
  EXPECT_TRUE(QelDecoderPlugInHasOverride(instance_));
  Frame frame(allocator_);
  EXPECT_TRUE(QelDecoderPlugInDeliverFrame(instance_, frame.get(), &collected));
  QelDecoderPlugInAddLostPackets(instance_, 3);
  QelDecoderPlugInAddConcealedFrames(instance_, 2);
  EXPECT_EQ(std::vector<QelMediaFrame*>({frame.get()->object}), collected);
  EXPECT_TRUE(host_.deliveredFrames().empty());
  EXPECT_EQ(0u, host_.lostPackets());
  EXPECT_EQ(0u, host_.concealedFrames());
}

TEST_F(DecoderPlugInTest, LostAndConcealedCountsReachTheOwner) {
  Make("OPUS", 48000, true);
  QelDecoderPlugInAddLostPackets(instance_, 3);
  QelDecoderPlugInAddLostPackets(instance_, 4);
  QelDecoderPlugInAddConcealedFrames(instance_, 2);
  EXPECT_EQ(7u, host_.lostPackets());
  EXPECT_EQ(2u, host_.concealedFrames());
}

// The owner keeps three decoder counters; an index from the plug-in outside
// 0 to 2 must never reach it.
TEST_F(DecoderPlugInTest, DecoderCountersTakeOnlyIndexesZeroToTwo) {
  Make("H264", 90000, true);
  struct Case {
    QelInt index;
    QelUint amount;
    bool reachesOwner;
  };
  const Case cases[] = {{0, 100, true}, {1, 20, true},  {2, 3, true},        {2, 4, true},
                        {3, 9, false},  {-1, 9, false}, {INT_MIN, 9, false}, {INT_MAX, 9, false}};
  std::size_t expectedCalls = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    QelDecoderPlugInAddDecoderCounter(instance_, c.index, c.amount);
    if (c.reachesOwner) ++expectedCalls;
    EXPECT_EQ(expectedCalls, host_.decoderCounterCalls());
  }
  EXPECT_EQ(100u, host_.decoderCounters()[0]);
  EXPECT_EQ(20u, host_.decoderCounters()[1]);
  EXPECT_EQ(7u, host_.decoderCounters()[2]);
}

TEST_F(DecoderPlugInTest, FeedbackRequestsReachTheOwner) {
  Make("H264", 90000, true);
  QelDecoderPlugInSendFir(instance_);
  QelDecoderPlugInSendFir(instance_);
  QelDecoderPlugInClearFir(instance_);
  EXPECT_EQ(2u, host_.firsSent());
  EXPECT_EQ(1u, host_.firsCleared());

  EXPECT_FALSE(QelDecoderPlugInIsNackPending(instance_, 7));
  EXPECT_TRUE(QelDecoderPlugInSendNack(instance_, 7));
  EXPECT_TRUE(QelDecoderPlugInIsNackPending(instance_, 7));
  EXPECT_TRUE(QelDecoderPlugInClearNack(instance_, 7));
  EXPECT_FALSE(QelDecoderPlugInIsNackPending(instance_, 7));
  host_.SetSendNackResult(false);
  EXPECT_FALSE(QelDecoderPlugInSendNack(instance_, 65535));
  EXPECT_EQ(std::vector<QelUint16>({7, 65535}), host_.nacksSent());
  EXPECT_EQ(std::vector<QelUint16>({7}), host_.nacksCleared());

  QelDecoderPlugInFrameNotDelivered(instance_, true);
  QelDecoderPlugInFrameNotDelivered(instance_, false);
  EXPECT_EQ(2u, host_.framesNotDelivered());
  EXPECT_EQ(1u, host_.framesNotDeliveredInterpolated());
  EXPECT_EQ(nullptr, QelDecoderPlugInGetThreadPool(instance_));
}

TEST_F(DecoderPlugInTest, TimesComeFromTheOwnerAtTheCodecsClockRate) {
  Make("OPUS", 48000, true);
  EXPECT_EQ(QEL_TIME_INFINITE, QelDecoderPlugInGetPresentationTime(instance_, 1000));
  host_.SetSenderReport(1000000000000, 48000, 48000);
  EXPECT_EQ(1000000000000 + 20000000, QelDecoderPlugInGetPresentationTime(instance_, 48000 + 960));
  EXPECT_EQ(1000000000000 - 1000000000, QelDecoderPlugInGetPresentationTime(instance_, 0));

  EXPECT_EQ(0, QelDecoderPlugInGetElapsedTime(instance_, 4000000000u));
  EXPECT_EQ(20000000, QelDecoderPlugInGetElapsedTime(instance_, 4000000960u));
  EXPECT_EQ(std::vector<QelUint>({48000, 48000}), host_.elapsedClockRates());
}

// A decoder serving a composite plug-in alone gets neutral answers.
TEST_F(DecoderPlugInTest, WithoutOwnerTheAnswersAreNeutral) {
  struct Case {
    QelUint clockRate;
    QelUint timestamp;
    QelTime elapsed;
  };
  const Case cases[] = {{48000, 960, 20000000}, {8000, 4000000000u, 500000000000000}, {0, 960, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clockRate);
    TestCodec codec(QEL_MEDIATYPE_Audio, "PCMU", c.clockRate, allocator_);
    int destructions = 0;
    QelCodecPlugInInstance* instance =
        qel::test::NewTestDecoder(&functions_, codec.get(), nullptr, &destructions, allocator_);
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(c.elapsed, QelDecoderPlugInGetElapsedTime(instance, c.timestamp));
    EXPECT_EQ(QEL_TIME_INFINITE, QelDecoderPlugInGetPresentationTime(instance, c.timestamp));
    Frame frame(allocator_);
    EXPECT_FALSE(QelDecoderPlugInDeliverFrame(instance, frame.get(), nullptr));
    EXPECT_FALSE(QelDecoderPlugInSendNack(instance, 1));
    EXPECT_FALSE(QelDecoderPlugInClearNack(instance, 1));
    EXPECT_FALSE(QelDecoderPlugInIsNackPending(instance, 1));
    EXPECT_FALSE(QelDecoderPlugInGetSpeechDetected(instance));
    EXPECT_STREQ("", QelDecoderPlugInGetReceiverName(instance));
    QelDecoderPlugInAddDecoderCounter(instance, 0, 1);
    QelDecoderPlugInAddLostPackets(instance, 1);
    QelDecoderPlugInSendFir(instance);
    QelDecoderPlugInFrameNotDelivered(instance, false);
    EXPECT_EQ(nullptr, QelDecoderPlugInGetThreadPool(instance));
    void* context = nullptr;
    EXPECT_EQ(nullptr, QelDecoderPlugInFindDecoder(instance, codec.get(), &context));
    QelMediaCodec bound;
    EXPECT_FALSE(QelDecoderPlugInGetMediaCodecForPayloadType(instance, 0, &bound));
    QelDecoderPlugInRelease(instance);
  }
}

TEST_F(DecoderPlugInTest, OwnerDescribesItsSourceAndRegistry) {
  Make("RED", 48000, true);
  host_.SetName("Alice's microphone");
  host_.SetSpeechDetected(true);
  EXPECT_STREQ("Alice's microphone", QelDecoderPlugInGetReceiverName(instance_));
  EXPECT_TRUE(QelDecoderPlugInGetSpeechDetected(instance_));

  TestCodec opus(QEL_MEDIATYPE_Audio, "OPUS", 48000, allocator_);
  host_.BindPayloadType(111, opus.get());
  QelMediaCodec bound;
  ASSERT_TRUE(QelDecoderPlugInGetMediaCodecForPayloadType(instance_, 111, &bound));
  EXPECT_EQ(opus.get()->object, bound.object);
  QelMediaCodecDestruct(&bound);
  EXPECT_FALSE(QelDecoderPlugInGetMediaCodecForPayloadType(instance_, 112, &bound));

  const QelDecoderPlugInFunctions sub = qel::test::TestDecoderFunctions();
  host_.RegisterDecoder("opus", &sub, nullptr);
  void* context = &context;
  EXPECT_EQ(&sub, QelDecoderPlugInFindDecoder(instance_, opus.get(), &context));
  EXPECT_EQ(nullptr, context);
}

}  // namespace
