// The life cycle of media descriptions, their other members and accessors.
// The payload-format operations are in QelMediaDescriptionPayload.cpp.
#include "Media/QelMediaDescription.h"

#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

template <>
struct qel::ElementTraits<QelMediaDescription> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelMediaDescription* destination, const QelMediaDescription* source) {
    return QelMediaDescriptionConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelMediaDescription* destination, const QelMediaDescription* source) {
    return QelMediaDescriptionAssign(destination, source) != nullptr;
  }
  static void Destruct(QelMediaDescription* description) { QelMediaDescriptionDestruct(description); }
};

QEL_VECTOR_DEFINE(QelMediaDescription)

namespace {

// Bucket hint of both payload maps of a new description.
constexpr QelSizeT kInitialBuckets = 2;

void FreeSrtp(QelMediaDescription* description) {
  if (description->srtp == nullptr) return;
  QelMediaSrtpDestruct(description->srtp);
  QelAllocatorDeallocate(description->allocator, description->srtp, sizeof *description->srtp);
  description->srtp = nullptr;
}

void CopyFlags(QelMediaDescription* description, const QelMediaDescription* source) {
  description->iceLite = source->iceLite;
  description->optional = source->optional;
  description->noBandwidthFeedback = source->noBandwidthFeedback;
  description->extensionHeadersEnabled = source->extensionHeadersEnabled;
  description->rtcpMux = source->rtcpMux;
  description->rtcpMuxRequired = source->rtcpMuxRequired;
  description->extensionHeadersPresent = source->extensionHeadersPresent;
  description->feedbackPresent = source->feedbackPresent;
  description->payloadFormatsSet = source->payloadFormatsSet;
  description->iceUfragPresent = source->iceUfragPresent;
  description->icePasswordPresent = source->icePasswordPresent;
}

}  // namespace

QelMediaDescription* QelMediaDescriptionConstruct(QelMediaDescription* description, QelInt id, QelMediaType mediaType,
                                                  QelMediaProfile profile, QelAllocator* allocator) {
  if (QelUnordered_QelInt__QelMediaCodecConstruct(&description->codecByPayloadType, QelPayloadTypeHash, kInitialBuckets,
                                                  allocator, allocator) == nullptr) {
    return nullptr;
  }
  if (QelUnordered_QelMediaCodec__QelIntConstruct(&description->payloadTypeByCodec, QelMediaCodecHash, kInitialBuckets,
                                                  allocator, allocator) == nullptr) {
    QelUnordered_QelInt__QelMediaCodecDestruct(&description->codecByPayloadType);
    return nullptr;
  }
  description->id = id;
  description->mediaType = mediaType;
  description->profile = profile;
  description->allocator = allocator;
  QelStringConstructDefault(&description->iceUfrag, allocator);
  QelStringConstructDefault(&description->icePassword, allocator);
  QelVector_QelMediaComponentConstructDefault(&description->components, allocator);
  QelVector_QelPayloadFormatConstructDefault(&description->payloadFormats, allocator);
  QelVector_QelMediaFeedbackConstructDefault(&description->feedback, allocator);
  QelVector_QelMediaExtensionHeaderConstructDefault(&description->extensionHeaders, allocator);
  description->srtp = nullptr;
  description->iceLite = 0;
  description->optional = 0;
  description->noBandwidthFeedback = 0;
  description->extensionHeadersEnabled = 1;
  description->rtcpMux = 1;
  description->rtcpMuxRequired = 0;
  description->extensionHeadersPresent = 0;
  description->feedbackPresent = 0;
  description->payloadFormatsSet = 0;
  description->iceUfragPresent = 0;
  description->icePasswordPresent = 0;
  return description;
}

