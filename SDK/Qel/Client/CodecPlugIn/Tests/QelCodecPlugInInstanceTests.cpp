#include "CodecPlugIn/QelCodecPlugIn.h"
#include "CodecPlugIn/Tests/QelTestPlugIns.h"
#include "Support/QelFakeCodecHost.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <thread>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::QelFakeCodecHost;
using qel::test::TestCodec;

// Hosts call slots by position: every slot sits where the contract puts it.
TEST(CodecPlugInTables, SlotsSitAtTheirPositions) {
  constexpr std::size_t slot = sizeof(void*);
  EXPECT_EQ(30 * slot, sizeof(QelEncoderPlugInFunctions));
  EXPECT_EQ(8 * slot, sizeof(QelDecoderPlugInFunctions));
  EXPECT_EQ(0 * slot, offsetof(QelEncoderPlugInFunctions, construct));
  EXPECT_EQ(2 * slot, offsetof(QelEncoderPlugInFunctions, sendFrame));
  EXPECT_EQ(16 * slot, offsetof(QelEncoderPlugInFunctions, processFir));
  EXPECT_EQ(19 * slot, offsetof(QelEncoderPlugInFunctions, stopQueue));
  EXPECT_EQ(25 * slot, offsetof(QelEncoderPlugInFunctions, isScalable));
  EXPECT_EQ(29 * slot, offsetof(QelEncoderPlugInFunctions, setProperties));
  EXPECT_EQ(2 * slot, offsetof(QelDecoderPlugInFunctions, receiveFrame));
  EXPECT_EQ(7 * slot, offsetof(QelDecoderPlugInFunctions, getNackWindow));
}

TEST(CodecPlugInInstance, ConstructionFillsTheHead) {
  CountingAllocator allocator;
  QelFakeCodecHost host;
  TestCodec codec(QEL_MEDIATYPE_Audio, "PCMU", 8000, allocator);
  const QelEncoderPlugInFunctions encoderFunctions = qel::test::TestEncoderFunctions();
  const QelDecoderPlugInFunctions decoderFunctions = qel::test::TestDecoderFunctions();
  int destructions = 0;

  QelCodecPlugInInstance* encoder =
      qel::test::NewTestEncoder(&encoderFunctions, codec.get(), host.sender(), &destructions, allocator);
  QelCodecPlugInInstance* decoder =
      qel::test::NewTestDecoder(&decoderFunctions, codec.get(), host.receiver(), &destructions, allocator);
  ASSERT_NE(nullptr, encoder);
  ASSERT_NE(nullptr, decoder);
  EXPECT_EQ(3, codec.useCount());  // the test's and one per instance
  EXPECT_EQ(codec.get()->object, encoder->codec.object);
  EXPECT_EQ(1, encoder->referenceCount);
  EXPECT_EQ(&encoderFunctions, encoder->functions.encoder);
  EXPECT_EQ(host.sender(), encoder->owner.sender);
  EXPECT_EQ(nullptr, encoder->overrideCallback.encoder);
  EXPECT_EQ(nullptr, encoder->sendRateCallback);
  EXPECT_EQ(1, decoder->referenceCount);
  EXPECT_EQ(&decoderFunctions, decoder->functions.decoder);
  EXPECT_EQ(host.receiver(), decoder->owner.receiver);
  EXPECT_FALSE(QelDecoderPlugInHasOverride(decoder));

  QelEncoderPlugInRelease(encoder);
  QelDecoderPlugInRelease(decoder);
  EXPECT_EQ(2, destructions);
  EXPECT_EQ(1, codec.useCount());
}

TEST(CodecPlugInInstance, WithoutACodecNothingIsMade) {
  QelCodecPlugInInstance instance;
  const QelEncoderPlugInFunctions functions = qel::test::TestEncoderFunctions();
  EXPECT_EQ(nullptr, QelEncoderPlugInConstructInstance(&instance, &functions, nullptr, nullptr));
}

// Only the release that drops the last reference destroys, and only once.
TEST(CodecPlugInInstance, LastReleaseDestroysOnce) {
  struct Case {
    bool decoder;
    int acquires;
  };
  const Case cases[] = {{false, 0}, {false, 3}, {true, 0}, {true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.decoder ? "decoder" : "encoder") << " acquires " << c.acquires);
    CountingAllocator allocator;
    TestCodec codec(QEL_MEDIATYPE_Audio, "OPUS", 48000, allocator);
    const QelEncoderPlugInFunctions encoderFunctions = qel::test::TestEncoderFunctions();
    const QelDecoderPlugInFunctions decoderFunctions = qel::test::TestDecoderFunctions();
    int destructions = 0;
    QelCodecPlugInInstance* instance =
        c.decoder ? qel::test::NewTestDecoder(&decoderFunctions, codec.get(), nullptr, &destructions, allocator)
                  : qel::test::NewTestEncoder(&encoderFunctions, codec.get(), nullptr, &destructions, allocator);
    ASSERT_NE(nullptr, instance);
    for (int i = 0; i < c.acquires; ++i)
      c.decoder ? QelDecoderPlugInAcquire(instance) : QelEncoderPlugInAcquire(instance);
    EXPECT_EQ(1 + c.acquires, instance->referenceCount);
    for (int i = 0; i < c.acquires; ++i)
      c.decoder ? QelDecoderPlugInRelease(instance) : QelEncoderPlugInRelease(instance);
    EXPECT_EQ(0, destructions);
    c.decoder ? QelDecoderPlugInRelease(instance) : QelEncoderPlugInRelease(instance);
    EXPECT_EQ(1, destructions);
  }
}

TEST(CodecPlugInInstanceConcurrency, ReferencesFromManyThreadsBalance) {
  CountingAllocator allocator;
  TestCodec codec(QEL_MEDIATYPE_Video, "H264", 90000, allocator);
  const QelDecoderPlugInFunctions functions = qel::test::TestDecoderFunctions();
  int destructions = 0;
  QelCodecPlugInInstance* instance =
      qel::test::NewTestDecoder(&functions, codec.get(), nullptr, &destructions, allocator);
  ASSERT_NE(nullptr, instance);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([instance] {
      for (int i = 0; i < 2000; ++i) {
        QelDecoderPlugInAcquire(instance);
        QelDecoderPlugInRelease(instance);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, destructions);
  EXPECT_EQ(1, instance->referenceCount);
  QelDecoderPlugInRelease(instance);
  EXPECT_EQ(1, destructions);
}

}  // namespace
