// WAV files from any bytes (the first byte picks the packet interval): a file
// the reader opens has fields in range and samples inside the file, its
// packets hand out exactly the data chunk's bytes of whole frames in order,
// zero-padded at the end, the last one alone saying no more follows, and
// every block is freed.
#include "Audio/QelAudioSampleFormat.h"
#include "AudioDevice/QelAudioWaveFileReader.h"
#include "QelFuzzCheckedHeap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void WaveFuzzCheck(bool condition) {
  if (!condition) std::abort();
}

void WaveFuzzReadAll(QelAudioWaveFileReader* reader, const std::uint8_t* file, std::size_t size) {
  const QelUint packet = reader->samplesPerPacket;
  const QelUint bytesPerSample = QelAudioFormatGetBytesPerSample(&reader->format);
  QelAudioFrame frame;
  if (QelAudioFrameConstruct(&frame, &reader->format, nullptr, packet * bytesPerSample, packet, reader->sampleRate,
                             reader->numberOfChannels, nullptr, QelFuzzCheckedHeap()) == nullptr) {
    return;
  }
  const QelUint64 total = QelAudioWaveFileReaderGetNumberOfSamples(reader);
  const QelUint64 start = reader->wavFile.dataChunk->dataPosition;
  WaveFuzzCheck(start + total * bytesPerSample <= size);
  QelUint64 done = 0;
  QelBool more = total != 0;
  while (more) {
    WaveFuzzCheck(QelAudioWaveFileReaderFillAudioFrame(reader, &frame, &more));
    const QelUint64 count = total - done < packet ? total - done : packet;
    const QelUint8* data = QelAudioFrameGetData(&frame);
    WaveFuzzCheck(std::memcmp(data, file + start + done * bytesPerSample, count * bytesPerSample) == 0);
    for (QelUint64 i = count * bytesPerSample; i < QelUint64(packet) * bytesPerSample; ++i) WaveFuzzCheck(data[i] == 0);
    done += count;
    WaveFuzzCheck(more == (done < total));
  }
  WaveFuzzCheck(!QelAudioWaveFileReaderFillAudioFrame(reader, &frame, &more));
  QelAudioFrameDestruct(&frame);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const QelUint interval = 1 + data[0] % 100;
  const std::uint8_t* file = data + 1;
  const std::size_t fileSize = size - 1;
  const int fd = memfd_create("wav", 0);
  if (fd < 0) return 0;
  if (write(fd, file, fileSize) != static_cast<ssize_t>(fileSize)) {
    close(fd);
    return 0;
  }
  QelString path;
  QelStringConstructCStr(&path, ("/proc/self/fd/" + std::to_string(fd)).c_str(), QelFuzzCheckedHeap());
  QelAudioWaveFileReader reader;
  if (QelAudioWaveFileReaderConstruct(&reader, &path, interval, QelFuzzCheckedHeap()) != nullptr) {
    const QelUint code = QelMediaFormatGetCode(QelAudioWaveFileReaderGetFormat(&reader));
    WaveFuzzCheck(code == QEL_AUDIOFORMAT_In16 || code == QEL_AUDIOFORMAT_Fl32);
    WaveFuzzCheck(reader.numberOfChannels >= 1 && reader.numberOfChannels <= QEL_WAVFILE_MAX_CHANNELS);
    WaveFuzzCheck(reader.sampleRate >= QEL_WAVFILE_MIN_RATE && reader.sampleRate <= QEL_WAVFILE_MAX_RATE);
    WaveFuzzCheck(reader.samplesPerPacket % reader.numberOfChannels == 0);
    WaveFuzzCheck(QelAudioWaveFileReaderGetNumberOfSamples(&reader) % reader.numberOfChannels == 0);
    WaveFuzzReadAll(&reader, file, fileSize);
    QelAudioWaveFileReaderDestruct(&reader);
  }
  QelStringDestruct(&path);
  close(fd);
  return 0;
}
