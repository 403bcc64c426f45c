// A WAV file's format and the place of its samples, from the RIFF chunk tree:
// the "fmt " and "data" chunks among the top chunk's children. Every field is
// checked before anyone sizes a buffer from it: one to
// QEL_WAVFILE_MAX_CHANNELS channels, a rate from QEL_WAVFILE_MIN_RATE to
// QEL_WAVFILE_MAX_RATE, block align and byte rate consistent with them, a
// "fmt " of at least 16 bytes and samples that lie inside the file. The
// extensible form counts as the plain tag its sub-format names.
#pragma once

#include "Media/QelRiffChunk.h"

constexpr QelUint QEL_WAVFILE_MAX_CHANNELS = 32;
constexpr QelUint QEL_WAVFILE_MIN_RATE = 1000;
constexpr QelUint QEL_WAVFILE_MAX_RATE = 384000;

enum : QelUint16 {
  QEL_WAVFILE_FORMAT_Pcm = 1,
  QEL_WAVFILE_FORMAT_Float = 3,
  QEL_WAVFILE_FORMAT_Extensible = 0xFFFE,
};

struct QelWavFile {
  QelRiffChunk riff;
  const QelRiffChunk* formatChunk;
  const QelRiffChunk* dataChunk;  // its dataPosition and size place the samples
  QelUint16 formatTag;            // the sub-format's tag for the extensible form
  QelUint16 numberOfChannels;
  QelUint sampleRate;
  QelUint byteRate;
  QelUint16 blockAlign;
  QelUint16 bitsPerSample;
};

// Reads the tree from the file's start. Null (logged under the WAV reader's
// category, nothing left allocated) for anything that is not a WAV file this
// description admits.
QelWavFile* QelWavFileConstruct(QelWavFile* wav, QelFile* file, QelAllocator* allocator);
void QelWavFileDestruct(QelWavFile* wav);