QelMediaDescription* QelMediaDescriptionConstructCopy(QelMediaDescription* description,
                                                      const QelMediaDescription* source) {
  if (QelMediaDescriptionConstruct(description, source->id, source->mediaType, source->profile, source->allocator) ==
      nullptr) {
    return nullptr;
  }
  if (QelMediaDescriptionAssign(description, source) == nullptr) {
    QelMediaDescriptionDestruct(description);
    return nullptr;
  }
  return description;
}

QelMediaDescription* QelMediaDescriptionAssign(QelMediaDescription* description, const QelMediaDescription* source) {
  if (description == source) return description;
  description->id = source->id;
  description->mediaType = source->mediaType;
  description->profile = source->profile;
  CopyFlags(description, source);
  if (QelStringAssign(&description->iceUfrag, &source->iceUfrag) == nullptr ||
      QelStringAssign(&description->icePassword, &source->icePassword) == nullptr ||
      QelVector_QelMediaComponentAssign(&description->components, &source->components) == nullptr ||
      QelVector_QelPayloadFormatAssign(&description->payloadFormats, &source->payloadFormats) == nullptr ||
      QelUnordered_QelInt__QelMediaCodecAssign(&description->codecByPayloadType, &source->codecByPayloadType) ==
          nullptr ||
      QelUnordered_QelMediaCodec__QelIntAssign(&description->payloadTypeByCodec, &source->payloadTypeByCodec) ==
          nullptr ||
      QelVector_QelMediaFeedbackAssign(&description->feedback, &source->feedback) == nullptr ||
      QelVector_QelMediaExtensionHeaderAssign(&description->extensionHeaders, &source->extensionHeaders) == nullptr) {
    return nullptr;
  }
  if (source->srtp == nullptr) {
    FreeSrtp(description);
  } else if (!QelMediaDescriptionSetSrtp(description, source->srtp)) {
    return nullptr;
  }
  return description;
}

void QelMediaDescriptionDestruct(QelMediaDescription* description) {
  FreeSrtp(description);
  QelVector_QelMediaExtensionHeaderDestruct(&description->extensionHeaders);
  QelVector_QelMediaFeedbackDestruct(&description->feedback);
  QelUnordered_QelMediaCodec__QelIntDestruct(&description->payloadTypeByCodec);
  QelUnordered_QelInt__QelMediaCodecDestruct(&description->codecByPayloadType);
  QelVector_QelPayloadFormatDestruct(&description->payloadFormats);
  QelVector_QelMediaComponentDestruct(&description->components);
  QelStringDestruct(&description->icePassword);
  QelStringDestruct(&description->iceUfrag);
}

QelMediaComponent* QelMediaDescriptionFindComponent(QelMediaDescription* description, QelMediaComponentKind kind) {
  for (QelMediaComponent* component = description->components.begin; component != description->components.end;
       ++component) {
    if (component->kind == kind) return component;
  }
  return nullptr;
}

QelBool QelMediaDescriptionSetDefaultAddresses(QelMediaDescription* description,
                                               const QelVector_QelTransportAddress* addresses) {
  for (QelMediaComponent* component = description->components.begin; component != description->components.end;
       ++component) {
    if (QelVector_QelTransportAddressIsEmpty(&component->addresses) &&
        QelVector_QelTransportAddressAssign(&component->addresses, addresses) == nullptr) {
      return false;
    }
  }
  return true;
}

const QelMediaExtensionHeader* QelMediaDescriptionFindExtensionHeader(const QelMediaDescription* description,
                                                                      const QelString* uri) {
  if (!description->extensionHeadersPresent) return nullptr;
  for (const QelMediaExtensionHeader* header = description->extensionHeaders.begin;
       header != description->extensionHeaders.end; ++header) {
    if (QelStringEqual(&header->uri, uri)) return header;
  }
  return nullptr;
}

const QelMediaFeedback* QelMediaDescriptionFindFeedback(const QelMediaDescription* description, const QelString* type) {
  if (!description->feedbackPresent) return nullptr;
  for (const QelMediaFeedback* entry = description->feedback.begin; entry != description->feedback.end; ++entry) {
    if (QelStringEqual(&entry->type, type)) return entry;
  }
  return nullptr;
}

