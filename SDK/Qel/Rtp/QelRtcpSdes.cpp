// Source descriptions: chunks of items, and PRIV items taken apart.
#include "Rtp/Private/QelRtcpKind.h"

namespace qel::rtp {
namespace {

constexpr QelSizeT kMaxText = 255;
constexpr QelSizeT kMaxChunks = 31;

QelSizeT ChunkLength(const QelRtcpSdesChunk* chunk) {
  QelSizeT items = 0;
  for (const QelRtcpSdesItem* item = chunk->items.begin; item != chunk->items.end; ++item) {
    if (item->text.length > kMaxText) return 0;
    items += 2 + item->text.length;
  }
  return RoundUp4(4 + items + 1);
}

// Items of at most 255 bytes of text each, as measured by ChunkLength.
void WriteItems(const QelVector_QelRtcpSdesItem* items, RtcpOut& out) {
  for (const QelRtcpSdesItem* item = items->begin; item != items->end; ++item) {
    out.Put8(static_cast<QelUint>(item->type));
    out.Put8(static_cast<QelUint>(item->text.length));
    out.PutString(&item->text);
  }
}

// Chunks whose lengths ChunkLength measured (none 0).
void WriteChunks(const QelVector_QelRtcpSdesChunk* chunks, RtcpOut& out) {
  for (const QelRtcpSdesChunk* chunk = chunks->begin; chunk != chunks->end; ++chunk) {
    QelUint8* start = out.p;
    out.Put32(chunk->ssrc);
    WriteItems(&chunk->items, out);
    out.PutZeros(ChunkLength(chunk) - static_cast<QelSizeT>(out.p - start));
  }
}

// Reads the items of one chunk into its vector, reusing the items it holds.
bool ReadItems(QelRtcpSdesChunk* chunk, RtcpIn& in) {
  QelSizeT index = 0;
  for (;;) {
    if (!in.Has(1)) return false;
    const QelUint type = in.Get8();
    if (type == 0) break;
    if (type > QEL_RTCPSDESITEMTYPE_Priv || !in.Has(1)) return false;
    const QelSizeT length = in.Get8();
    if (in.Left() <= length) return false;  // the text ends before the body does
    if (index == QelVector_QelRtcpSdesItemSize(&chunk->items)) {
      QelRtcpSdesItem empty{0, {}};
      QelStringConstructDefault(&empty.text, chunk->items.allocator);
      if (!QelVector_QelRtcpSdesItemPushBack(&chunk->items, &empty)) return false;
    }
    QelRtcpSdesItem* item = chunk->items.begin + index++;
    item->type = static_cast<QelInt>(type);
    if (!in.GetString(&item->text, length)) return false;
  }
  if (index == 0) return false;
  QelVector_QelRtcpSdesItemEraseRange(&chunk->items, chunk->items.begin + index, chunk->items.end);
  return true;
}

struct SdesKind {
  using Record = QelRtcpSdes;
  static bool Init(Record* record, QelAllocator* allocator) {
    QelVector_QelRtcpSdesChunkConstructDefault(&record->chunks, allocator);
    return true;
  }
  static void Destroy(Record* record) { QelVector_QelRtcpSdesChunkDestruct(&record->chunks); }
  static bool Copy(Record* target, const Record* source) {
    if (QelVector_QelRtcpSdesChunkAssign(&target->chunks, &source->chunks) == nullptr) return false;
    target->type = source->type;
    return true;
  }
  static QelAllocator* Allocator(const Record* record) { return record->chunks.allocator; }
  static QelUint Count(const Record* record) {
    return static_cast<QelUint>(QelVector_QelRtcpSdesChunkSize(&record->chunks));
  }
  static QelSizeT Length(const Record* record) {
    if (QelVector_QelRtcpSdesChunkSize(&record->chunks) > kMaxChunks) return 0;
    QelSizeT length = 4;
    for (const QelRtcpSdesChunk* chunk = record->chunks.begin; chunk != record->chunks.end; ++chunk) {
      const QelSizeT chunkLength = ChunkLength(chunk);
      if (chunkLength == 0) return 0;
      length += chunkLength;
    }
    return length;
  }
  static bool WriteBody(const Record* record, RtcpOut& out) {
    WriteChunks(&record->chunks, out);
    return true;
  }
  static bool Read(Record* record, RtcpIn in, QelUint type, QelUint count) {
    if (count == 0) return false;
    QelRtcpSdesChunk empty;
    empty.ssrc = 0;
    QelVector_QelRtcpSdesItemConstructDefault(&empty.items, record->chunks.allocator);
    if (!QelVector_QelRtcpSdesChunkResize(&record->chunks, count, &empty)) return false;
    record->type = type;
    for (QelRtcpSdesChunk* chunk = record->chunks.begin; chunk != record->chunks.end; ++chunk) {
      const QelUint8* start = in.p;
      if (!in.Has(4)) return false;
      chunk->ssrc = in.Get32();
      if (!ReadItems(chunk, in)) return false;
      const QelSizeT used = RoundUp4(static_cast<QelSizeT>(in.p - start));
      in.p = start;
      if (!in.Has(used)) return false;
      in.Skip(used);
    }
    return true;
  }
};

}  // namespace

constinit const QelRtcpSubpacketOps kSdesRow = Row<SdesKind>::Ops(QEL_RTCPPACKETTYPE_Sdes);

}  // namespace qel::rtp

