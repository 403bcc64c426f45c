// Random sample formats, rates, channel counts and frame sizes through the
// frame repacketizer (and with it the frame converter and the block
// interpolator) and the capture stream repacketizer (and the streaming
// resampler). Whatever the stream, every call stays inside its buffers, the
// calling order holds (data available means Fill succeeds with a frame of the
// target shape, unless the sizes are beyond the interpolator's limits), the
// capture side consumes all it is given and never holds a whole packet, and
// nothing is leaked.
#include "Audio/QelAudioFrameRepacketizer.h"
#include "Audio/QelAudioRepacketizer.h"
#include "Audio/QelAudioSampleFormat.h"
#include "QelFuzzCheckedHeap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr QelUint kRates[] = {0, 8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 96000};

// Reads the input front to back; zeros once it runs out.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  QelUint Rate(bool allowZero) {
    const QelUint rate = kRates[Byte() % std::size(kRates)];
    return rate == 0 && !allowZero ? 16000 : rate;
  }
  QelMediaFormat Format(bool allowNull) {
    QelMediaFormat format;
    const std::uint8_t choice = Byte() % (allowNull ? 3 : 2);
    QelMediaFormatConstruct(&format, choice == 0   ? QEL_AUDIOFORMAT_In16
                                     : choice == 1 ? QEL_AUDIOFORMAT_Fl32
                                                   : QEL_AUDIOFORMAT_Null);
    return format;
  }
  bool Done() const { return at_ >= size_; }
  // Fills `bytes` with input, floats kept finite and near full scale.
  void Samples(std::vector<std::uint8_t>* bytes, bool floats) {
    for (std::size_t i = 0; i < bytes->size(); ++i) (*bytes)[i] = Byte();
    if (!floats) return;
    for (std::size_t i = 0; i + 4 <= bytes->size(); i += 4) {
      const float value = static_cast<float>(static_cast<std::int8_t>((*bytes)[i])) / 64.0f;
      std::memcpy(bytes->data() + i, &value, 4);
    }
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

QelUint TargetSamples(QelUint samples, QelUint inRate, QelUint inChannels, QelUint outRate, QelUint outChannels) {
  const QelUint rate = outRate != 0 ? outRate : inRate;
  const QelUint channels = outChannels != 0 ? outChannels : inChannels;
  return static_cast<QelUint>(static_cast<std::uint64_t>(samples / inChannels) * rate / inRate) * channels;
}

void FrameRepacketizer(Reader& reader) {
  QelAllocator* heap = QelFuzzCheckedHeap();
  const QelMediaFormat outFormat = reader.Format(true);
  const QelUint outRate = reader.Rate(true);
  const QelUint outChannels = outRate != 0 ? 1 + reader.Byte() % 3 : reader.Byte() % 3;
  const QelUint interval = 10 * (1 + reader.Byte() % 6);
  QelAudioFrameRepacketizer repacketizer;
  Check(QelAudioFrameRepacketizerConstruct(&repacketizer, &outFormat, outRate, outChannels, interval, heap) != nullptr);
  for (int frames = 0; frames < 24 && !reader.Done(); ++frames) {
    const std::uint8_t op = reader.Byte();
    QelBool available = false;
    if (op % 8 == 7) {
      Check(QelAudioFrameRepacketizerSetFrameInterval(&repacketizer, 1 + reader.Byte() % 60, &available));
    } else {
      const QelMediaFormat format = reader.Format(false);
      const QelUint rate = reader.Rate(false);
      const QelUint channels = 1 + reader.Byte() % 3;
      const QelUint steps = reader.Byte() * 4u;
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(steps) * channels *
                                      QelAudioFormatGetBytesPerSample(&format));
      reader.Samples(&bytes, format.code == QEL_AUDIOFORMAT_Fl32);
      QelAudioFrame input;
      Check(QelAudioFrameConstruct(&input, &format, bytes.data(), static_cast<QelUint>(bytes.size()), steps * channels,
                                   rate, channels, nullptr, heap) != nullptr);
      QelMediaFrameSetTimes(&input, frames * 1000, frames * 2000);
      Check(QelAudioFrameRepacketizerInputAudioFrame(&repacketizer, &input, &available));
      QelAudioFrameDestruct(&input);
    }
    while (available) {
      const QelMediaFormat* format = outFormat.code == QEL_AUDIOFORMAT_Null ? &repacketizer.inputFormat : &outFormat;
      const QelUint samples = TargetSamples(repacketizer.samplesPerOutputFrame, repacketizer.inputRate,
                                            repacketizer.inputChannels, outRate, outChannels);
      const QelUint channels = outChannels != 0 ? outChannels : repacketizer.inputChannels;
      const QelUint rate = outRate != 0 ? outRate : repacketizer.inputRate;
      QelAudioFrame output;
      Check(QelAudioFrameConstruct(&output, format, nullptr, samples * 4, samples, rate, channels, nullptr, heap) !=
            nullptr);
      const bool filled = QelAudioFrameRepacketizerFillAudioFrame(&repacketizer, &output, &available);
      // Only sizes past the interpolator's limits may fail; they then leave
      // the output waiting, so the stream restarts.
      const bool rateLimited = rate != repacketizer.inputRate;
      Check(filled || rateLimited);
      QelAudioFrameDestruct(&output);
      if (!filled) {
        QelAudioFrameRepacketizerReset(&repacketizer);
        available = false;
      }
    }
  }
  QelAudioFrameRepacketizerDestruct(&repacketizer);
}

struct Delivered {
  QelUint packets = 0;
};

void Count(QelAudioRepacketizer*, const void*, QelUint, void* data) { ++static_cast<Delivered*>(data)->packets; }

void StreamRepacketizer(Reader& reader) {
  QelAllocator* heap = QelFuzzCheckedHeap();
  const QelMediaFormat inFormat = reader.Format(false), outFormat = reader.Format(false);
  const bool monoInput = reader.Byte() % 2 == 0;
  QelAudioStreamFormat in, out;
  QelAudioStreamFormatConstruct(&in, reader.Rate(false), monoInput ? 1 : 1 + reader.Byte() % 3, &inFormat);
  QelAudioStreamFormatConstruct(&out, reader.Rate(false), monoInput ? 1 + reader.Byte() % 3 : 1, &outFormat);
  const QelUint perPacket = out.numberOfChannels * (1 + reader.Byte() * 2u);
  Delivered delivered;
  QelAudioRepacketizer repacketizer;
  if (QelAudioRepacketizerConstruct(&repacketizer, &in, &out, perPacket, Count, &delivered, "fuzz", heap) != nullptr) {
    for (int chunks = 0; chunks < 16 && !reader.Done(); ++chunks) {
      const QelUint steps = reader.Byte() * 3u;
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(steps) * in.numberOfChannels *
                                      QelAudioFormatGetBytesPerSample(&inFormat));
      reader.Samples(&bytes, inFormat.code == QEL_AUDIOFORMAT_Fl32);
      Check(QelAudioRepacketizerInputData(&repacketizer, bytes.data(), steps * in.numberOfChannels));
      Check(QelAudioRepacketizerGetSamplesConsumed(&repacketizer) == steps);
      Check(QelAudioRepacketizerGetPacketFill(&repacketizer) < perPacket);
    }
    QelAudioRepacketizerDestruct(&repacketizer);
  }
  QelAudioStreamFormatDestruct(&in);
  QelAudioStreamFormatDestruct(&out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  Reader reader(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    FrameRepacketizer(reader);
  } else {
    StreamRepacketizer(reader);
  }
  return 0;
}
