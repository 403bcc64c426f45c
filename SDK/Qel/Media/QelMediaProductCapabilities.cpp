#include "Media/QelMediaProductCapabilities.h"

#include "Os/QelCStr.h"
#include "Rtp/QelRtpExtensionHeader.h"

#include <cstring>
#include <iterator>

namespace {

constexpr QelInt kFirstDynamicPayloadType = 96;
constexpr QelInt kLastDynamicPayloadType = 127;

struct ProductExtension {
  const char* (*uri)(void);
  QelInt id;
  bool answerable;
};

const ProductExtension kProductExtensions[] = {
    {QelRtpExtensionTfrcGetUri, 6, true},
    {QelRtpExtensionSessionSeqGetUri, 7, true},
    {QelRtpExtensionEnergyGetUri, 8, true},
    {QelRtpExtensionSelSourceIdentifierGetUri, 9, false},
    {QelRtpExtensionSelSourceGenerationGetUri, 10, false},
};

constexpr const char* kBandwidthKinds[] = {"abafb", "albr"};
constexpr const char* kCodecKinds[] = {"nack", "ccm fir"};
constexpr const char* kCodecsWithFeedback[] = {"H264-SVC", "H264", "preH265", "VP8", "preVP9"};

// Appends the extensions, send-receive; all of them or, with answerableOnly, the answerable ones.
bool AppendExtensions(QelVector_QelMediaExtensionHeader* list, bool answerableOnly) {
  for (const ProductExtension& extension : kProductExtensions) {
    if (answerableOnly && !extension.answerable) continue;
    QelMediaExtensionHeader header;
    if (QelMediaExtensionHeaderConstruct(&header, extension.uri(), extension.id, list->allocator) == nullptr) {
      return false;
    }
    QelMediaExtensionHeaderSetDirection(&header, QEL_MEDIADIRECTION_SendRecv);
    const bool added = QelVector_QelMediaExtensionHeaderPushBack(list, &header);
    QelMediaExtensionHeaderDestruct(&header);
    if (!added) return false;
  }
  return true;
}

bool IsAnswerable(const QelString* uri) {
  for (const ProductExtension& extension : kProductExtensions) {
    if (extension.answerable && QelCStrCompareNoCase(QelStringCStr(uri), extension.uri()) == 0) return true;
  }
  return false;
}

QelMediaDirection FacingTheOfferer(QelMediaDirection direction) {
  if (direction == QEL_MEDIADIRECTION_SendOnly) return QEL_MEDIADIRECTION_RecvOnly;
  if (direction == QEL_MEDIADIRECTION_RecvOnly) return QEL_MEDIADIRECTION_SendOnly;
  return direction;
}

// Appends one feedback kind; with a parameter ("app", value) when value is given.
bool AppendKind(QelVector_QelMediaFeedback* list, const char* type, const char* appValue) {
  QelMediaFeedback feedback;
  if (QelMediaFeedbackConstruct(&feedback, type, list->allocator) == nullptr) return false;
  bool ok = true;
  if (appValue != nullptr) {
    QelPair_QelString__QelString parameter;
    ok = QelStringConstructCStr(&parameter.first, "app", list->allocator) != nullptr;
    if (ok && QelStringConstructCStr(&parameter.second, appValue, list->allocator) == nullptr) {
      QelStringDestruct(&parameter.first);
      ok = false;
    }
    if (ok) {
      ok = QelVector_QelPair_QelString__QelStringPushBack(&feedback.parameters, &parameter);
      QelPair_QelString__QelStringDestruct(&parameter);
    }
  }
  ok = ok && QelVector_QelMediaFeedbackPushBack(list, &feedback);
  QelMediaFeedbackDestruct(&feedback);
  return ok;
}

bool TakesCodecFeedback(const char* codecName) {
  for (const char* name : kCodecsWithFeedback) {
    if (QelCStrCompareNoCase(codecName, name) == 0) return true;
  }
  return false;
}

// The offered list reduced to the allowed kinds, stored in `target`.
bool KeepAllowed(const QelVector_QelMediaFeedback* offered, const QelVector_QelMediaFeedback* allowed,
                 QelVector_QelMediaFeedback* target) {
  QelVector_QelMediaFeedback kept;
  if (QelVector_QelMediaFeedbackConstructCopy(&kept, offered) == nullptr) return false;
  QelVector_QelMediaFeedbackIntersect(&kept, allowed);
  const bool ok = QelVector_QelMediaFeedbackAssign(target, &kept) != nullptr;
  QelVector_QelMediaFeedbackDestruct(&kept);
  return ok;
}

const QelMediaCodec* FindEqualCodec(const QelMediaDescription* description, const QelMediaCodec* codec) {
  for (const QelPayloadFormat* format = description->payloadFormats.begin; format != description->payloadFormats.end;
       ++format) {
    if (QelMediaCodecEqual(&format->codec, codec)) return &format->codec;
  }
  return nullptr;
}

bool AnswerCodecFeedback(QelMediaDescription* answer, const QelMediaDescription* offer) {
  for (const QelPayloadFormat* format = offer->payloadFormats.begin; format != offer->payloadFormats.end; ++format) {
    const QelMediaCodec* answerCodec = FindEqualCodec(answer, &format->codec);
    if (answerCodec == nullptr) continue;
    QelVector_QelMediaFeedback allowed;
    QelVector_QelMediaFeedbackConstructDefault(&allowed, answer->allocator);
    const bool ok =
        QelVector_QelMediaFeedbackAddCodecKinds(QelStringCStr(&format->codec.object->encodingName), &allowed) &&
        KeepAllowed(&format->codec.object->feedback, &allowed, &answerCodec->object->feedback);
    QelVector_QelMediaFeedbackDestruct(&allowed);
    if (!ok) return false;
  }
  return true;
}

}  // namespace

