// Every slot of every audio plug-in's tables, as the host calls them: what is
// present, what is absent, and what the slots every audio codec answers alike
// give. Codec-specific answers are in each codec's own tests.
#include "AudioCodecs/QelAudioCodecs.h"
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
using qel::test::TestCodec;

struct AudioCodecSlotRow {
  const char* name;
  QelUint rate;
  QelUint channels;
  const QelEncoderPlugInFunctions* (*encoder)(void);
  const QelDecoderPlugInFunctions* (*decoder)(void);
  bool tuning;  // slots 27 to 29 present
  bool redundant;
};

class AudioCodecSlotTest : public testing::TestWithParam<AudioCodecSlotRow> {
 protected:
  AudioCodecSlotTest() {
    const AudioCodecSlotRow& row = GetParam();
    host_.RegisterEncoder("OPUS", QelOpusEncoderPlugInGetFunctions(), nullptr);
    host_.RegisterDecoder("OPUS", QelOpusDecoderPlugInGetFunctions(), nullptr);
    opus_ = std::make_unique<TestCodec>(QEL_MEDIATYPE_Audio, "OPUS", 48000, allocator_.get());
    codec_ = std::make_unique<TestCodec>(QEL_MEDIATYPE_Audio, row.name, row.rate, allocator_.get());
    codec_->get()->object->channels = row.channels;
    if (row.redundant) QelVector_QelMediaCodecPushBack(&codec_->get()->object->subFormats, opus_->get());
  }

  CountingAllocator allocator_;
  QelFakeCodecHost host_;
  std::unique_ptr<TestCodec> opus_;
  std::unique_ptr<TestCodec> codec_;
};

TEST_P(AudioCodecSlotTest, EncoderSlots) {
  const AudioCodecSlotRow& row = GetParam();
  const QelEncoderPlugInFunctions* functions = row.encoder();
  // Slot 25 is asked before any instance exists.
  EXPECT_FALSE(functions->isScalable(codec_->get()));
  QelCodecPlugInInstance* instance = functions->construct(nullptr, codec_->get(), host_.sender(), nullptr, allocator_);
  ASSERT_NE(nullptr, instance);
  QelMediaFormat in16, fl32;
  QelMediaFormatConstruct(&in16, QEL_AUDIOFORMAT_In16);
  QelMediaFormatConstruct(&fl32, QEL_AUDIOFORMAT_Fl32);
  EXPECT_TRUE(functions->isInputFormatSupported(instance, &in16));                   // 3
  EXPECT_FALSE(functions->isInputFormatSupported(instance, &fl32));                  // 3
  EXPECT_TRUE(functions->setInputFormat(instance, &in16));                           // 4
  EXPECT_FALSE(functions->setInputFormat(instance, &fl32));                          // 4
  functions->setServerParams(instance, nullptr);                                     // 5
  functions->setResourceManagerSettings(instance, nullptr, nullptr, nullptr, 1, 2);  // 6
  functions->setTargetBitRate(instance, 64000);                                      // 7
  EXPECT_EQ(0u, functions->getCurrentBitRate(instance));                             // 8
  functions->getNominalBitRate(instance);                                            // 9: values in each codec's tests
  functions->getPreferredBitRate(instance);                                          // 10
  QelUint minimum = 1, maximum = 0;
  functions->getBitRateRange(instance, &minimum, &maximum);  // 11
  EXPECT_LE(minimum, maximum);
  QelUint values[4] = {9, 9, 9, 9};
  functions->getOperatingPoint(instance, nullptr, values);  // 12
  for (QelUint value : values) EXPECT_EQ(0u, value);
  EXPECT_EQ(0u, functions->getPixelRateFactor(instance));                     // 13
  EXPECT_EQ(0u, functions->getRetransmissionCacheSize(instance));             // 14
  EXPECT_FALSE(functions->isRetransmissionUseful(instance));                  // 15
  functions->processFir(instance);                                            // 16
  functions->processReceiverReport(instance, 0, nullptr);                     // 17
  functions->stop(instance);                                                  // 18
  EXPECT_EQ(nullptr, functions->stopQueue);                                   // 19
  functions->notifyShaper(instance, 3);                                       // 20
  EXPECT_EQ(1u, functions->getLayerValue(instance));                          // 21
  functions->reserved22(instance);                                            // 22
  functions->pause(instance);                                                 // 23
  functions->resume(instance);                                                // 24
  EXPECT_EQ(0u, functions->getCurrentQuality(instance));                      // 26
  EXPECT_EQ(row.tuning, functions->setPacketInterval != nullptr);             // 27
  EXPECT_EQ(row.tuning, functions->setDiscontinuousTransmission != nullptr);  // 28
  EXPECT_EQ(row.tuning, functions->setProperties != nullptr);                 // 29
  if (row.tuning) {
    EXPECT_TRUE(functions->setPacketInterval(instance, 20));
    EXPECT_TRUE(functions->setDiscontinuousTransmission(instance, true));
    EXPECT_FALSE(functions->setProperties(instance, nullptr));
  }
  // 2 with a frame, then 1 through the last release.
  const std::vector<std::int16_t> samples = qel::test::ToneIn16(row.rate / 25, 1, row.rate);
  qel::test::TestAudioFrame frame = qel::test::TestAudioFrame::In16(samples, row.rate, 1, allocator_);
  EXPECT_TRUE(functions->sendFrame(instance, frame.get()));
  QelMediaFormatDestruct(&in16);
  QelMediaFormatDestruct(&fl32);
  QelEncoderPlugInRelease(instance);
}

