// The payload formats of a media description: the list and its two maps,
// built and searched together.
#include "Media/QelMediaDescription.h"

#include "Os/QelCStr.h"

namespace {

// RTP payload types are 7-bit numbers.
constexpr QelInt kLastPayloadType = 127;

// Binds the codec to the payload type in both maps where the number and the
// codec are still free. False only when memory runs out.
bool MapEntry(QelMediaDescription* description, const QelPayloadFormat* entry) {
  const QelPair_QelInt__QelMediaCodec byType{entry->payloadType, entry->codec};
  const auto typeResult = QelUnordered_QelInt__QelMediaCodecInsert(&description->codecByPayloadType, &byType);
  if (typeResult.first == nullptr) return false;
  if (!typeResult.second) return true;
  const QelPair_QelMediaCodec__QelInt byCodec{entry->codec, entry->payloadType};
  return QelUnordered_QelMediaCodec__QelIntInsert(&description->payloadTypeByCodec, &byCodec).first != nullptr;
}

// Appends the entry and binds it in both maps; false when the payload type
// or the codec is already bound or memory runs out.
bool AppendUnique(QelMediaDescription* description, const QelPayloadFormat* entry) {
  if (!QelVector_QelPayloadFormatPushBack(&description->payloadFormats, entry)) return false;
  const QelPair_QelInt__QelMediaCodec byType{entry->payloadType, entry->codec};
  if (!QelUnordered_QelInt__QelMediaCodecInsert(&description->codecByPayloadType, &byType).second) return false;
  const QelPair_QelMediaCodec__QelInt byCodec{entry->codec, entry->payloadType};
  return QelUnordered_QelMediaCodec__QelIntInsert(&description->payloadTypeByCodec, &byCodec).second;
}

bool IsOfType(const QelMediaCodec* codec, QelMediaType mediaType) {
  return codec->object != nullptr && codec->object->mediaType == mediaType;
}

bool MediaDescriptionPayloadNameIs(const QelMediaCodec* codec, const char* name) {
  return QelCStrCompareNoCase(QelStringCStr(&codec->object->encodingName), name) == 0;
}

bool Contains(QelVector_QelMediaCodec* codecs, const QelMediaCodec* codec) {
  return QelVector_QelMediaCodecFind(codecs->begin, codecs->end, codec) != codecs->end;
}

// Where a "red" codec goes: directly before the sub-format furthest back in
// the vector, at the front without sub-formats; null when a sub-format is
// missing.
QelMediaCodec* RedPosition(QelVector_QelMediaCodec* codecs, const QelMediaCodec* red) {
  QelMediaCodec* position = codecs->begin;
  const QelVector_QelMediaCodec* subFormats = &red->object->subFormats;
  for (const QelMediaCodec* sub = subFormats->begin; sub != subFormats->end; ++sub) {
    QelMediaCodec* found = QelVector_QelMediaCodecFind(codecs->begin, codecs->end, sub);
    if (found == codecs->end) return nullptr;
    if (found > position) position = found;
  }
  return position;
}

bool AddAuxiliary(QelVector_QelMediaCodec* codecs, const QelMediaCodec* codec) {
  if (MediaDescriptionPayloadNameIs(codec, "ulpfec")) return QelVector_QelMediaCodecPushBack(codecs, codec);
  if (MediaDescriptionPayloadNameIs(codec, "rtx")) {
    const QelMediaCodec* associated = QelMediaCodecGetAssociated(codec);
    if (associated == nullptr || !Contains(codecs, associated)) return true;
    return QelVector_QelMediaCodecPushBack(codecs, codec);
  }
  if (MediaDescriptionPayloadNameIs(codec, "red")) {
    QelMediaCodec* position = RedPosition(codecs, codec);
    return position == nullptr || QelVector_QelMediaCodecInsert(codecs, position, codec) != nullptr;
  }
  return true;
}

}  // namespace

void QelMediaDescriptionClearPayloadFormats(QelMediaDescription* description) {
  QelVector_QelPayloadFormatClear(&description->payloadFormats);
  QelUnordered_QelInt__QelMediaCodecClear(&description->codecByPayloadType);
  QelUnordered_QelMediaCodec__QelIntClear(&description->payloadTypeByCodec);
  description->payloadFormatsSet = 0;
}

