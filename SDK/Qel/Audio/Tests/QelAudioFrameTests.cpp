// Audio frames: shape checks at construction, external buffers, reshaping
// for reuse, the per-frame properties, duration and copying samples in.
#include "Audio/QelAudioFrame.h"
#include "Audio/Tests/QelAudioTestFrames.h"
#include "Media/Tests/QelMediaTestRelease.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using qel::test::AudioFormat;
using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RecordRelease;
using qel::test::RefusingAllocator;
using qel::test::ReleaseLog;

struct ShapeCase {
  const char* format;
  QelUint size;
  QelUint samples;
  QelUint channels;
  bool built;
  QelUint bitsPerSample;
};

TEST(AudioFrame, ConstructionChecksTheShape) {
  const ShapeCase cases[] = {
      {"in16", 1920, 480, 2, true, 16}, {"in16", 1920, 481, 2, false, 0}, {"in16", 0, 0, 3, true, 16},
      {"in16", 10, 5, 0, true, 16},     {"in16", 960, 480, 1, true, 16},  {"in16", 959, 480, 1, false, 0},
      {"fl32", 1920, 480, 1, true, 32}, {"fl32", 1919, 480, 1, false, 0}, {"abcd", 0, 480, 1, true, 0},
      {"NULL", 0, 0, 0, true, 0},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " size " << c.size << " samples " << c.samples);
    CountingAllocator allocator;
    const QelMediaFormat format = AudioFormat(c.format);
    QelAudioFrame frame{};
    const bool built = QelAudioFrameConstruct(&frame, &format, nullptr, c.size, c.samples, 48000, c.channels, nullptr,
                                              allocator) != nullptr;
    ASSERT_EQ(c.built, built);
    if (!built) {
      EXPECT_EQ(0u, allocator.liveBlocks());
      continue;
    }
    EXPECT_EQ(c.bitsPerSample, QelAudioFrameGetBitsPerSample(&frame));
    EXPECT_EQ(c.samples, QelAudioFrameGetNumberOfSamples(&frame));
    EXPECT_EQ(c.channels, QelAudioFrameGetNumberOfChannels(&frame));
    EXPECT_EQ(48000u, QelAudioFrameGetSampleRate(&frame));
    EXPECT_EQ(c.size, QelAudioFrameGetDataSize(&frame));
    EXPECT_EQ(QEL_MEDIATYPE_Audio, QelMediaFrameGetType(frame.object));
    QelAudioFrameDestruct(&frame);
    allocator.ExpectNoLeaks();
  }
}

TEST(AudioFrame, CopiesInitialDataAndProperties) {
  CountingAllocator allocator;
  const QelMediaFormat format = AudioFormat("in16");
  const QelInt16 samples[4] = {1, -2, 3, -4};
  QelProperties properties;
  ASSERT_NE(nullptr, QelPropertiesConstruct(&properties, allocator));
  ASSERT_TRUE(QelPropertiesSetInt(&properties, "energy", -20, true));
  QelAudioFrame frame{};
  ASSERT_NE(nullptr,
            QelAudioFrameConstruct(&frame, &format, samples, sizeof samples, 4, 8000, 2, &properties, allocator));
  QelPropertiesDestruct(&properties);
  EXPECT_EQ(0, std::memcmp(samples, QelAudioFrameGetData(&frame), sizeof samples));
  EXPECT_EQ(-20, QelAudioFrameGetEnergy(&frame));
  QelAudioFrame copy;
  QelAudioFrameConstructCopy(&copy, &frame);
  EXPECT_FALSE(QelAudioFrameIsUnique(&frame));
  EXPECT_EQ(QelAudioFrameGetData(&frame), QelAudioFrameGetData(&copy));
  QelAudioFrameDestruct(&copy);
  EXPECT_TRUE(QelAudioFrameIsUnique(&frame));
  QelAudioFrameDestruct(&frame);
  allocator.ExpectNoLeaks();
}