QelBool QelMediaDescriptionSetSrtp(QelMediaDescription* description, const QelMediaSrtp* srtp) {
  if (description->srtp != nullptr) return QelMediaSrtpAssign(description->srtp, srtp) != nullptr;
  auto* copy = static_cast<QelMediaSrtp*>(QelAllocatorAllocate(description->allocator, sizeof(QelMediaSrtp)));
  if (copy == nullptr) return false;
  if (QelMediaSrtpConstructCopy(copy, srtp) == nullptr) {
    QelAllocatorDeallocate(description->allocator, copy, sizeof *copy);
    return false;
  }
  description->srtp = copy;
  return true;
}

QelAllocator* QelMediaDescriptionGetAllocator(const QelMediaDescription* description) { return description->allocator; }

const char* QelMediaDescriptionGetMediaTypeName(const QelMediaDescription* description) {
  return QelMediaTypeToString(description->mediaType);
}

const char* QelMediaDescriptionGetIceUfrag(const QelMediaDescription* description) {
  return description->iceUfragPresent ? QelStringCStr(&description->iceUfrag) : nullptr;
}

const char* QelMediaDescriptionGetIcePassword(const QelMediaDescription* description) {
  return description->icePasswordPresent ? QelStringCStr(&description->icePassword) : nullptr;
}

QelBool QelMediaDescriptionSetIceUfrag(QelMediaDescription* description, const char* ufrag) {
  if (QelStringAssignCStr(&description->iceUfrag, ufrag) == nullptr) return false;
  description->iceUfragPresent = 1;
  return true;
}

QelBool QelMediaDescriptionSetIcePassword(QelMediaDescription* description, const char* password) {
  if (QelStringAssignCStr(&description->icePassword, password) == nullptr) return false;
  description->icePasswordPresent = 1;
  return true;
}

QelBool QelMediaDescriptionSetIceLite(QelMediaDescription* description, QelBool iceLite) {
  description->iceLite = iceLite ? 1 : 0;
  return true;
}

const QelVector_QelMediaExtensionHeader* QelMediaDescriptionGetExtensionHeaders(
    const QelMediaDescription* description) {
  return description->extensionHeadersPresent ? &description->extensionHeaders : nullptr;
}

QelBool QelMediaDescriptionSetExtensionHeaders(QelMediaDescription* description,
                                               const QelVector_QelMediaExtensionHeader* headers) {
  if (QelVector_QelMediaExtensionHeaderAssign(&description->extensionHeaders, headers) == nullptr) return false;
  description->extensionHeadersPresent = 1;
  return true;
}

const QelVector_QelMediaFeedback* QelMediaDescriptionGetFeedback(const QelMediaDescription* description) {
  return description->feedbackPresent ? &description->feedback : nullptr;
}

QelBool QelMediaDescriptionSetFeedback(QelMediaDescription* description, const QelVector_QelMediaFeedback* feedback) {
  if (QelVector_QelMediaFeedbackAssign(&description->feedback, feedback) == nullptr) return false;
  description->feedbackPresent = 1;
  return true;
}

const QelUnordered_QelInt__QelMediaCodec* QelMediaDescriptionGetCodecByPayloadType(
    const QelMediaDescription* description) {
  return &description->codecByPayloadType;
}

QelBool QelMediaDescriptionHasPayloadFormats(const QelMediaDescription* description) {
  return !QelUnordered_QelInt__QelMediaCodecIsEmpty(&description->codecByPayloadType);
}

QelBool QelMediaDescriptionGetExtensionHeadersEnabled(const QelMediaDescription* description) {
  return description->extensionHeadersEnabled != 0;
}

QelBool QelMediaDescriptionGetRtcpMux(const QelMediaDescription* description) { return description->rtcpMux != 0; }