TEST_P(AudioCodecSlotTest, DecoderSlots) {
  const AudioCodecSlotRow& row = GetParam();
  const QelDecoderPlugInFunctions* functions = row.decoder();
  QelCodecPlugInInstance* instance =
      functions->construct(nullptr, codec_->get(), host_.receiver(), nullptr, allocator_);
  ASSERT_NE(nullptr, instance);
  EXPECT_NE(nullptr, functions->receiveFrame);                         // 2
  EXPECT_EQ(nullptr, functions->setSelected);                          // 3
  EXPECT_EQ(1u, functions->getCapability(instance));                   // 4
  functions->reserved5(instance);                                      // 5
  EXPECT_EQ(row.redundant, functions->getPixelRateFactor != nullptr);  // 6
  if (row.redundant) {
    EXPECT_EQ(0u, functions->getPixelRateFactor(instance));
  }
  EXPECT_EQ(nullptr, functions->getNackWindow);  // 7
  EXPECT_FALSE(qel::test::ReceivePacket(instance, 1, 0, false, {}, allocator_, false));
  QelDecoderPlugInRelease(instance);  // 1
}

INSTANTIATE_TEST_SUITE_P(AudioCodecs, AudioCodecSlotTest,
                         testing::Values(AudioCodecSlotRow{"OPUS", 48000, 2, QelOpusEncoderPlugInGetFunctions,
                                                           QelOpusDecoderPlugInGetFunctions, true, false},
                                         AudioCodecSlotRow{"SPEEX", 32000, 1, QelSpeexEncoderPlugInGetFunctions,
                                                           QelSpeexDecoderPlugInGetFunctions, true, false},
                                         AudioCodecSlotRow{"SPEEX", 8000, 1, QelSpeexEncoderPlugInGetFunctions,
                                                           QelSpeexDecoderPlugInGetFunctions, true, false},
                                         AudioCodecSlotRow{"RED", 48000, 1, QelRedEncoderPlugInGetFunctions,
                                                           QelRedDecoderPlugInGetFunctions, false, true},
                                         AudioCodecSlotRow{"PCMU", 8000, 1, QelPcmuEncoderPlugInGetFunctions,
                                                           QelPcmuDecoderPlugInGetFunctions, false, false}),
                         [](const testing::TestParamInfo<AudioCodecSlotRow>& info) {
                           return std::string(info.param.name) + std::to_string(info.param.rate);
                         });