TEST(AudioFrame, FailedConstructionLeavesNothing) {
  const std::size_t runs = ForEachRefusal([](RefusingAllocator& allocator) {
    const QelMediaFormat format = AudioFormat("fl32");
    QelAudioFrame frame{};
    if (QelAudioFrameConstruct(&frame, &format, nullptr, 64, 16, 16000, 1, nullptr, allocator) != nullptr) {
      QelAudioFrameDestruct(&frame);
    } else {
      EXPECT_EQ(nullptr, frame.ref);
    }
  });
  EXPECT_GE(runs, 3u);
}

TEST(AudioFrame, ExternalBufferIsReleasedOnceByTheLastReference) {
  CountingAllocator allocator;
  const QelMediaFormat format = AudioFormat("fl32");
  QelFloat32 samples[8] = {};
  ReleaseLog log;
  QelAudioFrame frame{};
  ASSERT_NE(nullptr, QelAudioFrameConstructWithExternalBuffer(&frame, &format, reinterpret_cast<QelUint8*>(samples),
                                                              sizeof samples, &log, RecordRelease, 8, 16000, 1, nullptr,
                                                              allocator));
  EXPECT_EQ(reinterpret_cast<QelUint8*>(samples), QelAudioFrameGetData(&frame));
  QelAudioFrame copy;
  QelAudioFrameConstructCopy(&copy, &frame);
  QelAudioFrameDestruct(&frame);
  EXPECT_EQ(0, log.calls);
  QelAudioFrameDestruct(&copy);
  EXPECT_EQ(1, log.calls);
  EXPECT_EQ(reinterpret_cast<QelUint8*>(samples), log.data);
  EXPECT_EQ(sizeof samples, log.size);
  allocator.ExpectNoLeaks();
}

TEST(AudioFrame, ExternalBufferStaysTheCallersWhenConstructionFails) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    const QelMediaFormat format = AudioFormat("in16");
    QelInt16 samples[4] = {};
    ReleaseLog log;
    QelAudioFrame frame{};
    if (QelAudioFrameConstructWithExternalBuffer(&frame, &format, reinterpret_cast<QelUint8*>(samples), sizeof samples,
                                                 &log, RecordRelease, 4, 8000, 1, nullptr, allocator) != nullptr) {
      QelAudioFrameDestruct(&frame);
      EXPECT_EQ(1, log.calls);
    } else {
      EXPECT_EQ(0, log.calls);
    }
  });
}

// A "NULL" frame has neither rate nor channels: its duration is 0, not a
// division by zero.
TEST(AudioFrame, DurationCoversEveryShape) {
  struct Case {
    QelUint samples, rate, channels;
    QelInt64 nanoseconds;
  };
  const Case cases[] = {{960, 48000, 2, 10000000},
                        {160, 8000, 1, 20000000},
                        {5760, 48000, 1, 120000000},
                        {441, 44100, 1, 10000000},
                        {0, 48000, 2, 0},
                        {0, 0, 0, 0},
                        {4294967294u, 1, 2, 2147483647000000000}};
  for (const Case& c : cases) {
    CountingAllocator allocator;
    const QelMediaFormat format = AudioFormat("abcd");
    QelAudioFrame frame{};
    ASSERT_NE(nullptr,
              QelAudioFrameConstruct(&frame, &format, nullptr, 0, c.samples, c.rate, c.channels, nullptr, allocator));
    EXPECT_EQ(c.nanoseconds, QelAudioFrameGetDuration(&frame)) << c.samples << " at " << c.rate;
    QelAudioFrameDestruct(&frame);
  }
  CountingAllocator allocator;
  QelAudioFrame empty{};
  ASSERT_NE(nullptr, QelAudioFrameConstructDefault(&empty, allocator));
  EXPECT_EQ(0, QelAudioFrameGetDuration(&empty));
  EXPECT_EQ(0u, QelAudioFrameGetBitsPerSample(&empty));
  EXPECT_EQ(nullptr, QelAudioFrameGetData(&empty));
  QelAudioFrameDestruct(&empty);
}

