// The audio ends of the end-to-end call: the Opus lines, a speech-like
// test signal, the ALSA file PCMs the capturer reads it from and the
// playback writes the far end's sound to, and the normalised
// cross-correlation of the two once aligned.
#pragma once

#include "Audio/QelAudioFrame.h"
#include "AudioCodecs/QelOpusDecoderPlugIn.h"
#include "AudioCodecs/QelOpusEncoderPlugIn.h"
#include "Client/Conference/QelClientUser.h"
#include "Client/Conference/QelLocalSource.h"
#include "MediaConnection/Tests/QelMediaConnectionTestSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace qel::test {

constexpr unsigned kEndToEndAudioRate = 48000;

// Voiced syllables: a gliding pitch (90 to 220 Hz) with its harmonics under
// three moving formants, 120 to 300 ms long, a short pause between them,
// with a breath of noise; no energy above 4 kHz, where the capture path's
// 16 kHz processing would cut it.
inline std::vector<float> EndToEndSpeechLikeSignal(double seconds, unsigned seed) {
  const std::size_t count = static_cast<std::size_t>(seconds * kEndToEndAudioRate);
  std::vector<float> out(count, 0.0f);
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::size_t at = kEndToEndAudioRate / 10;
  while (at < count) {
    const std::size_t length = static_cast<std::size_t>((0.12 + 0.18 * uniform(random)) * kEndToEndAudioRate);
    const double pitch0 = 90 + 130 * uniform(random), pitch1 = 90 + 130 * uniform(random);
    const double f1 = 300 + 500 * uniform(random), f2 = 900 + 1300 * uniform(random), f3 = 2300 + 900 * uniform(random);
    double phase = 0;
    for (std::size_t i = 0; i < length && at + i < count; ++i) {
      const double t = static_cast<double>(i) / static_cast<double>(length);
      const double pitch = pitch0 + (pitch1 - pitch0) * t;
      phase += 2 * M_PI * pitch / kEndToEndAudioRate;
      double sample = 0;
      for (int h = 1; pitch * h < 4000; ++h) {
        const double f = pitch * h;
        const double gain = 1.0 / (1 + std::pow((f - f1) / 150, 2)) + 0.6 / (1 + std::pow((f - f2) / 200, 2)) +
                            0.3 / (1 + std::pow((f - f3) / 250, 2));
        sample += gain * std::sin(h * phase);
      }
      const double envelope = std::sin(M_PI * t);
      out[at + i] = static_cast<float>(0.12 * envelope * sample + 0.004 * (uniform(random) - 0.5));
    }
    at += length + static_cast<std::size_t>((0.03 + 0.12 * uniform(random)) * kEndToEndAudioRate);
  }
  return out;
}

inline void EndToEndWriteFloats(const std::string& path, const std::vector<float>& samples) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 4));
}

inline std::vector<float> EndToEndReadFloats(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> samples(bytes.size() / 4);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  return samples;
}

// The file PCMs "qele2ecap" (reads `folder`/capture.raw) and "qele2eplay"
// (writes `folder`/played.raw), written to `folder`/asound.conf; ALSA reads
// its configuration once, at its first call, so this runs before any.
inline bool EndToEndConfigureAlsa(const std::string& folder) {
  const std::string conf = folder + "/asound.conf";
  std::ofstream out(conf);
  out << "pcm.qele2ecap {\n  type file slave.pcm \"null\" file \"/dev/null\" infile \"" << folder
      << "/capture.raw\" format \"raw\"\n}\n"
      << "pcm.qele2eplay {\n  type file slave.pcm \"null\" file \"" << folder << "/played.raw\" format \"raw\"\n}\n";
  out.close();
  return out.good() && setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + conf).c_str(), 1) == 0;
}