QelBool QelMediaDescriptionAddProductExtensions(QelMediaDescription* description, QelAllocator* allocator) {
  if (!description->extensionHeadersEnabled) return true;
  QelVector_QelMediaExtensionHeader list;
  QelVector_QelMediaExtensionHeaderConstructDefault(&list, allocator);
  const bool ok = AppendExtensions(&list, false) && QelMediaDescriptionSetExtensionHeaders(description, &list);
  QelVector_QelMediaExtensionHeaderDestruct(&list);
  return ok;
}

QelBool QelVector_QelMediaExtensionHeaderAddAnswerable(QelVector_QelMediaExtensionHeader* list) {
  return AppendExtensions(list, true);
}

QelBool QelMediaDescriptionAnswerExtensions(QelMediaDescription* answer, const QelMediaDescription* offer) {
  QelVector_QelMediaExtensionHeader list;
  QelVector_QelMediaExtensionHeaderConstructDefault(&list, answer->allocator);
  bool ok = true;
  const QelVector_QelMediaExtensionHeader* offered = QelMediaDescriptionGetExtensionHeaders(offer);
  for (const QelMediaExtensionHeader* entry = offered != nullptr ? offered->begin : nullptr;
       ok && offered != nullptr && entry != offered->end; ++entry) {
    if (!IsAnswerable(&entry->uri)) continue;
    ok = QelVector_QelMediaExtensionHeaderPushBack(&list, entry);
    if (ok) QelMediaExtensionHeaderSetDirection(list.end - 1, FacingTheOfferer(entry->direction));
  }
  ok = ok && QelMediaDescriptionSetExtensionHeaders(answer, &list);
  QelVector_QelMediaExtensionHeaderDestruct(&list);
  return ok;
}

QelBool QelVector_QelMediaFeedbackAddBandwidthKinds(QelMediaProfile profile, QelVector_QelMediaFeedback* list) {
  if (profile != QEL_MEDIAPROFILE_Avpf) return true;
  for (const char* kind : kBandwidthKinds) {
    if (!AppendKind(list, kind, QEL_MEDIA_PRODUCT_DOMAIN)) return false;
  }
  return true;
}