class AudioFrameReconstruct : public ::testing::Test {
 protected:
  void SetUp() override {
    const QelMediaFormat format = AudioFormat("fl32");
    ASSERT_NE(nullptr, QelAudioFrameConstruct(&frame_, &format, nullptr, 960 * 4, 960, 48000, 2, nullptr, allocator_));
    ASSERT_TRUE(QelAudioFrameSetEnergy(&frame_, -30));
    ASSERT_TRUE(QelAudioFrameSetSpeechDetected(&frame_, true));
    ASSERT_TRUE(QelAudioFrameSetDiscontinuityBit(&frame_, true));
    ASSERT_TRUE(QelMediaFrameSetTimes(&frame_, 5, 7));
  }
  void TearDown() override {
    QelAudioFrameDestruct(&frame_);
    allocator_.ExpectNoLeaks();
  }
  bool HasAnyFact() {
    QelBool value = false;
    return QelAudioFrameHasEnergy(&frame_) || QelAudioFrameGetSpeechDetected(&frame_, &value) ||
           QelAudioFrameGetDiscontinuityBit(&frame_, &value);
  }

  CountingAllocator allocator_;
  QelAudioFrame frame_{};
};

TEST_F(AudioFrameReconstruct, KeepsALargeEnoughBufferAndTheTimes) {
  QelUint8* buffer = QelAudioFrameGetData(&frame_);
  const QelMediaFormat in16 = AudioFormat("in16");
  EXPECT_EQ(QEL_AUDIOFRAME_RECONSTRUCT_KeptBuffer, QelAudioFrameReconstruct(&frame_, &in16, 960, 16000, 1));
  EXPECT_EQ(buffer, QelAudioFrameGetData(&frame_));
  EXPECT_EQ(16u, QelAudioFrameGetBitsPerSample(&frame_));
  EXPECT_EQ(16000u, QelAudioFrameGetSampleRate(&frame_));
  EXPECT_EQ(1u, QelAudioFrameGetNumberOfChannels(&frame_));
  EXPECT_FALSE(HasAnyFact());
  EXPECT_EQ(7, QelMediaFrameGetTimestamp(&frame_));
}

TEST_F(AudioFrameReconstruct, MakesANewFrameWhenTheBufferIsTooSmall) {
  const QelMediaFormat fl32 = AudioFormat("fl32");
  EXPECT_EQ(QEL_AUDIOFRAME_RECONSTRUCT_NewBuffer, QelAudioFrameReconstruct(&frame_, &fl32, 1920, 48000, 2));
  EXPECT_EQ(1920u * 4, QelAudioFrameGetDataSize(&frame_));
  EXPECT_EQ(1920u, QelAudioFrameGetNumberOfSamples(&frame_));
  EXPECT_FALSE(HasAnyFact());
  EXPECT_EQ(QEL_TIME_INFINITE, QelMediaFrameGetTimestamp(&frame_));
}

TEST_F(AudioFrameReconstruct, RefusesSharedFramesAndBadShapes) {
  const QelMediaFormat fl32 = AudioFormat("fl32");
  QelAudioFrame other;
  QelAudioFrameConstructCopy(&other, &frame_);
  EXPECT_EQ(QEL_AUDIOFRAME_RECONSTRUCT_Failed, QelAudioFrameReconstruct(&frame_, &fl32, 10, 8000, 1));
  QelAudioFrameDestruct(&other);
  EXPECT_EQ(QEL_AUDIOFRAME_RECONSTRUCT_Failed, QelAudioFrameReconstruct(&frame_, &fl32, 481, 8000, 2));
  EXPECT_EQ(960u, QelAudioFrameGetNumberOfSamples(&frame_));
  EXPECT_EQ(2u, QelAudioFrameGetNumberOfChannels(&frame_));
  EXPECT_EQ(-30, QelAudioFrameGetEnergy(&frame_));
  QelAudioFrame empty{};
  EXPECT_EQ(QEL_AUDIOFRAME_RECONSTRUCT_Failed, QelAudioFrameReconstruct(&empty, &fl32, 10, 8000, 1));
}