QelBool QelMediaDescriptionSetPayloadFormats(QelMediaDescription* description,
                                             const QelVector_QelPayloadFormat* formats) {
  QelMediaDescriptionClearPayloadFormats(description);
  if (QelVector_QelPayloadFormatAssign(&description->payloadFormats, formats) == nullptr) {
    QelMediaDescriptionClearPayloadFormats(description);
    return false;
  }
  for (const QelPayloadFormat* entry = description->payloadFormats.begin; entry != description->payloadFormats.end;
       ++entry) {
    if (!MapEntry(description, entry)) {
      QelMediaDescriptionClearPayloadFormats(description);
      return false;
    }
  }
  description->payloadFormatsSet = 1;
  return true;
}

QelBool QelMediaDescriptionSetPayloadFormatsFromCodecs(QelMediaDescription* description,
                                                       const QelVector_QelMediaCodec* codecs) {
  QelMediaDescriptionClearPayloadFormats(description);
  QelInt payloadType = 1;
  for (const QelMediaCodec* codec = codecs->begin; codec != codecs->end; ++codec, ++payloadType) {
    const QelPayloadFormat entry{payloadType, *codec};
    if (!AppendUnique(description, &entry)) {
      QelMediaDescriptionClearPayloadFormats(description);
      return false;
    }
  }
  description->payloadFormatsSet = 1;
  return true;
}

QelBool QelMediaDescriptionSetPayloadFormatsFromMap(QelMediaDescription* description,
                                                    const QelUnordered_QelInt__QelMediaCodec* map) {
  if (QelUnordered_QelInt__QelMediaCodecAssign(&description->codecByPayloadType, map) == nullptr) return false;
  QelUnordered_QelMediaCodec__QelIntClear(&description->payloadTypeByCodec);
  auto* end = QelUnordered_QelInt__QelMediaCodecEnd(&description->codecByPayloadType);
  for (auto* node = QelUnordered_QelInt__QelMediaCodecBegin(&description->codecByPayloadType); node != end;
       node = QelUnordered_QelInt__QelMediaCodecNext(node)) {
    const QelPair_QelMediaCodec__QelInt byCodec{node->element.second, node->element.first};
    if (!QelUnordered_QelMediaCodec__QelIntInsert(&description->payloadTypeByCodec, &byCodec).second) return false;
  }
  for (QelPayloadFormat* entry = description->payloadFormats.begin; entry != description->payloadFormats.end; ++entry) {
    const QelInt* payloadType = QelMediaDescriptionFindPayloadType(&description->payloadTypeByCodec, &entry->codec);
    if (payloadType == nullptr) return false;
    entry->payloadType = *payloadType;
  }
  return true;
}

QelBool QelMediaDescriptionAddCodec(QelMediaDescription* description, const QelMediaCodec* codec) {
  QelInt payloadType = 0;
  while (payloadType <= kLastPayloadType &&
         QelUnordered_QelInt__QelMediaCodecCount(&description->codecByPayloadType, &payloadType) != 0) {
    ++payloadType;
  }
  if (payloadType > kLastPayloadType) return false;
  const QelPair_QelInt__QelMediaCodec byType{payloadType, *codec};
  const auto typeResult = QelUnordered_QelInt__QelMediaCodecInsert(&description->codecByPayloadType, &byType);
  if (!typeResult.second) return false;
  const QelPair_QelMediaCodec__QelInt byCodec{*codec, payloadType};
  const auto codecResult = QelUnordered_QelMediaCodec__QelIntInsert(&description->payloadTypeByCodec, &byCodec);
  if (!codecResult.second) {
    QelUnordered_QelInt__QelMediaCodecErase(&description->codecByPayloadType, typeResult.first);
    return false;
  }
  const QelPayloadFormat entry{payloadType, *codec};
  if (!QelVector_QelPayloadFormatPushBack(&description->payloadFormats, &entry)) {
    QelUnordered_QelMediaCodec__QelIntErase(&description->payloadTypeByCodec, codecResult.first);
    QelUnordered_QelInt__QelMediaCodecErase(&description->codecByPayloadType, typeResult.first);
    return false;
  }
  description->payloadFormatsSet = 1;
  return true;
}

QelBool QelMediaDescriptionGetPayloadFormats(const QelMediaDescription* description,
                                             QelVector_QelPayloadFormat* formats) {
  return QelVector_QelPayloadFormatAssign(formats, &description->payloadFormats) != nullptr;
}

