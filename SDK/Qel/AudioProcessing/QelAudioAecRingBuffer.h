// Far-end blocks waiting for the echo canceller's near end. The ring holds
// fixed-size elements, reads without copying when they lie in one piece, and
// its read position can be moved both ways (skip the oldest, or make the most
// recently read elements readable again). Equal positions mean empty on the
// same lap and full one lap ahead, so all C elements can be used.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

struct QelAudioAecRingBuffer {
  QelAllocator* allocator;
  QelInt readPosition;
  QelInt writePosition;
  QelInt capacity;
  QelInt elementSize;
  QelUint8* data;
  QelBool writeAhead;  // the write position is one lap ahead of the read position
};

// Null for a count or element size of 0, or a refused allocation.
QelAudioAecRingBuffer* QelAudioAecRingBufferCreate(QelInt capacity, QelInt elementSize, QelAllocator* allocator);
void QelAudioAecRingBufferDestroy(QelAudioAecRingBuffer* ring);
void QelAudioAecRingBufferReset(QelAudioAecRingBuffer* ring);
QelInt QelAudioAecRingBufferAvailableToRead(const QelAudioAecRingBuffer* ring);
QelInt QelAudioAecRingBufferAvailableToWrite(const QelAudioAecRingBuffer* ring);
// Clipped to the free space; answers how many were written.
QelInt QelAudioAecRingBufferWrite(QelAudioAecRingBuffer* ring, const void* elements, QelInt count);
// Clipped to the stored count. Elements in one piece are pointed at in place
// (*where) when `where` is given; otherwise they are copied into
// `destination` and *where, if given, points there.
QelInt QelAudioAecRingBufferRead(QelAudioAecRingBuffer* ring, void** where, void* destination, QelInt count);
// Forward skips at most the stored elements; backward rewinds at most the
// free ones.
QelInt QelAudioAecRingBufferMoveReadPosition(QelAudioAecRingBuffer* ring, QelInt count);

// The far-end blocks of the echo canceller: for each block its input
// spectrum and its spectrum (N + 2 floats each), moving together.
struct QelAudioAecFarendBuffer {
  QelAudioAecRingBuffer* inputSpectra;
  QelAudioAecRingBuffer* spectra;
};

QelAudioAecFarendBuffer* QelAudioAecFarendBufferConstruct(QelAudioAecFarendBuffer* buffer, QelInt blocks,
                                                          QelInt blockLength, QelAllocator* allocator);
void QelAudioAecFarendBufferDestruct(QelAudioAecFarendBuffer* buffer);
void QelAudioAecFarendBufferReset(QelAudioAecFarendBuffer* buffer);
QelInt QelAudioAecFarendBufferWrite(QelAudioAecFarendBuffer* buffer, const QelFloat32* inputSpectrum,
                                    const QelFloat32* spectrum);
// Points at one block's two spectra inside the rings.
QelInt QelAudioAecFarendBufferRead(QelAudioAecFarendBuffer* buffer, QelFloat32** inputSpectrum, QelFloat32** spectrum);
QelInt QelAudioAecFarendBufferMoveReadPosition(QelAudioAecFarendBuffer* buffer, QelInt count);
QelInt QelAudioAecFarendBufferGetStored(const QelAudioAecFarendBuffer* buffer);
QelInt QelAudioAecFarendBufferGetFree(const QelAudioAecFarendBuffer* buffer);
