// Payload formats of a media line, one codec each way. The formats that
// "red" carries travel as the payload types they are bound to ("bindings"),
// the format that "rtx" retransmits as its associated payload type ("apt").
#include "Os/QelBasicVectors.h"
#include "Os/QelCStr.h"
#include "Protocol/QelProtocolHelpers.h"
#include "Session/Private/QelVeruLog.h"
#include "Session/Private/QelVeruParts.h"
#include "Session/QelVeruTranslation.h"
#include "Veru/QelVeru.h"

using qel::session::MemberOf;
using qel::session::TextOf;

namespace {

bool NameIs(const QelMediaCodec* codec, const char* name) {
  return QelCStrCompareNoCase(QelStringCStr(&codec->object->encodingName), name) == 0;
}

bool AppendFeedback(QelVector_QelMediaFeedback* list, const QelVector_QelVeruFeedbackMessage* messages,
                    QelAllocator* allocator) {
  if (messages == nullptr) return true;
  for (const QelVeruFeedbackMessage* message = messages->begin; message != messages->end; ++message) {
    QelMediaFeedback feedback;
    if (QelMediaFeedbackConstructFromVeru(&feedback, message, allocator) == nullptr) continue;
    const bool appended = QelVector_QelMediaFeedbackPushBack(list, &feedback);
    QelMediaFeedbackDestruct(&feedback);
    if (!appended) return false;
  }
  return true;
}

bool AppendParameters(QelVector_QelPair_QelString__QelString* list, const QelVector_QelProtocolProperty* properties) {
  if (properties == nullptr) return true;
  for (const QelProtocolProperty* property = properties->begin; property != properties->end; ++property) {
    QelPair_QelString__QelString pair;
    if (QelPairConstructFromProtocolProperty(&pair, property) == nullptr) continue;
    const bool appended = QelVector_QelPair_QelString__QelStringPushBack(list, &pair);
    QelPair_QelString__QelStringDestruct(&pair);
    if (!appended) return false;
  }
  return true;
}

}  // namespace

QelMediaCodec* QelMediaCodecConstructFromVeru(QelMediaCodec* codec, QelMediaType defaultMediaType,
                                              const QelVeruMedia* media, QelInt* payloadType, QelAllocator* allocator) {
  const QelVeruMediaAttrs* attributes = QelVeruMediaGetAttributes(media);
  const char* name = TextOf(MemberOf(attributes, QelVeruMediaAttrsGetName));
  const QelUint* id = MemberOf(attributes, QelVeruMediaAttrsGetId);
  if (name == nullptr || id == nullptr) return nullptr;
  QelMediaType mediaType = defaultMediaType;
  if (const char* typeName = TextOf(QelVeruMediaAttrsGetType(attributes))) {
    if (!QelMediaTypeParse(typeName, &mediaType)) return nullptr;
  }
  if (QelMediaCodecCreate(codec, mediaType, name, allocator) == nullptr) return nullptr;
  QelMediaCodecImpl* body = codec->object;
  const QelVeruMediaContent* content = QelVeruMediaGetContent(media);
  if (!AppendFeedback(&body->feedback, MemberOf(content, QelVeruMediaContentGetFeedbackMessages), allocator) ||
      !AppendParameters(&body->parameters, MemberOf(content, QelVeruMediaContentGetProperties))) {
    QelMediaCodecDestruct(codec);
    return nullptr;
  }
  if (const QelUint* clockRate = MemberOf(content, QelVeruMediaContentGetClockRate)) body->clockRate = *clockRate;
  if (const QelUint* channels = MemberOf(content, QelVeruMediaContentGetChannels)) body->channels = *channels;
  *payloadType = static_cast<QelInt>(*id);
  return codec;
}

void ExtractMediaProperties(QelMediaCodec* codec, const QelUnordered_QelInt__QelMediaCodec* table,
                            const QelVeruMedia* media, QelAllocator*) {
  const QelVeruMediaContent* content = QelVeruMediaGetContent(media);
  QelMediaCodecImpl* body = codec->object;
  if (const QelVector_QelUint* bindings = MemberOf(content, QelVeruMediaContentGetBindings)) {
    for (const QelUint* bound = bindings->begin; bound != bindings->end; ++bound) {
      if (const QelMediaCodec* format = QelPayloadTypeListFind(table, static_cast<QelInt>(*bound)))
        QelVector_QelMediaCodecPushBack(&body->subFormats, format);
    }
  }
  if (const QelUint* apt = MemberOf(content, QelVeruMediaContentGetApt)) {
    if (const QelMediaCodec* format = QelPayloadTypeListFind(table, static_cast<QelInt>(*apt))) {
      QelVector_QelMediaCodecPushBack(&body->subFormats, format);
    } else {
      QEL_VERU_LOG(QEL_LOGLEVEL_Error, "No media found for associated PT %d with media %s/%d", static_cast<int>(*apt),
                   QelStringCStr(&body->encodingName), static_cast<int>(body->clockRate));
    }
  }
}