TEST(AudioCodecSharedTest, EncoderIsIdleHalfASecondAfterItsLastFrame) {
  QelAudioEncoderActivity activity;
  QelAudioEncoderActivityConstruct(&activity);
  EXPECT_FALSE(QelAudioEncoderActivityIsIdle(&activity));  // never given a frame
  QelAudioEncoderActivityMark(&activity);
  EXPECT_FALSE(QelAudioEncoderActivityIsIdle(&activity));
  activity.lastFrameTime.store(activity.lastFrameTime.load() - 600000000);
  EXPECT_TRUE(QelAudioEncoderActivityIsIdle(&activity));
}

TEST(AudioCodecSharedTest, HeaderOverhead) {
  EXPECT_EQ(15000u, QelAudioEncoderHeaderOverhead(48000, 0));
  EXPECT_EQ(24400u, QelAudioEncoderHeaderOverhead(48000, 960));
  EXPECT_EQ(12200u, QelAudioEncoderHeaderOverhead(32000, 1280));
  EXPECT_EQ(12200u, QelAudioEncoderHeaderOverhead(48000, 1920));
}

TEST(AudioCodecSharedTest, SequenceTracking) {
  struct Row {
    QelUint16 second;
    bool restart;
    bool taken;
    QelUint gap;
  };
  for (const Row& row : {Row{1001, false, true, 0}, Row{1101, false, true, 100}, Row{900, false, false, 0},
                         Row{1000, false, false, 0}, Row{static_cast<QelUint16>(1001 + 32767), false, true, 32767},
                         Row{static_cast<QelUint16>(1001 + 32768), false, false, 0}, Row{900, true, true, 0},
                         Row{static_cast<QelUint16>(1001 - 40000), false, true, 25536}}) {
    SCOPED_TRACE(row.second);
    QelAudioSequenceTracker tracker;
    QelAudioSequenceTrackerConstruct(&tracker);
    QelUint gap = 99;
    EXPECT_TRUE(QelAudioSequenceTrackerTake(&tracker, 1000, false, &gap));
    EXPECT_EQ(0u, gap);
    EXPECT_EQ(row.taken, static_cast<bool>(QelAudioSequenceTrackerTake(&tracker, row.second, row.restart, &gap)));
    if (row.taken) {
      EXPECT_EQ(row.gap, gap);
    }
  }
}

TEST(AudioCodecSharedTest, ModulesRegisterTheirCategoriesOnce) {
  struct Module {
    QelBool (*initialize)(void);
    void (*uninitialize)(void);
    QelAudioCodecLogCategoryId first;
  };
  for (const Module& module :
       {Module{QelOpusPlugInInitialize, QelOpusPlugInUninitialize, QEL_AUDIOCODECLOG_OpusPlugIn},
        Module{QelSpeexPlugInInitialize, QelSpeexPlugInUninitialize, QEL_AUDIOCODECLOG_SpeexPlugIn},
        Module{QelRedPlugInInitialize, QelRedPlugInUninitialize, QEL_AUDIOCODECLOG_RedPlugIn},
        Module{QelL16PlugInInitialize, QelL16PlugInUninitialize, QEL_AUDIOCODECLOG_L16PlugIn}}) {
    EXPECT_EQ(-1, QelAudioCodecLogCategory(module.first));
    ASSERT_TRUE(module.initialize());
    const QelInt category = QelAudioCodecLogCategory(module.first);
    EXPECT_GE(category, 0);
    ASSERT_TRUE(module.initialize());
    EXPECT_EQ(category, QelAudioCodecLogCategory(module.first));
    for (int i = 1; i < 3; ++i)
      EXPECT_GE(QelAudioCodecLogCategory(static_cast<QelAudioCodecLogCategoryId>(module.first + i)), 0);
    module.uninitialize();
    module.uninitialize();
    EXPECT_EQ(-1, QelAudioCodecLogCategory(module.first));
  }
  EXPECT_EQ(-1, QelAudioCodecLogCategory(QEL_AUDIOCODECLOG_Count));
}

}  // namespace
