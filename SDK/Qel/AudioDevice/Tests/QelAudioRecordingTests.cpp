// Debug recordings: the WAV header of each form and format, names from the
// per-thread identifier, refused frames and names that would leave the
// recording folder, buffered samples written out at the end, and a full
// recording refusing more rather than wrapping its sizes.
#include "Audio/QelAudioSampleFormat.h"
#include "AudioDevice/QelAudioRecording.h"
#include "AudioDevice/QelAudioTimeStamp.h"
#include "AudioDevice/Tests/QelWavTestFiles.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

namespace {

using qel::test::CountingAllocator;

std::vector<std::uint8_t> RecordingFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t RecordingLe32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

std::uint16_t RecordingLe16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | b[at + 1] << 8; }

// A scratch recording folder of this process, set as the base folder.
class RecordingFolder {
 public:
  RecordingFolder() : path_(qel::test::WavScratchPath("recordings")) {
    std::filesystem::create_directories(path_ + "/sub");
    QelAudioRecordingSetBaseFolder(path_.c_str());
  }
  ~RecordingFolder() {
    QelAudioRecordingSetBaseFolder(nullptr);
    std::filesystem::remove_all(path_);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

class AudioRecording : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QelAudioRecordingInitialize()); }
  void TearDown() override { QelAudioRecordingUninitialize(); }
};

QelMediaFormat RecordingFormat(QelUint code) {
  QelMediaFormat format;
  QelMediaFormatConstruct(&format, code);
  return format;
}

TEST_F(AudioRecording, HeaderAndSamplesOfEachFormAndFormat) {
  struct Case {
    bool singleThreaded;
    QelUint code, rate, channels, samples;
    std::uint16_t tag, bits;
  } cases[] = {
      {false, QEL_AUDIOFORMAT_In16, 48000, 2, 96000, 1, 16},
      {true, QEL_AUDIOFORMAT_In16, 48000, 2, 96000, 1, 16},
      {false, QEL_AUDIOFORMAT_Fl32, 16000, 1, 1000, 3, 32},
      {true, QEL_AUDIOFORMAT_Fl32, 32000, 1, 0, 3, 32},
  };
  RecordingFolder folder;
  ASSERT_TRUE(QelAudioRecordingSetUniqueIDCStr("240131_093000"));
  for (const Case& c : cases) {
    CountingAllocator allocator;
    const QelMediaFormat format = RecordingFormat(c.code);
    QelAudioRecording recording;
    ASSERT_NE(nullptr, c.singleThreaded ? QelAudioRecordingConstructSingleThreaded(
                                              &recording, "sub/rec", "stage", c.rate, c.channels, &format, allocator)
                                        : QelAudioRecordingConstruct(&recording, "sub/rec", "stage", c.rate, c.channels,
                                                                     &format, allocator));
    const QelUint bytes = c.bits / 8;
    std::vector<std::uint8_t> samples(std::size_t(c.samples) * bytes);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::uint8_t(i * 13 + 1);
    for (QelUint done = 0; done < c.samples; done += 960) {
      const QelUint count = std::min<QelUint>(960, c.samples - done);
      ASSERT_TRUE(QelAudioRecordingInsertSamples(&recording, samples.data() + std::size_t(done) * bytes, count));
    }
    QelAudioRecordingDestruct(&recording);
    const std::vector<std::uint8_t> file = RecordingFileBytes(folder.File("sub/rec_240131_093000_stage.wav"));
    const std::uint32_t dataSize = c.samples * bytes;
    ASSERT_EQ(44u + dataSize, file.size());
    EXPECT_EQ("RIFF", std::string(file.begin(), file.begin() + 4));
    EXPECT_EQ(36u + dataSize, RecordingLe32(file, 4));
    EXPECT_EQ("WAVEfmt ", std::string(file.begin() + 8, file.begin() + 16));
    EXPECT_EQ(16u, RecordingLe32(file, 16));
    EXPECT_EQ(c.tag, RecordingLe16(file, 20));
    EXPECT_EQ(c.channels, RecordingLe16(file, 22));
    EXPECT_EQ(c.rate, RecordingLe32(file, 24));
    EXPECT_EQ(c.rate * c.channels * bytes, RecordingLe32(file, 28));
    EXPECT_EQ(c.channels * bytes, RecordingLe16(file, 32));
    EXPECT_EQ(c.bits, RecordingLe16(file, 34));
    EXPECT_EQ("data", std::string(file.begin() + 36, file.begin() + 40));
    EXPECT_EQ(dataSize, RecordingLe32(file, 40));
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), file.begin() + 44));
  }
}

TEST_F(AudioRecording, NameJoinsPrefixThreadIdentifierAndStage) {
  RecordingFolder folder;
  CountingAllocator allocator;
  const QelMediaFormat format = RecordingFormat(QEL_AUDIOFORMAT_Fl32);
  ASSERT_TRUE(QelAudioRecordingSetUniqueIDCStr("240131_093000"));
  QelAudioRecording recording;
  ASSERT_NE(nullptr,
            QelAudioRecordingConstruct(&recording, "sub/ZOKET_audio", "capture_2_aec", 16000, 1, &format, allocator));
  EXPECT_STREQ("sub/ZOKET_audio_240131_093000_capture_2_aec", QelStringCStr(QelAudioRecordingGetName(&recording)));
  QelAudioRecordingDestruct(&recording);
  EXPECT_TRUE(std::filesystem::exists(folder.File("sub/ZOKET_audio_240131_093000_capture_2_aec.wav")));

  // A thread that never set an identifier leaves that part out.
  std::thread other([&] {
    QelAudioRecording fresh;
    ASSERT_NE(nullptr,
              QelAudioRecordingConstruct(&fresh, "sub/ZOKET_audio", "capture_2_aec", 16000, 1, &format, allocator));
    EXPECT_STREQ("sub/ZOKET_audio_capture_2_aec", QelStringCStr(QelAudioRecordingGetName(&fresh)));
    QelAudioRecordingDestruct(&fresh);
  });
  other.join();
  EXPECT_TRUE(std::filesystem::exists(folder.File("sub/ZOKET_audio_capture_2_aec.wav")));
}

