// A buffered file writer for the real-time audio threads: writes only copy
// into a ring of bytes, and a thread of its own moves them to disk in pieces
// of 1024 bytes at least every 100 ms, so no audio thread waits for the disk.
// What does not fit the ring is dropped (logged). Destruction writes out
// everything still buffered before the thread ends. The single-threaded form
// writes straight to the file on the caller's thread. Writers of one file are
// kept apart; the file itself stays the caller's.
#pragma once

#include "Audio/QelAudioDataBuffer.h"
#include "Os/QelBinarySemaphore.h"
#include "Os/QelFile.h"
#include "Os/QelThread.h"

constexpr QelUint QEL_AUDIOGENERICFILE_PIECE_BYTES = 1024;
constexpr QelTime QEL_AUDIOGENERICFILE_PERIOD = 100000000;  // ns

struct QelAudioGenericFile {
  QelFile* file;
  QelAudioDataBuffer buffer;
  QelAllocator* allocator;
  QelThread thread;
  QelBinarySemaphore sleeper;
  QelBool stopRequested;  // atomic
  QelBool singleThreaded;
  QelBool writeInProgress;  // atomic
};

// Null, nothing left, when the buffer, the semaphore or the thread cannot be made.
QelAudioGenericFile* QelAudioGenericFileConstruct(QelAudioGenericFile* writer, QelFile* file, QelUint bufferSize,
                                                  QelAllocator* allocator);
QelAudioGenericFile* QelAudioGenericFileConstructSingleThreaded(QelAudioGenericFile* writer, QelFile* file,
                                                                QelAllocator* allocator);
void QelAudioGenericFileWriteToFile(QelAudioGenericFile* writer, const void* bytes, QelUint count);
void QelAudioGenericFileDestruct(QelAudioGenericFile* writer);
