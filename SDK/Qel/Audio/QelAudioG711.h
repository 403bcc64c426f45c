// G.711 mu-law: 16-bit linear samples to 8-bit codes and back. The decoder
// expands through a table its owner keeps.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

struct QelAudioG711Table {
  QelAllocator* allocator;
  QelInt16 ulawToLinear[256];  // indexed by the code
};

// Fills the table; cannot fail.
QelAudioG711Table* QelAudioG711TableConstruct(QelAudioG711Table* table, QelAllocator* allocator);
void QelAudioG711TableDestruct(QelAudioG711Table* table);
// Writes one sample per code and returns the bytes written (2 x count), or 0,
// writing nothing, when `capacity` bytes cannot hold them.
QelUint QelAudioG711UlawDecode(const QelAudioG711Table* table, const QelUint8* codes, QelUint count, QelInt16* samples,
                               QelUint capacity);
// One code per sample; returns count.
QelUint QelAudioG711UlawEncode(const QelInt16* samples, QelUint count, QelUint8* codes);
