// WAV files of outside writers: raw samples wrapped by sox and by ffmpeg (mono
// and stereo, plain, float with a fact chunk, the extensible form, LIST chunks
// of odd-sized entries) read back sample for sample as ffmpeg decodes them;
// 8- and 24-bit PCM are refused. Our debug recordings open in soxi and
// ffmpeg with their shape and samples intact.
#include "Audio/QelAudioSampleFormat.h"
#include "AudioDevice/QelAudioRecording.h"
#include "AudioDevice/QelAudioWaveFileReader.h"
#include "AudioDevice/Tests/QelWavTestFiles.h"
#include "Support/QelRequirePeer.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

struct WavWriterCase {
  const char* name;
  const char* program;  // "sox" or "ffmpeg"
  QelUint code;         // what the reader hands out; 0: refused
  QelUint rate;
  QelUint channels;
  const char* encoding;  // the written encoding in the program's own words
};

std::vector<std::uint8_t> InteropRawSamples(QelUint code, std::size_t count) {
  std::vector<std::uint8_t> bytes(count * (code == QEL_AUDIOFORMAT_Fl32 ? 4 : 2));
  for (std::size_t i = 0; i < count; ++i) {
    const double value = 0.7 * std::sin(double(i) * 0.031) * std::cos(double(i) * 0.0007);
    if (code == QEL_AUDIOFORMAT_Fl32) {
      const float sample = float(value);
      std::memcpy(&bytes[i * 4], &sample, 4);
    } else {
      const std::int16_t sample = std::int16_t(std::lround(value * 32767));
      std::memcpy(&bytes[i * 2], &sample, 2);
    }
  }
  return bytes;
}

std::vector<std::string> WrapCommand(const WavWriterCase& c, const std::string& raw, const std::string& wav) {
  const bool isFloat = c.code == QEL_AUDIOFORMAT_Fl32;
  const std::string rate = std::to_string(c.rate);
  const std::string channels = std::to_string(c.channels);
  if (std::string(c.program) == "sox") {
    return {"sox",
            "-t",
            "raw",
            "-r",
            rate,
            "-c",
            channels,
            "-e",
            isFloat ? "floating-point" : "signed",
            "-b",
            isFloat ? "32" : "16",
            raw,
            "-e",
            c.encoding,
            wav};
  }
  return {"ffmpeg",    "-v",         "error", "-y",       "-f", isFloat ? "f32le" : "s16le",
          "-ar",       rate,         "-ac",   channels,   "-i", raw,
          "-metadata", "comment=ab", "-c:a",  c.encoding, wav};
}

