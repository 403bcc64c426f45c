// The WAV reader: packets and their padding, times across a rewind, samples
// through a LIST chunk, and every refusal of a field that does not add up or
// a frame of another shape.
#include "Audio/QelAudioSampleFormat.h"
#include "AudioDevice/QelAudioWaveFileReader.h"
#include "AudioDevice/Tests/QelWavTestFiles.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using qel::test::CountingAllocator;
using qel::test::WavFields;

struct WaveReaderFixture {
  CountingAllocator allocator;
  QelAudioWaveFileReader reader{};
  bool open = false;

  bool Open(const std::string& path, QelUint interval) {
    QelString text;
    QelStringConstructCStr(&text, path.c_str(), allocator);
    open = QelAudioWaveFileReaderConstruct(&reader, &text, interval, allocator) != nullptr;
    QelStringDestruct(&text);
    return open;
  }
  ~WaveReaderFixture() {
    if (open) QelAudioWaveFileReaderDestruct(&reader);
  }
};

QelAudioFrame MakeFrame(QelUint code, QelUint samples, QelUint rate, QelUint channels, QelAllocator* allocator) {
  QelMediaFormat format;
  QelMediaFormatConstruct(&format, code);
  QelAudioFrame frame;
  const QelUint bytes = samples * (code == QEL_AUDIOFORMAT_Fl32 ? 4 : 2);
  EXPECT_NE(nullptr,
            QelAudioFrameConstruct(&frame, &format, nullptr, bytes, samples, rate, channels, nullptr, allocator));
  return frame;
}

std::vector<std::int16_t> Ramp(std::size_t count) {
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = std::int16_t(i * 7 - 3000);
  return samples;
}

TEST(AudioWaveFileReader, LastPacketIsPaddedAndTimesGoOnAcrossRewind) {
  const std::vector<std::int16_t> samples = Ramp(1000);
  const std::string path =
      qel::test::WriteWavScratch("reader_1000.wav", WavBytes(WavFields{}, qel::test::In16Payload(samples)));
  WaveReaderFixture f;
  ASSERT_TRUE(f.Open(path, 20));
  EXPECT_EQ(1000u, QelAudioWaveFileReaderGetNumberOfSamples(&f.reader));
  EXPECT_EQ(20000000, QelAudioWaveFileReaderGetPacketDuration(&f.reader));
  QelAudioFrame frame = MakeFrame(QEL_AUDIOFORMAT_In16, 960, 48000, 1, f.allocator);
  const auto* data = reinterpret_cast<const std::int16_t*>(QelAudioFrameGetData(&frame));
  QelBool more = false;
  ASSERT_TRUE(QelAudioWaveFileReaderFillAudioFrame(&f.reader, &frame, &more));
  EXPECT_TRUE(more);
  EXPECT_EQ(0, QelMediaFrameGetElapsedTime(&frame));
  EXPECT_EQ(samples[959], data[959]);
  ASSERT_TRUE(QelAudioWaveFileReaderFillAudioFrame(&f.reader, &frame, &more));
  EXPECT_FALSE(more);
  EXPECT_EQ(20000000, QelMediaFrameGetElapsedTime(&frame));
  EXPECT_EQ(samples[999], data[39]);
  for (int i = 40; i < 960; ++i) ASSERT_EQ(0, data[i]) << i;
  EXPECT_FALSE(QelAudioWaveFileReaderFillAudioFrame(&f.reader, &frame, &more));
  ASSERT_TRUE(QelAudioWaveFileReaderRewind(&f.reader));
  ASSERT_TRUE(QelAudioWaveFileReaderFillAudioFrame(&f.reader, &frame, &more));
  EXPECT_EQ(40000000, QelMediaFrameGetElapsedTime(&frame));
  EXPECT_EQ(samples[0], data[0]);
  ASSERT_TRUE(QelAudioWaveFileReaderFillSilence(&f.reader, &frame));
  EXPECT_EQ(60000000, QelMediaFrameGetElapsedTime(&frame));
  EXPECT_EQ(0, data[0]);
  QelAudioFrameDestruct(&frame);
  std::remove(path.c_str());
}

TEST(AudioWaveFileReader, FloatStereoBehindListChunkAndPartialFrameLeftOut) {
  std::vector<float> samples = {0.5f, -0.25f, 1.0f, -1.0f, 0.125f};  // two whole frames and half of one
  std::vector<std::uint8_t> payload(samples.size() * 4);
  std::memcpy(payload.data(), samples.data(), payload.size());
  WavFields fields;
  fields.tag = 3;
  fields.bits = 32;
  fields.channels = 2;
  fields.rate = 16000;
  fields.fmtSize = 18;
  fields.listBeforeData = true;
  const std::string path = qel::test::WriteWavScratch("reader_float.wav", WavBytes(fields, payload));
  WaveReaderFixture f;
  ASSERT_TRUE(f.Open(path, 10));
  EXPECT_EQ(QEL_AUDIOFORMAT_Fl32, QelMediaFormatGetCode(QelAudioWaveFileReaderGetFormat(&f.reader)));
  EXPECT_EQ(2u, QelAudioWaveFileReaderGetNumberOfChannels(&f.reader));
  EXPECT_EQ(4u, QelAudioWaveFileReaderGetNumberOfSamples(&f.reader));
  QelAudioFrame frame = MakeFrame(QEL_AUDIOFORMAT_Fl32, 320, 16000, 2, f.allocator);
  QelBool more = true;
  ASSERT_TRUE(QelAudioWaveFileReaderFillAudioFrame(&f.reader, &frame, &more));
  EXPECT_FALSE(more);
  const auto* data = reinterpret_cast<const float*>(QelAudioFrameGetData(&frame));
  EXPECT_EQ(std::vector<float>(samples.begin(), samples.begin() + 4), std::vector<float>(data, data + 4));
  EXPECT_EQ(0.0f, data[4]);
  QelAudioFrameDestruct(&frame);
  std::remove(path.c_str());
}