TEST(AudioFrame, PropertiesAnswerAsSpecifiedWhenAbsentOrOfAnotherKind) {
  CountingAllocator allocator;
  QelAudioFrame frame = qel::test::MakeIn16Frame(allocator, 480);
  EXPECT_EQ(-96, QelAudioFrameGetEnergy(&frame));
  EXPECT_FALSE(QelAudioFrameHasEnergy(&frame));
  QelBool speech = true;
  EXPECT_FALSE(QelAudioFrameGetSpeechDetected(&frame, &speech));
  EXPECT_FALSE(speech);
  QelBool marker = true;
  EXPECT_FALSE(QelAudioFrameGetDiscontinuityBit(&frame, &marker));
  EXPECT_TRUE(marker);

  ASSERT_TRUE(QelPropertiesSetBool(QelAudioFrameGetProperties(&frame), "energy", true, true));
  EXPECT_EQ(-96, QelAudioFrameGetEnergy(&frame));
  EXPECT_FALSE(QelAudioFrameHasEnergy(&frame));

  ASSERT_TRUE(QelAudioFrameSetEnergy(&frame, -12));
  ASSERT_TRUE(QelAudioFrameSetEnergy(&frame, -13));
  EXPECT_EQ(-13, QelAudioFrameGetEnergy(&frame));
  ASSERT_TRUE(QelAudioFrameSetSpeechDetected(&frame, true));
  EXPECT_TRUE(QelAudioFrameGetSpeechDetected(&frame, &speech));
  EXPECT_TRUE(speech);
  ASSERT_TRUE(QelAudioFrameSetDiscontinuityBit(&frame, false));
  EXPECT_TRUE(QelAudioFrameGetDiscontinuityBit(&frame, &marker));
  EXPECT_FALSE(marker);
  QelAudioFrameDestruct(&frame);
}

// The count is held against the buffer as well as against the frame's
// samples, so a count past the buffer writes nothing.
TEST(AudioFrame, CopyFromBufferChecksFormatAndCount) {
  CountingAllocator allocator;
  QelAudioFrame frame = qel::test::MakeIn16Frame(allocator, 4);
  const std::vector<QelInt16> source = {7, 8, 9, 10, 11};
  const QelMediaFormat in16 = AudioFormat("in16");
  const QelMediaFormat fl32 = AudioFormat("fl32");
  struct Case {
    const QelMediaFormat* format;
    QelUint count;
    bool copied;
  };
  const Case cases[] = {{&fl32, 4, false}, {&in16, 3, false}, {&in16, 5, false}, {&in16, 4, true}};
  for (const Case& c : cases) {
    std::memset(QelAudioFrameGetData(&frame), 0, 8);
    EXPECT_EQ(c.copied, QelAudioFrameCopyFromBuffer(&frame, source.data(), c.count, c.format)) << c.count;
    const auto* samples = reinterpret_cast<const QelInt16*>(QelAudioFrameGetData(&frame));
    EXPECT_EQ(c.copied ? 10 : 0, samples[3]);
  }
  QelAudioFrameDestruct(&frame);
  allocator.ExpectNoLeaks();
}

TEST(AudioFrame, SharesOnlyMediaFramesBuiltAsAudioFrames) {
  CountingAllocator allocator;
  const QelMediaFormat format = AudioFormat("in16");
  QelSharedPtr_QelMediaFrame video, plainAudio;
  ASSERT_NE(nullptr, QelMediaFrameCreate(&video, nullptr, 0, &format, QEL_MEDIATYPE_Video, nullptr, allocator));
  ASSERT_NE(nullptr, QelMediaFrameCreate(&plainAudio, nullptr, 0, &format, QEL_MEDIATYPE_Audio, nullptr, allocator));
  QelAudioFrame audio = qel::test::MakeIn16Frame(allocator, 8);
  QelAudioFrame shared{};
  EXPECT_EQ(nullptr, QelAudioFrameConstructFromMediaFrame(&shared, &video));
  EXPECT_EQ(nullptr, QelAudioFrameConstructFromMediaFrame(&shared, &plainAudio));
  ASSERT_NE(nullptr, QelAudioFrameConstructFromMediaFrame(&shared, &audio));
  EXPECT_EQ(8u, QelAudioFrameGetNumberOfSamples(&shared));
  QelAudioFrameAssign(&shared, &shared);
  EXPECT_FALSE(QelAudioFrameIsUnique(&audio));
  QelAudioFrameDestruct(&shared);
  QelAudioFrameDestruct(&audio);
  QelSharedPtr_QelMediaFrameDestruct(&video);
  QelSharedPtr_QelMediaFrameDestruct(&plainAudio);
  allocator.ExpectNoLeaks();
}

}  // namespace
