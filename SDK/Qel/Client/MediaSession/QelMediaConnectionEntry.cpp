#include "MediaSession/QelMediaConnectionEntry.h"

#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

namespace {

QelMediaCodec* MediaConnectionEntryNewCodec(QelAllocator* allocator, const QelMediaCodec* codec) {
  auto* block = static_cast<QelMediaCodec*>(QelAllocatorAllocate(allocator, sizeof(QelMediaCodec)));
  if (block == nullptr) return nullptr;
  return QelMediaCodecConstructCopy(block, codec);
}

void MediaConnectionEntryFreeCodec(QelMediaConnectionEntry* entry) {
  if (entry->codec == nullptr) return;
  QelMediaCodecDestruct(entry->codec);
  QelAllocatorDeallocate(entry->allocator, entry->codec, sizeof(QelMediaCodec));
  entry->codec = nullptr;
}

}  // namespace

template <>
struct qel::ElementTraits<QelMediaConnectionEntry> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelMediaConnectionEntry* destination, const QelMediaConnectionEntry* source) {
    return QelMediaConnectionEntryConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelMediaConnectionEntry* destination, const QelMediaConnectionEntry* source) {
    return QelMediaConnectionEntryAssign(destination, source) != nullptr;
  }
  static void Destruct(QelMediaConnectionEntry* entry) { QelMediaConnectionEntryDestruct(entry); }
};

QEL_VECTOR_DEFINE(QelMediaConnectionEntry)

QelMediaConnectionEntry* QelMediaConnectionEntryConstruct(QelMediaConnectionEntry* entry,
                                                          const QelMediaConnection* connection,
                                                          QelAllocator* allocator) {
  QelMediaConnectionConstructCopy(&entry->connection, connection);
  entry->enabledSenderCount = 0;
  QelMediaConnectionPrecedenceConstructDefault(&entry->precedence);
  entry->codec = nullptr;
  entry->allocator = allocator;
  return entry;
}

QelMediaConnectionEntry* QelMediaConnectionEntryConstructCopy(QelMediaConnectionEntry* entry,
                                                              const QelMediaConnectionEntry* source) {
  QelMediaCodec* codec = nullptr;
  if (source->codec != nullptr) {
    codec = MediaConnectionEntryNewCodec(source->allocator, source->codec);
    if (codec == nullptr) return nullptr;
  }
  QelMediaConnectionConstructCopy(&entry->connection, &source->connection);
  entry->enabledSenderCount = source->enabledSenderCount;
  QelMediaConnectionPrecedenceConstructCopy(&entry->precedence, &source->precedence);
  entry->codec = codec;
  entry->allocator = source->allocator;
  return entry;
}

QelMediaConnectionEntry* QelMediaConnectionEntryAssign(QelMediaConnectionEntry* entry,
                                                       const QelMediaConnectionEntry* source) {
  if (entry == source) return entry;
  QelMediaConnectionAssign(&entry->connection, &source->connection);
  entry->enabledSenderCount = source->enabledSenderCount;
  entry->precedence = source->precedence;
  return QelMediaConnectionEntrySetCodec(entry, source->codec) ? entry : nullptr;
}

void QelMediaConnectionEntryDestruct(QelMediaConnectionEntry* entry) {
  MediaConnectionEntryFreeCodec(entry);
  QelMediaConnectionDestruct(&entry->connection);
}

QelBool QelMediaConnectionEntrySetCodec(QelMediaConnectionEntry* entry, const QelMediaCodec* codec) {
  if (codec == nullptr) {
    MediaConnectionEntryFreeCodec(entry);
    return true;
  }
  if (entry->codec != nullptr) {
    QelMediaCodecAssign(entry->codec, codec);
    return true;
  }
  entry->codec = MediaConnectionEntryNewCodec(entry->allocator, codec);
  return entry->codec != nullptr;
}
