#include "AudioDevice/QelAudioGenericFile.h"

#include "AudioDevice/Private/QelAudioDeviceLog.h"

#include <sched.h>

namespace {

#define GENERIC_FILE_LOG(level, ...) QEL_AUDIOCORE_LOG((level), QEL_AUDIOLOG_Recording, __VA_ARGS__)

// Moves everything buffered to the file, piece by piece.
void GenericFileDrain(QelAudioGenericFile* writer) {
  QelUint8 piece[QEL_AUDIOGENERICFILE_PIECE_BYTES];
  for (;;) {
    const QelUint count = QelAudioDataBufferRead(&writer->buffer, piece, sizeof piece);
    if (count != 0 && QelFileWrite(writer->file, piece, count) != count) {
      GENERIC_FILE_LOG(QEL_LOGLEVEL_Warning, "problem writing everything into file.");
    }
    if (count < sizeof piece) return;
  }
}

QelInt GenericFileThread(QelThread*, void* argument) {
  auto* writer = static_cast<QelAudioGenericFile*>(argument);
  while (!__atomic_load_n(&writer->stopRequested, __ATOMIC_ACQUIRE)) {
    QelBinarySemaphoreWaitTimeout(&writer->sleeper, QEL_AUDIOGENERICFILE_PERIOD);
    GenericFileDrain(writer);
  }
  // What came in since the last pass would otherwise be lost.
  GenericFileDrain(writer);
  return 0;
}

void GenericFileInit(QelAudioGenericFile* writer, QelFile* file, QelAllocator* allocator, bool singleThreaded) {
  writer->file = file;
  writer->allocator = allocator;
  writer->stopRequested = false;
  writer->singleThreaded = singleThreaded;
  writer->writeInProgress = false;
}

}  // namespace

QelAudioGenericFile* QelAudioGenericFileConstruct(QelAudioGenericFile* writer, QelFile* file, QelUint bufferSize,
                                                  QelAllocator* allocator) {
  GenericFileInit(writer, file, allocator, false);
  if (QelBinarySemaphoreConstruct(&writer->sleeper) == nullptr) {
    GENERIC_FILE_LOG(QEL_LOGLEVEL_Error, "can't construct interruptable sleeper.\n");
    return nullptr;
  }
  if (QelThreadConstruct(&writer->thread, "", QelThreadGetNormalPriority(), 0, GenericFileThread, writer) == nullptr) {
    GENERIC_FILE_LOG(QEL_LOGLEVEL_Error, "can't construct thread.\n");
    QelBinarySemaphoreDestruct(&writer->sleeper);
    return nullptr;
  }
  if (QelAudioDataBufferConstruct(&writer->buffer, bufferSize, allocator) == nullptr) {
    GENERIC_FILE_LOG(QEL_LOGLEVEL_Error, "can't construct audio data buffer.\n");
    QelThreadDestruct(&writer->thread);
    QelBinarySemaphoreDestruct(&writer->sleeper);
    return nullptr;
  }
  if (!QelThreadStart(&writer->thread)) {
    GENERIC_FILE_LOG(QEL_LOGLEVEL_Error, "can't start thread.\n");
    QelAudioDataBufferDestruct(&writer->buffer);
    QelThreadDestruct(&writer->thread);
    QelBinarySemaphoreDestruct(&writer->sleeper);
    return nullptr;
  }
  return writer;
}

QelAudioGenericFile* QelAudioGenericFileConstructSingleThreaded(QelAudioGenericFile* writer, QelFile* file,
                                                                QelAllocator* allocator) {
  GenericFileInit(writer, file, allocator, true);
  return writer;
}

void QelAudioGenericFileWriteToFile(QelAudioGenericFile* writer, const void* bytes, QelUint count) {
  while (__atomic_exchange_n(&writer->writeInProgress, true, __ATOMIC_ACQUIRE)) sched_yield();
  if (writer->singleThreaded) {
    if (QelFileWrite(writer->file, bytes, count) != count) {
      GENERIC_FILE_LOG(QEL_LOGLEVEL_Warning, "problem writing data into file.");
    }
  } else {
    const auto* next = static_cast<const QelUint8*>(bytes);
    for (QelUint left = count; left != 0;) {
      const QelUint taken = QelAudioDataBufferWrite(&writer->buffer, next, left);
      if (taken == 0) {
        GENERIC_FILE_LOG(QEL_LOGLEVEL_Warning, "problem writing data into audio data buffer.");
        break;
      }
      next += taken;
      left -= taken;
    }
  }
  __atomic_store_n(&writer->writeInProgress, false, __ATOMIC_RELEASE);
}

void QelAudioGenericFileDestruct(QelAudioGenericFile* writer) {
  if (writer->singleThreaded) return;
  __atomic_store_n(&writer->stopRequested, true, __ATOMIC_RELEASE);
  QelBinarySemaphorePost(&writer->sleeper);
  QelThreadDestruct(&writer->thread);
  QelAudioDataBufferDestruct(&writer->buffer);
  QelBinarySemaphoreDestruct(&writer->sleeper);
}
