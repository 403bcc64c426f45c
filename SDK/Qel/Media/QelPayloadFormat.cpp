#include "Media/QelPayloadFormat.h"

#include "Media/Private/QelMediaCodecTraits.h"
#include "Os/QelOrderedDefine.h"
#include "Os/QelUnorderedDefine.h"
#include "Os/QelVectorDefine.h"

namespace {

// Returned by QelPayloadTypeListFindPayloadType when no entry matches: above
// the 7-bit range of RTP payload types, so it cannot be mistaken for one.
constexpr QelInt kNoPayloadType = 255;

}  // namespace

template <>
struct qel::ElementTraits<QelPayloadFormat> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelPayloadFormat* destination, const QelPayloadFormat* source) {
    destination->payloadType = source->payloadType;
    return ElementTraits<QelMediaCodec>::ConstructCopy(&destination->codec, &source->codec);
  }
  static bool Assign(QelPayloadFormat* destination, const QelPayloadFormat* source) {
    destination->payloadType = source->payloadType;
    return ElementTraits<QelMediaCodec>::Assign(&destination->codec, &source->codec);
  }
  static void Destruct(QelPayloadFormat* entry) { ElementTraits<QelMediaCodec>::Destruct(&entry->codec); }
};

QEL_VECTOR_DEFINE(QelPayloadFormat)
QEL_UNORDERED_DEFINE(QelInt, QelMediaCodec)
QEL_UNORDERED_DEFINE(QelMediaCodec, QelInt)
QEL_ORDERED_MAP_DEFINE(QelMediaCodec, QelInt)

QelUint QelPayloadTypeHash(const QelInt* payloadType) { return static_cast<QelUint>(*payloadType); }

const QelMediaCodec* QelPayloadTypeListFind(const QelUnordered_QelInt__QelMediaCodec* map, QelInt payloadType) {
  const auto* end = QelUnordered_QelInt__QelMediaCodecEndConst(map);
  for (const auto* node = QelUnordered_QelInt__QelMediaCodecBeginConst(map); node != end;
       node = QelUnordered_QelInt__QelMediaCodecNext(node)) {
    if (node->element.first == payloadType) return &node->element.second;
  }
  return nullptr;
}

QelInt QelPayloadTypeListFindPayloadType(const QelUnordered_QelInt__QelMediaCodec* map, const QelMediaCodec* codec) {
  const auto* end = QelUnordered_QelInt__QelMediaCodecEndConst(map);
  for (const auto* node = QelUnordered_QelInt__QelMediaCodecBeginConst(map); node != end;
       node = QelUnordered_QelInt__QelMediaCodecNext(node)) {
    if (QelMediaCodecEqual(&node->element.second, codec)) return node->element.first;
  }
  return kNoPayloadType;
}
