// A WAV file played as an audio source: 16-bit integer ("in16") or 32-bit
// float ("fl32") samples cut into packets of a fixed interval, each stamped
// with its elapsed time; the last packet is padded with zeros. Packets hold
// at most QEL_AUDIOWAVEFILEREADER_MAX_PACKET_SAMPLES samples, so an interval
// that would need more is refused at construction; frames must be shaped
// exactly like the reader's packets.
#pragma once

#include "Audio/QelAudioFrame.h"
#include "AudioDevice/QelWavFile.h"
#include "Os/QelString.h"

constexpr QelUint QEL_AUDIOWAVEFILEREADER_MAX_PACKET_SAMPLES = 1u << 20;

struct QelAudioWaveFileReader {
  QelFile file;
  QelAllocator* allocator;
  QelWavFile wavFile;
  QelUint16 formatTag;
  QelUint16 numberOfChannels;
  QelUint sampleRate;
  QelUint byteRate;
  QelUint16 blockAlign;
  QelUint16 bitsPerSample;
  QelMediaFormat format;
  QelUint8* packetBuffer;
  QelUint samplesPerPacket;
  QelUint bytesPerSample;
  QelUint64 totalSamples;  // whole frames only: a trailing partial frame is left out
  QelUint64 samplesRead;
  QelBool endOfFile;
  QelTime packetDuration;
  QelTime elapsedTime;
};

QelAudioWaveFileReader* QelAudioWaveFileReaderConstruct(QelAudioWaveFileReader* reader, const QelString* path,
                                                        QelUint packetInterval, QelAllocator* allocator);
void QelAudioWaveFileReaderDestruct(QelAudioWaveFileReader* reader);
// False after the last packet (until a rewind), for a frame of another shape
// (left unchanged), or when the file cannot be read.
QelBool QelAudioWaveFileReaderFillAudioFrame(QelAudioWaveFileReader* reader, QelAudioFrame* frame, QelBool* more);
QelBool QelAudioWaveFileReaderFillSilence(QelAudioWaveFileReader* reader, QelAudioFrame* frame);
// Back to the first sample; elapsed times go on growing.
QelBool QelAudioWaveFileReaderRewind(QelAudioWaveFileReader* reader);
QelUint QelAudioWaveFileReaderGetSampleRate(const QelAudioWaveFileReader* reader);
QelUint QelAudioWaveFileReaderGetNumberOfChannels(const QelAudioWaveFileReader* reader);
const QelMediaFormat* QelAudioWaveFileReaderGetFormat(const QelAudioWaveFileReader* reader);
QelUint64 QelAudioWaveFileReaderGetNumberOfSamples(const QelAudioWaveFileReader* reader);
QelTime QelAudioWaveFileReaderGetPacketDuration(const QelAudioWaveFileReader* reader);
