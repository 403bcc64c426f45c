// Codec bodies and their handles. Names compare with ASCII case folded, so
// "RED" and "red" are the same format.
#include "Media/QelMediaCodec.h"

#include "Media/Private/QelMediaCodecTraits.h"
#include "Os/QelCStr.h"
#include "Os/QelVectorDefine.h"

QEL_VECTOR_DEFINE(QelMediaCodec)
QEL_VECTOR_DEFINE_EQUAL(QelMediaCodec)
QEL_VECTOR_DEFINE_LESS(QelMediaCodec)

namespace {

int CompareNames(const QelMediaCodecImpl* a, const QelMediaCodecImpl* b) {
  return QelCStrCompareNoCase(QelStringCStr(&a->encodingName), QelStringCStr(&b->encodingName));
}

bool NameIs(const QelMediaCodec* codec, const char* name) {
  return codec->object != nullptr && QelCStrCompareNoCase(QelStringCStr(&codec->object->encodingName), name) == 0;
}

void DeleteBody(QelMediaCodecImpl* body, QelAllocator* allocator) {
  QelMediaCodecImplDestruct(body);
  QelAllocatorDeallocate(allocator, body, sizeof *body);
}

QelMediaCodec* CreateWithClockRate(QelMediaCodec* codec, QelMediaType mediaType, const char* name, QelUint clockRate,
                                   QelAllocator* allocator) {
  if (QelMediaCodecCreate(codec, mediaType, name, allocator) == nullptr) return nullptr;
  codec->object->clockRate = clockRate;
  return codec;
}

void AppendShared(QelVector_QelMediaCodec* list, const QelMediaCodec* codec) {
  // An entry that cannot be appended is left out; the walk goes on.
  (void)QelVector_QelMediaCodecPushBack(list, codec);
}

}  // namespace

QelMediaCodecImpl* QelMediaCodecImplConstruct(QelMediaCodecImpl* body, QelMediaType mediaType, const char* name,
                                              QelAllocator* allocator) {
  if (QelStringConstructCStr(&body->encodingName, name, allocator) == nullptr) return nullptr;
  body->mediaType = mediaType;
  body->clockRate = 0;
  body->channels = 1;
  QelVector_QelMediaFeedbackConstructDefault(&body->feedback, allocator);
  QelVector_QelPair_QelString__QelStringConstructDefault(&body->parameters, allocator);
  QelVector_QelMediaCodecConstructDefault(&body->subFormats, allocator);
  body->allocator = allocator;
  return body;
}

QelMediaCodecImpl* QelMediaCodecImplConstructCopy(QelMediaCodecImpl* body, const QelMediaCodecImpl* source) {
  if (QelMediaCodecImplConstruct(body, source->mediaType, "", source->allocator) == nullptr) return nullptr;
  if (QelMediaCodecImplAssign(body, source) == nullptr) {
    QelMediaCodecImplDestruct(body);
    return nullptr;
  }
  return body;
}

QelMediaCodecImpl* QelMediaCodecImplAssign(QelMediaCodecImpl* body, const QelMediaCodecImpl* source) {
  if (body == source) return body;
  body->mediaType = source->mediaType;
  body->clockRate = source->clockRate;
  body->channels = source->channels;
  if (QelStringAssign(&body->encodingName, &source->encodingName) == nullptr ||
      QelVector_QelMediaFeedbackAssign(&body->feedback, &source->feedback) == nullptr ||
      QelVector_QelPair_QelString__QelStringAssign(&body->parameters, &source->parameters) == nullptr ||
      QelVector_QelMediaCodecAssign(&body->subFormats, &source->subFormats) == nullptr) {
    return nullptr;
  }
  return body;
}

void QelMediaCodecImplDestruct(QelMediaCodecImpl* body) {
  QelStringDestruct(&body->encodingName);
  QelVector_QelMediaFeedbackDestruct(&body->feedback);
  QelVector_QelPair_QelString__QelStringDestruct(&body->parameters);
  QelVector_QelMediaCodecDestruct(&body->subFormats);
}

QelBool QelMediaCodecImplEqual(const QelMediaCodecImpl* body, const QelMediaCodecImpl* other) {
  return body->mediaType == other->mediaType && CompareNames(body, other) == 0 && body->clockRate == other->clockRate &&
         body->channels == other->channels && QelVector_QelMediaCodecEqual(&body->subFormats, &other->subFormats);
}