QelBool QelRtcpSdesChunksWrite(const QelVector_QelRtcpSdesChunk* chunks, QelString* out) {
  QelSizeT length = 0;
  for (const QelRtcpSdesChunk* chunk = chunks->begin; chunk != chunks->end; ++chunk) {
    const QelSizeT chunkLength = qel::rtp::ChunkLength(chunk);
    if (chunkLength == 0) return false;  // an item's text is longer than its length byte can say
    length += chunkLength;
  }
  return qel::rtp::AppendWritten(out, length,
                                 [&](qel::rtp::RtcpOut& writer) { qel::rtp::WriteChunks(chunks, writer); });
}

QelBool QelRtcpSdesItemsWrite(const QelVector_QelRtcpSdesItem* items, QelString* out) {
  QelSizeT length = 0;
  for (const QelRtcpSdesItem* item = items->begin; item != items->end; ++item) {
    if (item->text.length > qel::rtp::kMaxText) return false;
    length += 2 + item->text.length;
  }
  return qel::rtp::AppendWritten(out, length, [&](qel::rtp::RtcpOut& writer) { qel::rtp::WriteItems(items, writer); });
}

QelSizeT QelRtcpSdesGetPacketLength(const QelRtcpSubpacket* subpacket) {
  return qel::rtp::kSdesRow.GetPacketLength(subpacket);
}

QelRtcpSdesPrivItem* QelRtcpSdesPrivItemConstructFromItem(QelRtcpSdesPrivItem* priv, const QelRtcpSdesItem* item) {
  const QelString* text = &item->text;
  if (text->length < 2) return nullptr;
  const auto prefixLength = static_cast<QelUint8>(text->buffer[0]);
  if (1 + QelSizeT{prefixLength} > text->length) return nullptr;
  priv->prefixLength = prefixLength;
  if (QelStringConstructSubstring(&priv->prefix, text, 1, prefixLength, text->allocator) == nullptr) return nullptr;
  if (QelStringConstructSubstring(&priv->value, text, 1 + QelSizeT{prefixLength}, text->length, text->allocator) ==
      nullptr) {
    QelStringDestruct(&priv->prefix);
    return nullptr;
  }
  return priv;
}

QelBool QelRtcpSdesPrivItemToItem(const QelRtcpSdesPrivItem* priv, QelRtcpSdesItem* item) {
  QelString text;
  QelStringConstructDefault(&text, item->text.allocator);
  const char prefixLength = static_cast<char>(priv->prefixLength);
  if (QelStringAppendCStrLen(&text, &prefixLength, 1) == nullptr ||
      QelStringAppendCStrLen(&text, priv->prefix.buffer, priv->prefix.length) == nullptr ||
      QelStringAppend(&text, &priv->value) == nullptr) {
    QelStringDestruct(&text);
    return false;
  }
  QelStringSwap(&text, &item->text);
  QelStringDestruct(&text);
  return true;
}

void QelRtcpSdesPrivItemDestruct(QelRtcpSdesPrivItem* priv) {
  QelStringDestruct(&priv->prefix);
  QelStringDestruct(&priv->value);
}

void QelRtcpSdesItemDestruct(QelRtcpSdesItem* item) { QelStringDestruct(&item->text); }

void QelRtcpSdesChunkDestruct(QelRtcpSdesChunk* chunk) { QelVector_QelRtcpSdesItemDestruct(&chunk->items); }
