// One media connection of a media session with what the session keeps beside
// it: how many senders are enabled on it, the precedence it was made with and
// the codec a local source chose for its media type. The codec handle lives
// in a block of its own so that an entry without a codec costs one pointer.
#pragma once

#include "MediaConnection/QelMediaConnection.h"
#include "MediaSession/QelMediaConnectionPrecedence.h"

struct QelMediaConnectionEntry {
  QelMediaConnection connection;
  QelUint enabledSenderCount;
  QelMediaConnectionPrecedence precedence;  // unset; the connection holds the one in force
  QelMediaCodec* codec;                     // null when no codec was chosen
  QelAllocator* allocator;                  // of the codec block
};
QEL_VECTOR_DECLARE(QelMediaConnectionEntry)

// One more reference of the connection; count 0, precedence unset, no codec.
QelMediaConnectionEntry* QelMediaConnectionEntryConstruct(QelMediaConnectionEntry* entry,
                                                          const QelMediaConnection* connection,
                                                          QelAllocator* allocator);
// Null, nothing kept, when the codec block cannot be allocated.
QelMediaConnectionEntry* QelMediaConnectionEntryConstructCopy(QelMediaConnectionEntry* entry,
                                                              const QelMediaConnectionEntry* source);
// The destination keeps its allocator. Null, with the destination unchanged
// but for its connection, count and precedence, when a codec block cannot be
// allocated.
QelMediaConnectionEntry* QelMediaConnectionEntryAssign(QelMediaConnectionEntry* entry,
                                                       const QelMediaConnectionEntry* source);
void QelMediaConnectionEntryDestruct(QelMediaConnectionEntry* entry);
// Shares the codec with the entry (a null codec clears it). False, nothing
// changed, when the block cannot be allocated.
QelBool QelMediaConnectionEntrySetCodec(QelMediaConnectionEntry* entry, const QelMediaCodec* codec);