TEST(AudioWavInterop, OutsideWritersReadBackSampleForSample) {
  QEL_REQUIRE_PEER("/usr/bin/sox");
  QEL_REQUIRE_PEER("/usr/bin/ffmpeg");
  const WavWriterCase cases[] = {
      {"sox in16 mono", "sox", QEL_AUDIOFORMAT_In16, 16000, 1, "signed"},
      {"sox in16 stereo", "sox", QEL_AUDIOFORMAT_In16, 44100, 2, "signed"},
      {"sox fl32 mono", "sox", QEL_AUDIOFORMAT_Fl32, 48000, 1, "floating-point"},
      {"sox fl32 stereo", "sox", QEL_AUDIOFORMAT_Fl32, 32000, 2, "floating-point"},
      {"ffmpeg in16 mono", "ffmpeg", QEL_AUDIOFORMAT_In16, 8000, 1, "pcm_s16le"},
      {"ffmpeg in16 stereo", "ffmpeg", QEL_AUDIOFORMAT_In16, 48000, 2, "pcm_s16le"},
      {"ffmpeg fl32 mono", "ffmpeg", QEL_AUDIOFORMAT_Fl32, 16000, 1, "pcm_f32le"},
      {"ffmpeg fl32 stereo (extensible)", "ffmpeg", QEL_AUDIOFORMAT_Fl32, 44100, 2, "pcm_f32le"},
  };
  for (const WavWriterCase& c : cases) {
    const std::size_t count = std::size_t(c.rate) * c.channels * 3 / 10 + c.channels;  // an odd packet at the end
    const std::vector<std::uint8_t> raw = InteropRawSamples(c.code, count);
    const std::string rawPath = qel::test::WriteWavScratch("interop.raw", raw);
    const std::string wavPath = qel::test::WavScratchPath("interop.wav");
    qel::test::PeerProcess writer(WrapCommand(c, rawPath, wavPath), qel::test::WavScratchPath("interop.log"));
    ASSERT_EQ(0, writer.Wait(std::chrono::seconds(20))) << c.name << ": " << writer.Log();
    // sox carries float through 32-bit integers, so what it wrote is what
    // ffmpeg decodes from the file, not our raw input.
    const std::string decodedPath = qel::test::WavScratchPath("interop_decoded.raw");
    const bool isFloat = c.code == QEL_AUDIOFORMAT_Fl32;
    qel::test::PeerProcess decoder({"ffmpeg", "-v", "error", "-y", "-i", wavPath, "-f", isFloat ? "f32le" : "s16le",
                                    "-c:a", isFloat ? "pcm_f32le" : "pcm_s16le", decodedPath},
                                   qel::test::WavScratchPath("interop_decoder.log"));
    ASSERT_EQ(0, decoder.Wait(std::chrono::seconds(20))) << c.name << ": " << decoder.Log();
    std::ifstream decodedFile(decodedPath, std::ios::binary);
    const std::vector<std::uint8_t> expected{std::istreambuf_iterator<char>(decodedFile), {}};
    ASSERT_EQ(raw.size(), expected.size()) << c.name;

    qel::test::CountingAllocator allocator;
    QelString path;
    QelStringConstructCStr(&path, wavPath.c_str(), allocator);
    QelAudioWaveFileReader reader;
    ASSERT_NE(nullptr, QelAudioWaveFileReaderConstruct(&reader, &path, 20, allocator)) << c.name;
    QelStringDestruct(&path);
    EXPECT_EQ(c.code, QelMediaFormatGetCode(QelAudioWaveFileReaderGetFormat(&reader))) << c.name;
    EXPECT_EQ(c.rate, QelAudioWaveFileReaderGetSampleRate(&reader)) << c.name;
    EXPECT_EQ(c.channels, QelAudioWaveFileReaderGetNumberOfChannels(&reader)) << c.name;
    EXPECT_EQ(count, QelAudioWaveFileReaderGetNumberOfSamples(&reader)) << c.name;

    const QelUint packet = c.rate / 50 * c.channels;
    const QelUint bytesPerSample = c.code == QEL_AUDIOFORMAT_Fl32 ? 4 : 2;
    QelMediaFormat format;
    QelMediaFormatConstruct(&format, c.code);
    QelAudioFrame frame;
    ASSERT_NE(nullptr, QelAudioFrameConstruct(&frame, &format, nullptr, packet * bytesPerSample, packet, c.rate,
                                              c.channels, nullptr, allocator));
    std::vector<std::uint8_t> read;
    QelBool more = true;
    while (more && QelAudioWaveFileReaderFillAudioFrame(&reader, &frame, &more)) {
      read.insert(read.end(), QelAudioFrameGetData(&frame), QelAudioFrameGetData(&frame) + packet * bytesPerSample);
    }
    EXPECT_FALSE(more) << c.name;
    ASSERT_GE(read.size(), expected.size()) << c.name;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), read.begin())) << c.name;
    EXPECT_TRUE(std::all_of(read.begin() + std::ptrdiff_t(expected.size()), read.end(), [](std::uint8_t b) {
      return b == 0;
    })) << c.name;
    QelAudioFrameDestruct(&frame);
    QelAudioWaveFileReaderDestruct(&reader);
    std::remove(rawPath.c_str());
    std::remove(wavPath.c_str());
    std::remove(decodedPath.c_str());
  }
}

