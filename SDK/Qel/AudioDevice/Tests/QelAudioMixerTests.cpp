// Streams and the mixer: the jitter buffer built at the first request,
// streams leaving and rejoining the active list, one stream passed through,
// several summed and clamped, volume, mute, "always output" and 16-bit output.
#include "AudioDevice/QelAudioMixer.h"
#include "AudioDevice/Tests/QelAudioDeviceTestFrames.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

namespace {

using qel::test::CountingAllocator;
using qel::test::DeviceTestFormat;
using qel::test::FirstSample;
using qel::test::MakeFl32Frame;

constexpr QelInt64 kMixerPeriod = 20000000;
constexpr QelUint kMixerSamples = 960;

class AudioMixer : public ::testing::Test {
 protected:
  void Build(QelBool alwaysOutput) {
    QelString name;
    QelStringConstructCStr(&name, "mix", allocator_);
    ASSERT_NE(nullptr, QelAudioMixerConstruct(&mixer_, &name, alwaysOutput, allocator_));
    QelStringDestruct(&name);
  }
  void TearDown() override {
    QelAudioFrameDestruct(&out_);
    for (QelAudioStream* stream : streams_) QelAudioMixerRemoveStream(&mixer_, stream);
    QelAudioMixerDestruct(&mixer_);
    allocator_.ExpectNoLeaks();
  }
  QelAudioStream* AddStream() {
    QelString name;
    QelStringConstructCStr(&name, "in", allocator_);
    QelAudioStream* stream = QelAudioMixerCreateStream(&mixer_, &name, false);
    QelStringDestruct(&name);
    streams_.push_back(stream);
    return stream;
  }
  QelBool Insert(QelAudioStream* stream, QelFloat32 value, int index) {
    QelAudioFrame frame = MakeFl32Frame(allocator_, kMixerSamples, value, (index + 1) * kMixerPeriod);
    const QelBool inserted = QelAudioStreamInsertAudioFrame(stream, &frame);
    QelAudioFrameDestruct(&frame);
    return inserted;
  }
  QelAudioFrame* Mix(QelUint code = QEL_AUDIOFORMAT_Fl32, QelUint rate = 48000) {
    const QelMediaFormat format = DeviceTestFormat(code);
    return QelAudioMixerImplConstructMixedAudioFrame(mixer_.object, &out_, rate, 1, &format, kMixerPeriod);
  }
  size_t ActiveCount() const {
    return static_cast<size_t>(mixer_.object->activeStreams.end - mixer_.object->activeStreams.begin);
  }

  CountingAllocator allocator_;
  QelAudioMixer mixer_{};
  std::vector<QelAudioStream*> streams_;
  QelAudioFrame out_{};
};

TEST_F(AudioMixer, StreamBuffersOnlyAfterTheFirstRequestAndRejoinsOnInsert) {
  Build(false);
  QelAudioStream* stream = AddStream();
  EXPECT_FALSE(Insert(stream, 0.25f, 0));  // no jitter buffer yet, but the stream is active now
  EXPECT_EQ(1u, ActiveCount());
  EXPECT_EQ(nullptr, Mix());  // builds the buffer; nothing to give: off the active list
  EXPECT_EQ(0u, ActiveCount());
  ASSERT_TRUE(Insert(stream, 0.25f, 1));
  EXPECT_EQ(1u, ActiveCount());
  ASSERT_NE(nullptr, Mix());
  EXPECT_EQ(0.25f, FirstSample(&out_));
  EXPECT_EQ(nullptr, Mix());
  EXPECT_EQ(0u, ActiveCount());
}

TEST_F(AudioMixer, OneStreamPassesUnclampedSeveralAreSummedAndClamped) {
  Build(false);
  QelAudioStream* a = AddStream();
  QelAudioStream* b = AddStream();
  Insert(a, 0.0f, 0);
  Insert(b, 0.0f, 0);
  Mix();  // builds both buffers
  ASSERT_TRUE(Insert(a, 1.5f, 1));
  ASSERT_NE(nullptr, Mix());
  EXPECT_EQ(1.5f, FirstSample(&out_));
  ASSERT_TRUE(Insert(a, 0.6f, 2));
  ASSERT_TRUE(Insert(b, 0.6f, 2));
  ASSERT_NE(nullptr, Mix());
  EXPECT_EQ(1.0f, FirstSample(&out_));
  ASSERT_TRUE(Insert(a, 0.25f, 3));
  ASSERT_TRUE(Insert(b, -0.5f, 3));
  ASSERT_NE(nullptr, Mix());
  EXPECT_EQ(-0.25f, FirstSample(&out_));
}

TEST_F(AudioMixer, VolumeMuteAndAlwaysOutput) {
  Build(true);
  QelAudioStream* stream = AddStream();
  Insert(stream, 0.0f, 0);
  ASSERT_NE(nullptr, Mix());  // silence without any contribution
  EXPECT_EQ(0.0f, FirstSample(&out_));
  EXPECT_EQ(QEL_AUDIO_SILENCE_DB, QelAudioFrameGetEnergy(&out_));
  QelAudioMixerSetVolume(&mixer_, 50);
  ASSERT_TRUE(Insert(stream, 0.5f, 1));
  ASSERT_NE(nullptr, Mix());
  EXPECT_EQ(0.25f, FirstSample(&out_));
  EXPECT_EQ(-12, QelAudioFrameGetEnergy(&out_));
  QelAudioMixerSetMute(&mixer_, true);
  ASSERT_TRUE(Insert(stream, 0.5f, 2));
  ASSERT_NE(nullptr, Mix());
  EXPECT_EQ(0.0f, FirstSample(&out_));
  EXPECT_EQ(QEL_AUDIO_SILENCE_DB, QelAudioFrameGetEnergy(&out_));
}

TEST_F(AudioMixer, SixteenBitRequestsGetAConvertedCopy) {
  Build(false);
  QelAudioStream* stream = AddStream();
  Insert(stream, 0.0f, 0);
  Mix(QEL_AUDIOFORMAT_In16);
  ASSERT_TRUE(Insert(stream, 0.5f, 1));
  ASSERT_NE(nullptr, Mix(QEL_AUDIOFORMAT_In16));
  EXPECT_EQ(QEL_AUDIOFORMAT_In16, out_.object->format.code);
  EXPECT_EQ(16384, reinterpret_cast<const QelInt16*>(QelAudioFrameGetData(&out_))[0]);
  EXPECT_TRUE(QelAudioFrameIsEmpty(&mixer_.object->floatFrame));
  const QelMediaFormat other = DeviceTestFormat(QEL_AUDIOFORMAT_Null);
  EXPECT_EQ(nullptr, QelAudioMixerImplConstructMixedAudioFrame(mixer_.object, &out_, 48000, 1, &other, kMixerPeriod));
}

TEST_F(AudioMixer, ARateChangeRebuildsTheStreamBufferAndLosesItsAudio) {
  Build(false);
  QelAudioStream* stream = AddStream();
  Insert(stream, 0.0f, 0);
  Mix();
  ASSERT_TRUE(Insert(stream, 0.5f, 1));
  EXPECT_EQ(nullptr, Mix(QEL_AUDIOFORMAT_Fl32, 16000));  // a new, empty buffer of 16 kHz
  ASSERT_TRUE(Insert(stream, 0.5f, 2));                  // re-cut to the new rate
  ASSERT_NE(nullptr, Mix(QEL_AUDIOFORMAT_Fl32, 16000));
  EXPECT_EQ(320u, QelAudioFrameGetNumberOfSamples(&out_));
}

}  // namespace