QelBool QelVector_QelMediaFeedbackAddCodecKinds(const char* codecName, QelVector_QelMediaFeedback* list) {
  if (!TakesCodecFeedback(codecName)) return true;
  for (const char* kind : kCodecKinds) {
    if (!AppendKind(list, kind, nullptr)) return false;
  }
  return true;
}

QelBool QelMediaDescriptionAddProductFeedback(QelMediaDescription* description, QelAllocator* allocator) {
  if (description->profile != QEL_MEDIAPROFILE_Avpf) return true;
  QelVector_QelMediaFeedback sessionKinds;
  QelVector_QelMediaFeedbackConstructDefault(&sessionKinds, allocator);
  if (QelVector_QelMediaFeedbackAddBandwidthKinds(description->profile, &sessionKinds)) {
    QelMediaDescriptionSetFeedback(description, &sessionKinds);
  }
  QelVector_QelMediaFeedbackDestruct(&sessionKinds);
  for (QelPayloadFormat* format = description->payloadFormats.begin; format != description->payloadFormats.end;
       ++format) {
    QelMediaCodecImpl* body = format->codec.object;
    QelVector_QelMediaFeedback codecKinds;
    QelVector_QelMediaFeedbackConstructDefault(&codecKinds, allocator);
    if (TakesCodecFeedback(QelStringCStr(&body->encodingName)) &&
        QelVector_QelMediaFeedbackAddCodecKinds(QelStringCStr(&body->encodingName), &codecKinds)) {
      QelVector_QelMediaFeedbackAssign(&body->feedback, &codecKinds);
    }
    QelVector_QelMediaFeedbackDestruct(&codecKinds);
  }
  return true;
}

QelBool QelMediaDescriptionAnswerFeedback(QelMediaDescription* answer, const QelMediaDescription* offer) {
  if (!AnswerCodecFeedback(answer, offer)) return false;
  QelVector_QelMediaFeedback allowed, sessionKinds;
  QelVector_QelMediaFeedbackConstructDefault(&allowed, answer->allocator);
  QelVector_QelMediaFeedbackConstructDefault(&sessionKinds, answer->allocator);
  const QelVector_QelMediaFeedback* offered = QelMediaDescriptionGetFeedback(offer);
  const bool ok = QelVector_QelMediaFeedbackAddBandwidthKinds(offer->profile, &allowed) &&
                  (offered == nullptr || KeepAllowed(offered, &allowed, &sessionKinds)) &&
                  QelMediaDescriptionSetFeedback(answer, &sessionKinds);
  QelVector_QelMediaFeedbackDestruct(&sessionKinds);
  QelVector_QelMediaFeedbackDestruct(&allowed);
  return ok;
}

QelInt QelMediaDescriptionGetBandwidthFeedbackKind(const QelMediaDescription* description) {
  const QelVector_QelMediaFeedback* list = QelMediaDescriptionGetFeedback(description);
  for (const QelMediaFeedback* entry = list != nullptr ? list->begin : nullptr; list != nullptr && entry != list->end;
       ++entry) {
    if (std::strcmp(QelStringCStr(&entry->type), "albr") == 0) return 2;
    if (std::strcmp(QelStringCStr(&entry->type), "abafb") == 0) return 1;
  }
  return 1;
}

QelInt QelMediaConnectionFirstFreePayloadType_(QelUint usedDynamicTypes) {
  for (QelInt type = kFirstDynamicPayloadType; type <= kLastDynamicPayloadType; ++type) {
    if ((usedDynamicTypes & (1u << (type - kFirstDynamicPayloadType))) == 0) return type;
  }
  return -1;
}

QelInt QelMediaConnectionUsePayloadType_(QelUint* usedDynamicTypes, QelInt payloadType) {
  // Numbers above 127 are not payload types; shifting by them would be undefined.
  if (payloadType >= kFirstDynamicPayloadType && payloadType <= kLastDynamicPayloadType) {
    *usedDynamicTypes |= 1u << (payloadType - kFirstDynamicPayloadType);
  }
  return payloadType;
}