// Interleaved stereo float of a mono signal.
inline std::vector<float> EndToEndStereo(const std::vector<float>& mono) {
  std::vector<float> stereo(mono.size() * 2);
  for (std::size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
  return stereo;
}

inline std::vector<float> EndToEndLeft(const std::vector<float>& stereo) {
  std::vector<float> left(stereo.size() / 2);
  for (std::size_t i = 0; i < left.size(); ++i) left[i] = stereo[2 * i];
  return left;
}

inline double EndToEndCorrelation(const std::vector<float>& a, std::size_t aFrom, const std::vector<float>& b,
                                  std::size_t bFrom, std::size_t length, std::size_t step = 1) {
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 0; i < length; i += step) {
    const double x = a[aFrom + i], y = b[bFrom + i];
    ab += x * y;
    aa += x * x;
    bb += y * y;
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// The best delay of `received` behind `sent` over [begin, begin + length)
// among [low, high] samples: coarse every 4 samples on every 8th sample,
// then exact around the coarse best.
struct EndToEndAlignment {
  double correlation = 0;
  std::size_t delay = 0;
};
inline EndToEndAlignment EndToEndBestDelay(const std::vector<float>& sent, const std::vector<float>& received,
                                           std::size_t begin, std::size_t length, std::size_t low, std::size_t high) {
  EndToEndAlignment best;
  std::size_t coarse = low;
  double coarseBest = -2;
  for (std::size_t delay = low; delay <= high && begin + delay + length <= received.size(); delay += 4) {
    const double c = EndToEndCorrelation(sent, begin, received, begin + delay, length, 8);
    if (c > coarseBest) coarseBest = c, coarse = delay;
  }
  const std::size_t from = coarse > low + 8 ? coarse - 8 : low;
  for (std::size_t delay = from; delay <= coarse + 8 && begin + delay + length <= received.size(); ++delay) {
    const double c = EndToEndCorrelation(sent, begin, received, begin + delay, length);
    if (c > best.correlation) best.correlation = c, best.delay = delay;
  }
  return best;
}

// How well `received` carries the middle of `sent` ([from, to) in
// seconds): aligned as a whole (up to `maxDelay` seconds behind), then in
// blocks of a quarter second each aligned again within 100 ms of that, as a
// receiver's playout may shift its delay on the way; the normalised
// cross-correlation over the blocks so aligned, and the delay of the whole.
inline EndToEndAlignment EndToEndAlign(const std::vector<float>& sent, const std::vector<float>& received, double from,
                                       double to, double maxDelay) {
  const std::size_t begin = static_cast<std::size_t>(from * kEndToEndAudioRate);
  const std::size_t length = static_cast<std::size_t>((to - from) * kEndToEndAudioRate);
  if (begin + length > sent.size()) return {};
  const EndToEndAlignment whole =
      EndToEndBestDelay(sent, received, begin, length, 0, static_cast<std::size_t>(maxDelay * kEndToEndAudioRate));
  const std::size_t block = kEndToEndAudioRate / 4, slack = kEndToEndAudioRate / 10;
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t at = begin; at + block <= begin + length; at += block) {
    const std::size_t low = whole.delay > slack ? whole.delay - slack : 0;
    const std::size_t delay = EndToEndBestDelay(sent, received, at, block, low, whole.delay + slack).delay;
    for (std::size_t i = 0; i < block && at + delay + i < received.size(); ++i) {
      const double x = sent[at + i], y = received[at + delay + i];
      ab += x * y;
      aa += x * x;
      bb += y * y;
    }
  }
  return {aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0, whole.delay};
}

// Every call of `user` offers one Opus line (48 kHz, two channels, SRTP)
// through the real plug-ins, its sockets bound to `address` ("host:0").
inline void EndToEndUseOpus(QelClientUser* user, QelTransport* transport, const char* address) {
  QelCodecRegistryRegisterEncoder(&user->codecRegistry, "OPUS", QelOpusEncoderPlugInGetFunctions(), nullptr);
  QelCodecRegistryRegisterDecoder(&user->codecRegistry, "OPUS", QelOpusDecoderPlugInGetFunctions(), nullptr);
  qel::mediaconnection::test::MediaLine opus = {QEL_MEDIATYPE_Audio, "OPUS", 48000u, true, true};
  opus.channels = 2;
  opus.address = address;
  QelMediaDescription line;
  qel::mediaconnection::test::BuildDescription(&line, transport, opus, QelAllocatorGetDefault());
  line.id = 1;
  QelVector_QelMediaDescription lines;
  QelVector_QelMediaDescriptionConstructDefault(&lines, QelAllocatorGetDefault());
  QelVector_QelMediaDescriptionPushBack(&lines, &line);
  QelMediaDescriptionDestruct(&line);
  QelClientUserSetMediaDescriptions(user, &lines);
  QelVector_QelMediaDescriptionDestruct(&lines);
}

// 20 ms of a 440 Hz tone at 48 kHz, as a capturer hands it over, to `source`.
inline void EndToEndSendTone(const QelLocalSource* source, unsigned* phase) {
  std::vector<float> samples(960);
  for (float& sample : samples) {
    sample = 0.2f * static_cast<float>(std::sin(2 * M_PI * 440 * (*phase)++ / kEndToEndAudioRate));
  }
  QelMediaFormat format;
  QelMediaFormatConstructCStr(&format, "fl32");
  QelAudioFrame frame;
  QelAudioFrameConstruct(&frame, &format, samples.data(), 960 * 4, 960, kEndToEndAudioRate, 1, nullptr,
                         QelAllocatorGetDefault());
  QelLocalSourceSendFrame(source, &frame);
  QelAudioFrameDestruct(&frame);
  QelMediaFormatDestruct(&format);
}

// A per-run folder under the test's temporary folder; kept only when the
// test fails.
inline std::string EndToEndRunFolder(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  return folder.string();
}

}  // namespace qel::test