QelBool QelMediaCodecImplLess(const QelMediaCodecImpl* body, const QelMediaCodecImpl* other) {
  if (body->mediaType != other->mediaType) return body->mediaType < other->mediaType;
  if (const int names = CompareNames(body, other); names != 0) return names < 0;
  if (body->clockRate != other->clockRate) return body->clockRate < other->clockRate;
  if (body->channels != other->channels) return body->channels < other->channels;
  return QelVector_QelMediaCodecLess(&body->subFormats, &other->subFormats);
}

QelMediaCodec* QelMediaCodecCreate(QelMediaCodec* codec, QelMediaType mediaType, const char* name,
                                   QelAllocator* allocator) {
  auto* body = static_cast<QelMediaCodecImpl*>(QelAllocatorAllocate(allocator, sizeof(QelMediaCodecImpl)));
  if (body == nullptr) return nullptr;
  if (QelMediaCodecImplConstruct(body, mediaType, name, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, body, sizeof *body);
    return nullptr;
  }
  if (QelSharedPtr_QelMediaCodecImplConstruct(codec, body, DeleteBody, allocator) == nullptr) {
    DeleteBody(body, allocator);
    return nullptr;
  }
  return codec;
}

QelMediaCodec* QelMediaCodecCreateRtx(QelMediaCodec* codec, QelMediaType mediaType, QelUint clockRate,
                                      QelAllocator* allocator) {
  return CreateWithClockRate(codec, mediaType, "rtx", clockRate, allocator);
}

QelMediaCodec* QelMediaCodecCreateUlpfec(QelMediaCodec* codec, QelMediaType mediaType, QelUint clockRate,
                                         QelAllocator* allocator) {
  return CreateWithClockRate(codec, mediaType, "ulpfec", clockRate, allocator);
}

QelMediaCodec* QelMediaCodecConstructCopy(QelMediaCodec* codec, const QelMediaCodec* source) {
  return QelSharedPtr_QelMediaCodecImplConstructCopy(codec, source);
}

QelMediaCodec* QelMediaCodecAssign(QelMediaCodec* codec, const QelMediaCodec* source) {
  return QelSharedPtr_QelMediaCodecImplAssign(codec, source);
}

void QelMediaCodecDestruct(QelMediaCodec* codec) { QelSharedPtr_QelMediaCodecImplDestruct(codec); }

QelBool QelMediaCodecSwap(QelMediaCodec* codec, QelMediaCodec* other) {
  return QelSharedPtr_QelMediaCodecImplSwap(codec, other);
}

QelBool QelMediaCodecEqual(const QelMediaCodec* codec, const QelMediaCodec* other) {
  if (codec->object == other->object) return true;
  if (codec->object == nullptr || other->object == nullptr) return false;
  return QelMediaCodecImplEqual(codec->object, other->object);
}

QelBool QelMediaCodecLess(const QelMediaCodec* codec, const QelMediaCodec* other) {
  if (codec->object == other->object) return false;
  // An empty handle sorts before every codec.
  if (codec->object == nullptr || other->object == nullptr) return codec->object == nullptr;
  return QelMediaCodecImplLess(codec->object, other->object);
}

