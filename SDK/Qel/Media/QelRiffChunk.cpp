#include "Media/QelRiffChunk.h"

#include <cstring>

namespace {

constexpr QelSizeT kHeaderBytes = 8;
constexpr QelSizeT kIdBytes = 4;

QelUint ReadLittleEndian32(const QelUint8* bytes) {
  return QelUint(bytes[0]) | QelUint(bytes[1]) << 8 | QelUint(bytes[2]) << 16 | QelUint(bytes[3]) << 24;
}

// Byte for byte: an id holding a zero byte is still four bytes long.
bool SameId(const char* stored, const char* text) {
  return std::strlen(text) == kIdBytes && std::memcmp(stored, text, kIdBytes) == 0;
}

bool HasSubChunks(const QelRiffChunk* chunk) {
  return std::memcmp(chunk->id, "RIFF", kIdBytes) == 0 || std::memcmp(chunk->id, "LIST", kIdBytes) == 0;
}

QelRiffChunk* Child(const QelRiffChunk* chunk, QelSizeT index) {
  return static_cast<QelRiffChunk*>(chunk->children.begin[index]);
}

void DestroyChildren(QelRiffChunk* chunk, QelAllocator* allocator) {
  for (QelSizeT i = 0; i < QelVector_QelVoidPtrSize(&chunk->children); ++i) {
    QelRiffChunk* child = Child(chunk, i);
    QelRiffChunkDestruct(child);
    QelAllocatorDeallocate(allocator, child, sizeof *child);
  }
  QelVector_QelVoidPtrDestruct(&chunk->children);
}

QelRiffChunk* Read(QelRiffChunk* chunk, QelFile* file, QelAllocator* allocator, QelUint depth);

// Reads sub-chunks until the file position reaches the end of the list.
bool ReadChildren(QelRiffChunk* chunk, QelFile* file, QelAllocator* allocator, QelUint depth) {
  const QelUint64 end = chunk->dataPosition + chunk->size;
  for (QelInt64 position = QelFileGetPosition(file); position >= 0 && QelUint64(position) < end;
       position = QelFileGetPosition(file)) {
    auto* child = static_cast<QelRiffChunk*>(QelAllocatorAllocate(allocator, sizeof(QelRiffChunk)));
    if (child == nullptr) return false;
    if (Read(child, file, allocator, depth + 1) == nullptr) {
      QelAllocatorDeallocate(allocator, child, sizeof *child);
      return false;
    }
    void* entry = child;
    if (!QelVector_QelVoidPtrPushBack(&chunk->children, &entry)) {
      QelRiffChunkDestruct(child);
      QelAllocatorDeallocate(allocator, child, sizeof *child);
      return false;
    }
  }
  return true;
}

QelRiffChunk* Read(QelRiffChunk* chunk, QelFile* file, QelAllocator* allocator, QelUint depth) {
  QelUint8 header[kHeaderBytes];
  if (QelFileRead(file, header, sizeof header) != sizeof header) return nullptr;
  std::memcpy(chunk->id, header, kIdBytes);
  chunk->id[kIdBytes] = '\0';
  std::memset(chunk->listType, 0, sizeof chunk->listType);
  chunk->size = ReadLittleEndian32(header + kIdBytes);
  const QelInt64 position = QelFileGetPosition(file);
  if (position < 0) return nullptr;
  chunk->dataPosition = QelUint64(position);
  QelVector_QelVoidPtrConstructDefault(&chunk->children, allocator);
  if (!HasSubChunks(chunk)) {
    // Past the data and the pad byte that keeps chunks at even positions. A
    // position past the end shows as a failed read of the next chunk.
    QelFileSetPosition(file, QelInt64((chunk->dataPosition + chunk->size + 1) & ~QelUint64(1)));
    return chunk;
  }
  if (depth >= QEL_RIFF_MAX_DEPTH || QelFileRead(file, chunk->listType, kIdBytes) != kIdBytes) {
    QelVector_QelVoidPtrDestruct(&chunk->children);
    return nullptr;
  }
  if (!ReadChildren(chunk, file, allocator, depth)) {
    DestroyChildren(chunk, allocator);
    return nullptr;
  }
  return chunk;
}

}  // namespace

QelRiffChunk* QelRiffChunkConstructFromFile(QelRiffChunk* chunk, QelFile* file, QelAllocator* allocator) {
  return Read(chunk, file, allocator, 0);
}

void QelRiffChunkDestruct(QelRiffChunk* chunk) { DestroyChildren(chunk, chunk->children.allocator); }

const QelRiffChunk* QelRiffChunkFind(const QelRiffChunk* chunk, const char* id) {
  for (QelSizeT i = 0; i < QelVector_QelVoidPtrSize(&chunk->children); ++i) {
    const QelRiffChunk* child = Child(chunk, i);
    if (SameId(child->id, id)) return child;
  }
  return nullptr;
}

const QelRiffChunk* QelRiffChunkFindList(const QelRiffChunk* chunk, const char* listType) {
  for (QelSizeT i = 0; i < QelVector_QelVoidPtrSize(&chunk->children); ++i) {
    const QelRiffChunk* child = Child(chunk, i);
    if (SameId(child->id, "LIST") && SameId(child->listType, listType)) return child;
  }
  return nullptr;
}

QelUint QelRiffChunkGetId(const QelRiffChunk* chunk) {
  return ReadLittleEndian32(reinterpret_cast<const QelUint8*>(chunk->id));
}