QelBool QelMediaDescriptionGetMediaCodecs(const QelMediaDescription* description, QelVector_QelMediaCodec* codecs) {
  QelVector_QelMediaCodecClear(codecs);
  for (const QelPayloadFormat* entry = description->payloadFormats.begin; entry != description->payloadFormats.end;
       ++entry) {
    if (!QelVector_QelMediaCodecPushBack(codecs, &entry->codec)) return false;
  }
  return true;
}

QelBool QelMediaDescriptionGetMediaCodecsOfType(const QelMediaDescription* description, QelMediaType mediaType,
                                                QelVector_QelMediaCodec* codecs) {
  QelVector_QelMediaCodecClear(codecs);
  for (const QelPayloadFormat* entry = description->payloadFormats.begin; entry != description->payloadFormats.end;
       ++entry) {
    if (IsOfType(&entry->codec, mediaType) && !QelVector_QelMediaCodecPushBack(codecs, &entry->codec)) return false;
  }
  return true;
}

QelUint QelMediaDescriptionGetMediaTypeMask(const QelMediaDescription* description) {
  QelUint mask = 0;
  for (const QelPayloadFormat* entry = description->payloadFormats.begin; entry != description->payloadFormats.end;
       ++entry) {
    if (entry->codec.object != nullptr) mask |= 1u << (static_cast<QelUint>(entry->codec.object->mediaType) % 32);
  }
  return mask;
}

QelBool QelMediaDescriptionPayloadFormatsMatch(const QelMediaDescription* description,
                                               const QelVector_QelMediaCodec* codecs) {
  if (QelVector_QelPayloadFormatSize(&description->payloadFormats) != QelVector_QelMediaCodecSize(codecs)) {
    return false;
  }
  const QelMediaCodec* codec = codecs->begin;
  for (const QelPayloadFormat* entry = description->payloadFormats.begin; entry != description->payloadFormats.end;
       ++entry, ++codec) {
    if (!QelMediaCodecEqual(&entry->codec, codec)) return false;
  }
  return true;
}

QelBool QelMediaDescriptionAddAuxiliaryCodecs(const QelMediaDescription* description, QelMediaType mediaType,
                                              QelVector_QelMediaCodec* codecs) {
  for (const QelPayloadFormat* entry = description->payloadFormats.begin; entry != description->payloadFormats.end;
       ++entry) {
    if (IsOfType(&entry->codec, mediaType) && !AddAuxiliary(codecs, &entry->codec)) return false;
  }
  return true;
}

QelBool QelMediaDescriptionMapCodecsOfType(const QelMediaDescription* description, QelMediaType mediaType,
                                           QelOrderedMap_QelMediaCodec__QelInt* map) {
  for (const QelPayloadFormat* entry = description->payloadFormats.begin; entry != description->payloadFormats.end;
       ++entry) {
    if (!IsOfType(&entry->codec, mediaType)) continue;
    const QelPair_QelMediaCodec__QelInt numbered{entry->codec,
                                                 static_cast<QelInt>(QelOrderedMap_QelMediaCodec__QelIntSize(map))};
    const auto result = QelOrderedMap_QelMediaCodec__QelIntInsert(map, &numbered);
    if (!result.second && result.first == QelOrderedMap_QelMediaCodec__QelIntEnd(map)) return false;
  }
  return true;
}

const QelInt* QelMediaDescriptionFindPayloadType(const QelUnordered_QelMediaCodec__QelInt* payloadTypeByCodec,
                                                 const QelMediaCodec* codec) {
  const auto* node = QelUnordered_QelMediaCodec__QelIntFindConst(payloadTypeByCodec, codec);
  return node == QelUnordered_QelMediaCodec__QelIntEndConst(payloadTypeByCodec) ? nullptr : &node->element.second;
}

QelBool QelMediaDescriptionAppendPayloadFormatsToString(const QelMediaDescription* description, QelString* string) {
  if (QelVector_QelPayloadFormatIsEmpty(&description->payloadFormats)) {
    return QelStringAppendCStr(string, "[none]") != nullptr;
  }
  const char* separator = "";
  for (const QelPayloadFormat* entry = description->payloadFormats.begin; entry != description->payloadFormats.end;
       ++entry) {
    if (QelStringAppendPrintf(string, "%s%d: ", separator, entry->payloadType) == nullptr ||
        QelMediaCodecAppendToString(&entry->codec, string) == nullptr) {
      return false;
    }
    separator = "; ";
  }
  return true;
}