QelUint QelMediaCodecHash(const QelMediaCodec* codec) {
  const QelMediaCodecImpl* body = codec->object;
  if (body == nullptr) return 0;
  QelUint hash = 0;
  for (QelSizeT i = 0; i < body->encodingName.length; ++i) {
    char c = body->encodingName.buffer[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    hash = hash * 33 + static_cast<QelUint>(static_cast<QelInt>(static_cast<signed char>(c)));
  }
  return hash + body->channels + body->clockRate;
}

QelString* QelMediaCodecAppendToString(const QelMediaCodec* codec, QelString* string) {
  const QelMediaCodecImpl* body = codec->object;
  if (QelStringAppendPrintf(string, "%s", QelStringCStr(&body->encodingName)) == nullptr) return nullptr;
  if (NameIs(codec, "red")) {
    if (QelStringAppendChar(string, '(') == nullptr) return nullptr;
    const char* separator = "";
    for (const QelMediaCodec* sub = body->subFormats.begin; sub != body->subFormats.end; ++sub) {
      const char* name = sub->object != nullptr ? QelStringCStr(&sub->object->encodingName) : "";
      if (QelStringAppendPrintf(string, "%s%s", separator, name) == nullptr) return nullptr;
      separator = "/";
    }
    if (QelStringAppendChar(string, ')') == nullptr) return nullptr;
  }
  return QelStringAppendPrintf(string, "/%u/%u", body->clockRate, body->channels);
}

const QelMediaCodec* QelMediaCodecGetAssociated(const QelMediaCodec* codec) {
  return QelMediaCodecHasAssociated(codec) ? codec->object->subFormats.begin : nullptr;
}

QelBool QelMediaCodecHasAssociated(const QelMediaCodec* codec) {
  return NameIs(codec, "rtx") && !QelVector_QelMediaCodecIsEmpty(&codec->object->subFormats);
}

const char* QelMediaCodecGetMediaTypeName(const QelMediaCodec* codec) {
  return QelMediaTypeToString(codec->object->mediaType);
}

QelMediaCodec* QelVector_QelMediaCodecFind(QelMediaCodec* first, QelMediaCodec* last, const QelMediaCodec* codec) {
  while (first != last && !QelMediaCodecEqual(first, codec)) ++first;
  return first;
}

QelBool QelVector_QelMediaCodecFindRtxFor(const QelVector_QelMediaCodec* list, const QelMediaCodec* codec,
                                          QelMediaCodec* out) {
  for (const QelMediaCodec* entry = list->begin; entry != list->end; ++entry) {
    const QelMediaCodec* associated = QelMediaCodecGetAssociated(entry);
    if (associated == nullptr || !QelMediaCodecEqual(associated, codec)) continue;
    if (out != nullptr) QelMediaCodecAssign(out, entry);
    return true;
  }
  return false;
}

QelBool QelVector_QelMediaCodecFindUlpfec(const QelVector_QelMediaCodec* list, QelMediaCodec* out) {
  for (const QelMediaCodec* entry = list->begin; entry != list->end; ++entry) {
    if (!NameIs(entry, "ulpfec")) continue;
    if (out != nullptr) QelMediaCodecAssign(out, entry);
    return true;
  }
  return false;
}

void QelVector_QelMediaCodecRemoveDuplicates(QelVector_QelMediaCodec* list) {
  QelMediaCodec* entry = list->begin;
  while (entry != list->end) {
    const bool earlier = QelVector_QelMediaCodecFind(list->begin, entry, entry) != entry;
    entry = earlier ? QelVector_QelMediaCodecErase(list, entry) : entry + 1;
  }
}

void QelVector_QelMediaCodecRemoveRtx(QelVector_QelMediaCodec* list) {
  QelMediaCodec* entry = list->begin;
  while (entry != list->end) entry = NameIs(entry, "rtx") ? QelVector_QelMediaCodecErase(list, entry) : entry + 1;
}

void QelVector_QelMediaCodecCompare(const QelVector_QelMediaCodec* oldList, const QelVector_QelMediaCodec* newList,
                                    QelVector_QelMediaCodec* added, QelVector_QelMediaCodec* removed,
                                    QelVector_QelMediaCodec* kept) {
  auto* newBegin = const_cast<QelMediaCodec*>(newList->begin);
  auto* newEnd = const_cast<QelMediaCodec*>(newList->end);
  auto* oldBegin = const_cast<QelMediaCodec*>(oldList->begin);
  auto* oldEnd = const_cast<QelMediaCodec*>(oldList->end);
  if (removed != nullptr || kept != nullptr) {
    for (const QelMediaCodec* entry = oldBegin; entry != oldEnd; ++entry) {
      QelVector_QelMediaCodec* target = QelVector_QelMediaCodecFind(newBegin, newEnd, entry) == newEnd ? removed : kept;
      if (target != nullptr) AppendShared(target, entry);
    }
  }
  if (added != nullptr) {
    for (const QelMediaCodec* entry = newBegin; entry != newEnd; ++entry) {
      if (QelVector_QelMediaCodecFind(oldBegin, oldEnd, entry) == oldEnd) AppendShared(added, entry);
    }
  }
}