struct WaveRefusal {
  const char* name;
  WavFields fields;
  QelUint interval;
};

WavFields Bent(void (*bend)(WavFields&)) {
  WavFields fields;
  bend(fields);
  return fields;
}

TEST(AudioWaveFileReader, RefusesFilesWhoseFieldsDoNotAddUp) {
  const WaveRefusal cases[] = {
      {"24-bit PCM", Bent([](WavFields& f) { f.bits = 24; }), 20},
      {"8-bit PCM", Bent([](WavFields& f) { f.bits = 8; }), 20},
      {"tag 2", Bent([](WavFields& f) { f.tag = 2; }), 20},
      {"float of 16 bits", Bent([](WavFields& f) { f.tag = 3; }), 20},
      {"no channels", Bent([](WavFields& f) { f.channels = 0; }), 20},
      {"65535 channels", Bent([](WavFields& f) { f.channels = 65535; }), 20},
      {"rate 0", Bent([](WavFields& f) { f.rate = 0; }), 20},
      {"rate 4000000000", Bent([](WavFields& f) { f.rate = 4000000000u; }), 20},
      {"fmt of 14 bytes", Bent([](WavFields& f) { f.fmtSize = 14; }), 20},
      {"block align 1", Bent([](WavFields& f) { f.blockAlign = 1; }), 20},
      {"byte rate wrapped", Bent([](WavFields& f) { f.byteRate = 96000 + (std::int64_t(1) << 31); }), 20},
      {"data past the end", Bent([](WavFields& f) { f.dataSize = 0x7FFFFFF0; }), 20},
      {"interval 0", WavFields{}, 0},
      {"packet beyond any frame", Bent([](WavFields& f) {
         f.channels = 32;
         f.rate = 384000;
         f.bits = 32;
         f.tag = 3;
       }),
       0xFFFFFFFFu},
      {"packet of a partial frame", Bent([](WavFields& f) {
         f.channels = 2;
         f.rate = 1500;
       }),
       1},
  };
  const std::vector<std::uint8_t> payload = qel::test::In16Payload(Ramp(64));
  for (const WaveRefusal& c : cases) {
    const std::string path = qel::test::WriteWavScratch("reader_refused.wav", WavBytes(c.fields, payload));
    WaveReaderFixture f;
    EXPECT_FALSE(f.Open(path, c.interval)) << c.name;
    std::remove(path.c_str());
  }
  WaveReaderFixture missing;
  EXPECT_FALSE(missing.Open(qel::test::WavScratchPath("reader_missing.wav"), 20));
  const std::string notWave =
      qel::test::WriteWavScratch("reader_not_wave.wav", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '});
  WaveReaderFixture avi;
  EXPECT_FALSE(avi.Open(notWave, 20));
  std::remove(notWave.c_str());
}

TEST(AudioWaveFileReader, RefusesFramesOfAnotherShapeAndLeavesThemUnchanged) {
  const std::string path =
      qel::test::WriteWavScratch("reader_shape.wav", WavBytes(WavFields{}, qel::test::In16Payload(Ramp(2000))));
  WaveReaderFixture f;
  ASSERT_TRUE(f.Open(path, 20));
  struct Shape {
    const char* name;
    QelUint code, samples, rate, channels;
  } shapes[] = {
      {"rate", QEL_AUDIOFORMAT_In16, 960, 16000, 1},
      {"channels", QEL_AUDIOFORMAT_In16, 960, 48000, 2},
      {"format", QEL_AUDIOFORMAT_Fl32, 960, 48000, 1},
      {"short frame", QEL_AUDIOFORMAT_In16, 480, 48000, 1},
  };
  for (const Shape& s : shapes) {
    QelAudioFrame frame = MakeFrame(s.code, s.samples, s.rate, s.channels, f.allocator);
    std::memset(QelAudioFrameGetData(&frame), 0x5A, QelAudioFrameGetDataSize(&frame));
    QelBool more = false;
    EXPECT_FALSE(QelAudioWaveFileReaderFillAudioFrame(&f.reader, &frame, &more)) << s.name;
    EXPECT_FALSE(QelAudioWaveFileReaderFillSilence(&f.reader, &frame)) << s.name;
    EXPECT_EQ(0x5A, QelAudioFrameGetData(&frame)[QelAudioFrameGetDataSize(&frame) - 1]) << s.name;
    QelAudioFrameDestruct(&frame);
  }
  std::remove(path.c_str());
}

}  // namespace