TEST(AudioWavInterop, EightAndTwentyFourBitPcmAreRefused) {
  QEL_REQUIRE_PEER("/usr/bin/sox");
  QEL_REQUIRE_PEER("/usr/bin/ffmpeg");
  const std::vector<std::vector<std::string>> writers = {
      {"sox", "-n", "-r", "16000", "-c", "1", "-b", "8", "OUT", "synth", "0.1", "sine", "440"},
      {"sox", "-n", "-r", "16000", "-c", "2", "-b", "24", "OUT", "synth", "0.1", "sine", "440"},
      {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=d=0.1", "-c:a", "pcm_u8", "OUT"},
      {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=d=0.1", "-c:a", "pcm_s24le", "OUT"},
  };
  for (std::vector<std::string> command : writers) {
    const std::string wavPath = qel::test::WavScratchPath("refused.wav");
    std::replace(command.begin(), command.end(), std::string("OUT"), wavPath);
    qel::test::PeerProcess writer(command, qel::test::WavScratchPath("refused.log"));
    ASSERT_EQ(0, writer.Wait(std::chrono::seconds(20))) << writer.Log();
    qel::test::CountingAllocator allocator;
    QelString path;
    QelStringConstructCStr(&path, wavPath.c_str(), allocator);
    QelAudioWaveFileReader reader;
    EXPECT_EQ(nullptr, QelAudioWaveFileReaderConstruct(&reader, &path, 20, allocator)) << command[0] << command[7];
    QelStringDestruct(&path);
    std::remove(wavPath.c_str());
  }
}

std::string InteropRun(const std::vector<std::string>& command) {
  const std::string log = qel::test::WavScratchPath("interop_run.log");
  qel::test::PeerProcess process(command, log);
  EXPECT_EQ(0, process.Wait(std::chrono::seconds(20))) << command[0];
  std::string output = process.Log();
  std::remove(log.c_str());
  return output;
}

TEST(AudioWavInterop, RecordingsOpenInSoxiAndFfmpeg) {
  QEL_REQUIRE_PEER("/usr/bin/soxi");
  QEL_REQUIRE_PEER("/usr/bin/ffmpeg");
  ASSERT_TRUE(QelAudioRecordingInitialize());
  const std::string folder = qel::test::WavScratchPath("interop_recordings");
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(QelAudioRecordingSetBaseFolder(folder.c_str()));
  ASSERT_TRUE(QelAudioRecordingSetUniqueIDCStr("interop"));
  const struct {
    QelUint code, rate, channels;
    const char* stage;
    const char* rawFormat;
  } cases[] = {{QEL_AUDIOFORMAT_In16, 16000, 1, "in16", "s16le"}, {QEL_AUDIOFORMAT_Fl32, 48000, 2, "fl32", "f32le"}};
  for (const auto& c : cases) {
    qel::test::CountingAllocator allocator;
    QelMediaFormat format;
    QelMediaFormatConstruct(&format, c.code);
    QelAudioRecording recording;
    ASSERT_NE(nullptr,
              QelAudioRecordingConstruct(&recording, "ZOKET_audio", c.stage, c.rate, c.channels, &format, allocator));
    const std::size_t count = std::size_t(c.rate) * c.channels / 2;  // half a second
    const std::vector<std::uint8_t> samples = InteropRawSamples(c.code, count);
    ASSERT_TRUE(QelAudioRecordingInsertSamples(&recording, samples.data(), QelUint(count)));
    QelAudioRecordingDestruct(&recording);
    const std::string wav = folder + "/ZOKET_audio_interop_" + c.stage + ".wav";

    // -V1: the canonical 16-byte float "fmt " draws a warning from sox, not a refusal.
    EXPECT_EQ(std::to_string(count / c.channels) + "\n", InteropRun({"soxi", "-V1", "-s", wav})) << c.stage;
    EXPECT_EQ(std::to_string(c.rate) + "\n", InteropRun({"soxi", "-V1", "-r", wav})) << c.stage;
    EXPECT_EQ(std::to_string(c.channels) + "\n", InteropRun({"soxi", "-V1", "-c", wav})) << c.stage;
    const std::string decoded = folder + "/decoded.raw";
    InteropRun({"ffmpeg", "-v", "error", "-y", "-i", wav, "-f", c.rawFormat, "-c:a", std::string("pcm_") + c.rawFormat,
                decoded});
    std::ifstream in(decoded, std::ios::binary);
    EXPECT_EQ(samples, std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {})) << c.stage;
  }
  QelAudioRecordingSetBaseFolder(nullptr);
  QelAudioRecordingUninitialize();
  std::filesystem::remove_all(folder);
}

}  // namespace
