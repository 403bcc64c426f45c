// The chunk tree of a RIFF file (WAV): ids, sizes and data positions of every
// chunk, read without the chunks' data, which the caller reads itself.
#pragma once

#include "Os/QelBasicVectors.h"
#include "Os/QelFile.h"

struct QelRiffChunk {
  char id[5];                     // four characters as read, and a terminating zero
  char listType[5];               // form or list type of a "RIFF" or "LIST" chunk; empty otherwise
  QelUint64 size;                 // the header's 32-bit size
  QelUint64 dataPosition;         // file position after the 8-byte header
  QelVector_QelVoidPtr children;  // owned QelRiffChunk records, in file order
};

// Reads the chunk at the file's current position with all its sub-chunks and
// leaves the position after it (after a "RIFF" or "LIST" chunk: where its last
// sub-chunk ended). Null, nothing allocated, when any chunk of the tree is cut
// short or the lists nest deeper than QEL_RIFF_MAX_DEPTH.
QelRiffChunk* QelRiffChunkConstructFromFile(QelRiffChunk* chunk, QelFile* file, QelAllocator* allocator);
void QelRiffChunkDestruct(QelRiffChunk* chunk);

// The first direct sub-chunk with exactly this id, or null.
const QelRiffChunk* QelRiffChunkFind(const QelRiffChunk* chunk, const char* id);
// The first direct "LIST" sub-chunk with exactly this list type, or null.
const QelRiffChunk* QelRiffChunkFindList(const QelRiffChunk* chunk, const char* listType);
// The id's four bytes as one value, the first byte lowest.
QelUint QelRiffChunkGetId(const QelRiffChunk* chunk);

// Lists nested deeper than this are refused: the reader descends recursively.
constexpr QelUint QEL_RIFF_MAX_DEPTH = 32;
