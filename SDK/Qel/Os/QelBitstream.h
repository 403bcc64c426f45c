// A bit cursor over a byte buffer, on which the video codecs' bit readers and
// writers work. Bits are taken and written most significant first within a
// byte; a field of up to 32 bits spans consecutive bytes in big-endian order.
// The readers and writers keep the position fields consistent (byte position
// = bit position / 8, bit offset = bit position mod 8) and test the ends
// themselves; a buffer that is read needs four readable bytes after its data.
//
// A cursor made over a caller's buffer does not own it. A cursor grown by
// QelBitstreamReserve owns its buffer, which came from the allocator given
// there; its owner gives it back with the capacity as its size, and does not
// mix the two uses on one cursor.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

struct QelBitstream {
  QelUint8* buffer;
  QelUint capacity;          // bytes
  QelUint size;              // a reader's end of data; the bytes a writer produced
  QelUint bitPosition;       // bits consumed or produced from the buffer's start
  QelUint bytePosition;      // bitPosition / 8
  QelUint bitOffset;         // bitPosition mod 8, from the byte's most significant bit
  QelUint zeroRun;           // consecutive zero bytes met by the start-code emulation pass
  QelUint examinedPosition;  // byte position up to which that pass has looked
};

// Capacity and size are the buffer's size; the positions start at 0. The
// mode flag is accepted for the callers' sake and has no effect.
QelBitstream* QelBitstreamConstruct(QelBitstream* cursor, QelUint8* buffer, QelUint size, QelUint mode);
// Size and positions back to 0, keeping the buffer: used before writing again.
void QelBitstreamReset(QelBitstream* cursor);
// Makes the cursor own a buffer of at least `needed` bytes, discarding the
// content: nothing changes when the capacity suffices; otherwise the old
// buffer goes back to the allocator and a new one of needed + 1000 bytes,
// rounded down to a multiple of 16, replaces it, size = capacity. False, with
// an empty cursor (no buffer, capacity 0), when the new buffer is refused.
QelBool QelBitstreamReserve(QelBitstream* cursor, QelUint needed, QelAllocator* allocator);