TEST_F(AudioRecording, TimeStampIsTwoDigitFieldsOfTheLocalTime) {
  CountingAllocator allocator;
  QelAudioTimeStamp stamp;
  ASSERT_NE(nullptr, QelAudioTimeStampConstruct(&stamp, allocator));
  const QelString* text = QelAudioTimeStampGetTimeStamp(&stamp);
  ASSERT_NE(nullptr, text);
  EXPECT_TRUE(
      std::regex_match(QelStringCStr(text), std::regex("[0-9]{2}[01][0-9][0-3][0-9]_[0-2][0-9][0-5][0-9][0-6][0-9]")))
      << QelStringCStr(text);
  QelAudioTimeStampDestruct(&stamp);
  ASSERT_TRUE(QelAudioRecordingSetUniqueID());
  QelString id;
  QelStringConstructDefault(&id, allocator);
  ASSERT_TRUE(QelAudioRecordingGetUniqueID(&id));
  EXPECT_EQ(13u, QelStringLength(&id));
  QelStringDestruct(&id);
}

TEST_F(AudioRecording, RefusesFramesOfAnotherShapeAndNamesOutsideTheFolder) {
  RecordingFolder folder;
  CountingAllocator allocator;
  const QelMediaFormat in16 = RecordingFormat(QEL_AUDIOFORMAT_In16);
  QelAudioRecording recording;
  ASSERT_NE(nullptr, QelAudioRecordingConstruct(&recording, "shape", "", 16000, 1, &in16, allocator));
  struct Shape {
    QelUint code, rate, channels;
  } shapes[] = {{QEL_AUDIOFORMAT_In16, 48000, 1}, {QEL_AUDIOFORMAT_In16, 16000, 2}, {QEL_AUDIOFORMAT_Fl32, 16000, 1}};
  for (const Shape& s : shapes) {
    const QelMediaFormat format = RecordingFormat(s.code);
    QelAudioFrame frame;
    ASSERT_NE(nullptr,
              QelAudioFrameConstruct(&frame, &format, nullptr, 640, 160, s.rate, s.channels, nullptr, allocator));
    EXPECT_FALSE(QelAudioRecordingInsertAudioFrame(&recording, &frame));
    QelAudioFrameDestruct(&frame);
  }
  QelAudioFrame good;
  ASSERT_NE(nullptr, QelAudioFrameConstruct(&good, &in16, nullptr, 320, 160, 16000, 1, nullptr, allocator));
  EXPECT_TRUE(QelAudioRecordingInsertAudioFrame(&recording, &good));
  QelAudioFrameDestruct(&good);
  QelAudioRecordingDestruct(&recording);
  EXPECT_EQ(44u + 320u, RecordingFileBytes(folder.File("shape.wav")).size());

  const struct {
    const char* prefix;
    const char* stage;
  } refused[] = {{"../escape", "stage"},
                 {"/tmp/absolute", "stage"},
                 {"sub/../../escape", "stage"},
                 {"sub/..", "stage"},
                 {"..", "stage"},
                 {"", ".."},
                 {"sub", "../stage"},
                 {"sub", "/stage"}};
  for (const auto& r : refused) {
    EXPECT_EQ(nullptr, QelAudioRecordingConstruct(&recording, r.prefix, r.stage, 16000, 1, &in16, allocator))
        << r.prefix << " " << r.stage;
  }
  const QelMediaFormat other = RecordingFormat(QelAudioFormatCode("in24"));
  EXPECT_EQ(nullptr, QelAudioRecordingConstruct(&recording, "sub/x", "stage", 16000, 1, &other, allocator));
  EXPECT_EQ(nullptr, QelAudioRecordingConstruct(&recording, "missing/x", "stage", 16000, 1, &in16, allocator));
  EXPECT_EQ(nullptr, QelAudioRecordingConstructSingleThreaded(&recording, "sub/x", "stage", 0x40000000u, 4, &in16,
                                                              allocator));  // a byte rate beyond 32 bits
  QelAudioRecordingSetBaseFolder(nullptr);
  EXPECT_EQ(nullptr, QelAudioRecordingConstruct(&recording, "sub/x", "stage", 16000, 1, &in16, allocator));
}

TEST_F(AudioRecording, FullRecordingRefusesSamplesInsteadOfWrappingItsSizes) {
  RecordingFolder folder;
  CountingAllocator allocator;
  const QelMediaFormat fl32 = RecordingFormat(QEL_AUDIOFORMAT_Fl32);
  QelAudioRecording recording;
  ASSERT_NE(nullptr, QelAudioRecordingConstructSingleThreaded(&recording, "full", "", 16000, 1, &fl32, allocator));
  recording.samplesWritten = (0xFFFFFFFFu - 36) / 4 - 10;  // as if nearly 4 GiB had been written
  const float samples[20] = {};
  EXPECT_TRUE(QelAudioRecordingInsertSamples(&recording, samples, 10));
  EXPECT_FALSE(QelAudioRecordingInsertSamples(&recording, samples, 1));
  recording.samplesWritten = 0;
  QelAudioRecordingDestruct(&recording);
}

}  // namespace
