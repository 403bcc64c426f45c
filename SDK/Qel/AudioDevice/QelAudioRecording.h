// One debug recording: the audio of one processing stage written as a WAV
// file ("in16" or "fl32", canonical 44-byte header, completed when the
// recording is destroyed) through a buffered writer that holds 4 seconds.
// Its name joins the caller's prefix, the constructing thread's identifier
// and the stage name with "_", skipping empty parts; the file is that name
// plus ".wav" inside the recording folder (QelAudioRecordingFolder.h). A WAV
// file counts at most 4 GiB of samples: later samples are refused (logged)
// rather than wrapping the header's sizes.
#pragma once

#include "Audio/QelAudioFrame.h"
#include "AudioDevice/QelAudioGenericFile.h"
#include "AudioDevice/QelAudioRecordingFolder.h"
#include "AudioDevice/QelAudioRecordingUniqueId.h"

constexpr QelUint QEL_AUDIORECORDING_HEADER_BYTES = 44;
constexpr QelUint QEL_AUDIORECORDING_BUFFER_SECONDS = 4;

struct QelAudioRecording {
  QelFile file;
  QelAudioGenericFile writer;
  QelAllocator* allocator;
  QelUint sampleRate;
  QelUint numberOfChannels;
  QelUint samplesWritten;  // all channels
  QelMediaFormat format;
  QelUint samplesPerTimeStep;  // rate x channels
  QelString name;
  QelString fileName;
};

// Starts the default allocator that the thread identifiers live in; the
// identifiers and recordings need it. Use-counted.
QelBool QelAudioRecordingInitialize(void);
void QelAudioRecordingUninitialize(void);

// Null (logged), no file left open, for a format other than "in16" or
// "fl32", a name the recording folder refuses, or a file that cannot be made.
QelAudioRecording* QelAudioRecordingConstruct(QelAudioRecording* recording, const char* prefix, const char* stageName,
                                              QelUint sampleRate, QelUint numberOfChannels,
                                              const QelMediaFormat* format, QelAllocator* allocator);
QelAudioRecording* QelAudioRecordingConstructFromFrame(QelAudioRecording* recording, const char* prefix,
                                                       const char* stageName, const QelAudioFrame* frame,
                                                       QelAllocator* allocator);
// Writes on the caller's thread, without a buffer.
QelAudioRecording* QelAudioRecordingConstructSingleThreaded(QelAudioRecording* recording, const char* prefix,
                                                            const char* stageName, QelUint sampleRate,
                                                            QelUint numberOfChannels, const QelMediaFormat* format,
                                                            QelAllocator* allocator);
// Refused (not written) unless format, rate and channels match the recording's.
QelBool QelAudioRecordingInsertAudioFrame(QelAudioRecording* recording, const QelAudioFrame* frame);
QelBool QelAudioRecordingInsertSamples(QelAudioRecording* recording, const void* samples, QelUint count);
const QelString* QelAudioRecordingGetName(const QelAudioRecording* recording);
// Writes out the buffer, completes the header and closes the file.
void QelAudioRecordingDestruct(QelAudioRecording* recording);