namespace {

// The payload types that the description binds to the codec's carried
// formats, in order; a format the description does not bind is left out.
bool BindingsOf(const QelMediaCodec* codec, const QelMediaDescription* description, QelVector_QelUint* bindings) {
  const QelVector_QelMediaCodec* formats = &codec->object->subFormats;
  for (const QelMediaCodec* format = formats->begin; format != formats->end; ++format) {
    const QelInt* payloadType = QelMediaDescriptionFindPayloadType(&description->payloadTypeByCodec, format);
    if (payloadType == nullptr) {
      QEL_VERU_LOG(QEL_LOGLEVEL_Error, "Binding not found: %s", QelStringCStr(&format->object->encodingName));
      continue;
    }
    const QelUint value = static_cast<QelUint>(*payloadType);
    if (!QelVector_QelUintPushBack(bindings, &value)) return false;
  }
  return true;
}

bool SetBindings(QelVeruMedia* media, const QelMediaCodec* codec, const QelMediaDescription* description,
                 QelAllocator* allocator) {
  QelVector_QelUint bindings;
  QelVector_QelUintConstructDefault(&bindings, allocator);
  const bool stored = BindingsOf(codec, description, &bindings) && QelVeruMediaSetBindings(media, &bindings) != nullptr;
  QelVector_QelUintDestruct(&bindings);
  return stored;
}

bool SetFeedback(QelVeruMedia* media, const QelVector_QelMediaFeedback* feedback, QelAllocator* allocator) {
  QelVector_QelVeruFeedbackMessage messages;
  QelVector_QelVeruFeedbackMessageConstructDefault(&messages, allocator);
  bool stored = true;
  for (const QelMediaFeedback* entry = feedback->begin; stored && entry != feedback->end; ++entry) {
    QelVeruFeedbackMessage message;
    if (QelVeruFeedbackMessageConstructFromGeneric(&message, entry, allocator) == nullptr) continue;
    stored = QelVector_QelVeruFeedbackMessagePushBack(&messages, &message);
    QelVeruFeedbackMessageDestruct(&message);
  }
  stored = stored && QelVeruMediaSetFeedbackMessages(media, &messages) != nullptr;
  QelVector_QelVeruFeedbackMessageDestruct(&messages);
  return stored;
}

bool SetProperties(QelVeruMedia* media, const QelVector_QelPair_QelString__QelString* parameters,
                   QelAllocator* allocator) {
  QelVector_QelProtocolProperty properties;
  QelVector_QelProtocolPropertyConstructDefault(&properties, allocator);
  bool stored = true;
  for (const QelPair_QelString__QelString* pair = parameters->begin; stored && pair != parameters->end; ++pair) {
    QelProtocolProperty property;
    stored = QelProtocolPropertyConstructFromStrings(&property, QelStringCStr(&pair->first),
                                                     QelStringCStr(&pair->second), allocator) != nullptr;
    if (!stored) break;
    stored = QelVector_QelProtocolPropertyPushBack(&properties, &property);
    QelProtocolPropertyDestruct(&property);
  }
  stored = stored && QelVeruMediaSetProperties(media, &properties) != nullptr;
  QelVector_QelProtocolPropertyDestruct(&properties);
  return stored;
}

bool SetNumbers(QelVeruMedia* media, const QelMediaCodec* codec, const QelMediaDescription* description) {
  const QelMediaCodecImpl* body = codec->object;
  if (body->clockRate != 0 && QelVeruMediaSetClockRate(media, body->clockRate) == nullptr) return false;
  if (body->channels > 1 && QelVeruMediaSetChannels(media, body->channels) == nullptr) return false;
  if (NameIs(codec, "rtx") && !QelVector_QelMediaCodecIsEmpty(&body->subFormats)) {
    const QelInt* associated =
        QelMediaDescriptionFindPayloadType(&description->payloadTypeByCodec, body->subFormats.begin);
    if (associated != nullptr && QelVeruMediaSetApt(media, static_cast<QelUint>(*associated)) == nullptr) return false;
  }
  return true;
}

}  // namespace

QelVeruMedia* QelVeruMediaConstructFromGeneric(QelVeruMedia* media, const QelMediaCodec* codec,
                                               const QelMediaDescription* description, QelInt payloadType,
                                               QelAllocator* allocator) {
  const QelMediaCodecImpl* body = codec->object;
  if (QelVeruMediaConstructCStr(media, static_cast<QelUint>(payloadType), QelStringCStr(&body->encodingName),
                                allocator) == nullptr)
    return nullptr;
  // Every type the reader accepts is written, "message" and "text" included.
  const char* typeName = QelMediaTypeGetName(body->mediaType);
  const bool stored = (typeName == nullptr || QelVeruMediaSetTypeCStr(media, typeName) != nullptr) &&
                      (!NameIs(codec, "red") || SetBindings(media, codec, description, allocator)) &&
                      SetFeedback(media, &body->feedback, allocator) &&
                      SetProperties(media, &body->parameters, allocator) && SetNumbers(media, codec, description);
  if (stored) return media;
  QelVeruMediaDestruct(media);
  return nullptr;
}

QelSizeT QelVeruMediaListConstructFromGeneric(const QelVector_QelPayloadFormat* formats,
                                              const QelMediaDescription* description, QelVector_QelVeruMedia* media,
                                              QelAllocator* allocator) {
  QelSizeT count = 0;
  for (const QelPayloadFormat* format = formats->begin; format != formats->end; ++format) {
    QelVeruMedia entry;
    if (QelVeruMediaConstructFromGeneric(&entry, &format->codec, description, format->payloadType, allocator) ==
        nullptr)
      continue;
    if (QelVector_QelVeruMediaPushBack(media, &entry)) ++count;
    QelVeruMediaDestruct(&entry);
  }
  return count;
}
