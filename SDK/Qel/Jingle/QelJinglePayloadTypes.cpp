// Carried formats ("apt", "bindings") are shared codec bodies, so a
// document could tie them into loops or nest them without end, and every
// later comparison of such codecs would recurse without bound. Formats are
// therefore given what they carry in order of nesting depth, at most
// kJinglePayloadMaxNesting deep; one caught in a loop or nested deeper
// carries nothing.
#include "Jingle/QelJinglePayloadTypes.h"

#include "Jingle/Private/QelJingleLog.h"
#include "Jingle/QelJingleSources.h"
#include "Os/QelCStr.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

// "rtx" of "red" of a codec: the deepest nesting real offers use.
constexpr QelUint kJinglePayloadMaxNesting = 2;
constexpr QelUint kJinglePayloadUnsettled = std::numeric_limits<QelUint>::max();
constexpr QelSizeT kJinglePayloadBuckets = 16;
constexpr std::size_t kJinglePayloadMaxBindings = 127;
constexpr QelInt kJinglePayloadAbsent = 255;

const char* JinglePayloadText(const QelString* text) { return text != nullptr ? QelStringCStr(text) : ""; }

bool JinglePayloadNameIs(const QelMediaCodec* codec, const char* name) {
  return codec->object != nullptr && QelCStrCompareNoCase(QelStringCStr(&codec->object->encodingName), name) == 0;
}

// A payload type number: 1 to 3 digits, at most 255.
bool JinglePayloadNumber(std::string_view text, QelInt* number) {
  if (text.empty() || text.size() > 3) return false;
  QelInt value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 255) return false;
  *number = value;
  return true;
}

bool JinglePayloadAppendParameter(QelVector_QelJingleRtpParameterElementType* list, const char* name, const char* value,
                                  QelAllocator* allocator) {
  QelJingleRtpParameterElementType parameter;
  if (QelJingleRtpParameterElementTypeConstructCStr(&parameter, 0, name, value, allocator) == nullptr) return false;
  const bool appended = QelVector_QelJingleRtpParameterElementTypePushBack(list, &parameter);
  QelJingleRtpParameterElementTypeDestruct(&parameter);
  return appended;
}

// The numbers of the carried formats that the list holds, "/"-separated.
std::string JinglePayloadCarried(const QelMediaCodec* codec, const QelUnordered_QelInt__QelMediaCodec* list,
                                 bool firstOnly) {
  std::string text;
  const QelVector_QelMediaCodec& carried = codec->object->subFormats;
  for (const QelMediaCodec* sub = carried.begin; sub != carried.end; ++sub) {
    const QelInt number = QelPayloadTypeListFindPayloadType(list, sub);
    if (number == kJinglePayloadAbsent) continue;
    if (!text.empty()) text += "/";
    text += std::to_string(number);
    if (firstOnly) break;
  }
  return text;
}

bool JinglePayloadSetFeedback(QelJingleRtpPayloadElementType* payloadType, const QelVector_QelMediaFeedback* entries,
                              QelAllocator* allocator) {
  QelVector_QelJingleRtpFeedbackRtcpFb list;
  QelVector_QelJingleRtpFeedbackRtcpFbConstructDefault(&list, allocator);
  bool built = true;
  for (const QelMediaFeedback* entry = entries->begin; built && entry != entries->end; ++entry) {
    QelJingleRtpFeedbackRtcpFb feedback;
    built = QelJingleRtpFeedbackRtcpFbConstructFromGeneric(&feedback, entry, allocator) != nullptr;
    if (!built) break;
    built = QelVector_QelJingleRtpFeedbackRtcpFbPushBack(&list, &feedback);
    QelJingleRtpFeedbackRtcpFbDestruct(&feedback);
  }
  built = built && QelJingleRtpPayloadElementTypeSetRtcpFb(payloadType, &list) != nullptr;
  QelVector_QelJingleRtpFeedbackRtcpFbDestruct(&list);
  return built;
}

bool JinglePayloadSetParameters(QelJingleRtpPayloadElementType* payloadType,
                                const QelUnordered_QelInt__QelMediaCodec* payloadTypeList, const QelMediaCodec* codec,
                                QelAllocator* allocator) {
  const QelMediaCodecImpl* body = codec->object;
  QelVector_QelJingleRtpParameterElementType list;
  QelVector_QelJingleRtpParameterElementTypeConstructDefault(&list, allocator);
  bool built = true;
  for (const QelPair_QelString__QelString* pair = body->parameters.begin; built && pair != body->parameters.end; ++pair)
    built = JinglePayloadAppendParameter(&list, QelStringCStr(&pair->first), QelStringCStr(&pair->second), allocator);
  if (built && JinglePayloadNameIs(codec, "rtx")) {
    const std::string apt = JinglePayloadCarried(codec, payloadTypeList, true);
    if (!apt.empty()) built = JinglePayloadAppendParameter(&list, "apt", apt.c_str(), allocator);
  }
  if (built && JinglePayloadNameIs(codec, "red"))
    built = JinglePayloadAppendParameter(&list, "bindings", JinglePayloadCarried(codec, payloadTypeList, false).c_str(),
                                         allocator);
  if (built && list.begin != list.end)
    built = QelJingleRtpPayloadElementTypeSetParameter(payloadType, &list) != nullptr;
  QelVector_QelJingleRtpParameterElementTypeDestruct(&list);
  return built;
}

// What the parameters of one payload type say, before any codec is bound.
struct JinglePayloadCarries {
  std::vector<QelSizeT> formats;  // positions in the format list
};

QelSizeT JinglePayloadPosition(const QelVector_QelPayloadFormat* formats, QelInt number) {
  for (const QelPayloadFormat* format = formats->begin; format != formats->end; ++format) {
    if (format->payloadType == number) return static_cast<QelSizeT>(format - formats->begin);
  }
  return QelVector_QelPayloadFormatSize(formats);
}

// Copies the plain parameters into the codec and notes the carried formats.
void JinglePayloadReadParameters(QelMediaCodec* codec, const QelVector_QelPayloadFormat* formats,
                                 const QelJingleRtpPayloadElementType* payloadType, JinglePayloadCarries* carries,
                                 QelAllocator* allocator) {
  const QelJingleRtpPayloadElementTypeSequence* sequence = QelJingleRtpPayloadElementTypeGetSequence(payloadType);
  const QelVector_QelJingleRtpParameterElementType* parameters =
      sequence != nullptr ? QelJingleRtpPayloadElementTypeSequenceGetParameter(sequence) : nullptr;
  if (parameters == nullptr) return;
  const QelSizeT count = QelVector_QelPayloadFormatSize(formats);
  auto carry = [&](std::string_view text) {
    QelInt number = 0;
    if (!JinglePayloadNumber(text, &number)) return;
    const QelSizeT position = JinglePayloadPosition(formats, number);
    if (position != count) carries->formats.push_back(position);
  };
  for (const QelJingleRtpParameterElementType* parameter = parameters->begin; parameter != parameters->end;
       ++parameter) {
    const QelJingleRtpParameterElementTypeAttrs* attrs = QelJingleRtpParameterElementTypeGetAttrs(parameter);
    const char* name = attrs != nullptr ? JinglePayloadText(QelJingleRtpParameterElementTypeAttrsGetName(attrs)) : "";
    const char* value = attrs != nullptr ? JinglePayloadText(QelJingleRtpParameterElementTypeAttrsGetValue(attrs)) : "";
    if (std::strcmp(name, "apt") == 0) {
      carry(value);
    } else if (std::strcmp(name, "bindings") == 0) {
      std::string_view rest(value);
      if (rest.size() > kJinglePayloadMaxBindings) return;
      while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        carry(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
      }
    } else {
      QelPair_QelString__QelString pair;
      if (QelPair_QelString__QelStringConstructFromJingle(&pair, parameter, allocator) == nullptr) continue;
      QelVector_QelPair_QelString__QelStringPushBack(&codec->object->parameters, &pair);
      QelPair_QelString__QelStringDestruct(&pair);
    }
  }
}

// Depth d settles in round d once everything carried is settled below it;
// a format carrying itself is taken as not carrying itself.
std::vector<QelUint> JinglePayloadDepths(const std::vector<JinglePayloadCarries>& carries) {
  std::vector<QelUint> depths(carries.size(), kJinglePayloadUnsettled);
  for (QelUint round = 0; round <= kJinglePayloadMaxNesting; ++round) {
    for (std::size_t i = 0; i < carries.size(); ++i) {
      if (depths[i] != kJinglePayloadUnsettled) continue;
      bool settled = true;
      for (QelSizeT carried : carries[i].formats) {
        if (carried != i && depths[carried] >= round) settled = false;
      }
      if (settled) depths[i] = round;
    }
  }
  return depths;
}

}  // namespace

QelJingleRtpFeedbackRtcpFb* QelJingleRtpFeedbackRtcpFbConstructFromGeneric(QelJingleRtpFeedbackRtcpFb* feedback,
                                                                           const QelMediaFeedback* entry,
                                                                           QelAllocator* allocator) {
  const std::string_view text(QelStringCStr(&entry->type), QelStringLength(&entry->type));
  const std::size_t blank = text.find(' ');
  const std::string type(text.substr(0, blank));
  if (QelJingleRtpFeedbackRtcpFbConstructCStr(feedback, type.c_str(), allocator) == nullptr) return nullptr;
  if (blank == std::string_view::npos) return feedback;
  const std::string subtype(text.substr(blank + 1));
  if (QelJingleRtpFeedbackRtcpFbSetSubtypeCStr(feedback, subtype.c_str()) != nullptr) return feedback;
  QelJingleRtpFeedbackRtcpFbDestruct(feedback);
  return nullptr;
}

QelMediaFeedback* QelMediaFeedbackConstructFromJingle(QelMediaFeedback* entry,
                                                      const QelJingleRtpFeedbackRtcpFb* feedback,
                                                      QelAllocator* allocator) {
  const QelJingleRtpFeedbackRtcpFbAttrs* attrs = QelJingleRtpFeedbackRtcpFbGetAttrs(feedback);
  std::string type = attrs != nullptr ? JinglePayloadText(QelJingleRtpFeedbackRtcpFbAttrsGetType(attrs)) : "";
  if (const QelString* subtype = attrs != nullptr ? QelJingleRtpFeedbackRtcpFbAttrsGetSubtype(attrs) : nullptr) {
    if (QelStringLength(subtype) != 0) type += std::string(" ") + QelStringCStr(subtype);
  }
  return QelMediaFeedbackConstruct(entry, type.c_str(), allocator);
}

QelJingleRtpPayloadElementType* QelJingleRtpPayloadElementTypeConstructFromGeneric(
    QelJingleRtpPayloadElementType* payloadType, const QelUnordered_QelInt__QelMediaCodec* payloadTypeList,
    const QelMediaCodec* codec, QelInt number, QelAllocator* allocator) {
  const QelMediaCodecImpl* body = codec->object;
  if (body == nullptr || number < 0 || number > 255 ||
      QelJingleRtpPayloadElementTypeConstruct(payloadType, static_cast<QelUint8>(number), allocator) == nullptr)
    return nullptr;
  const bool built =
      QelJingleRtpPayloadElementTypeSetNameCStr(payloadType, QelStringCStr(&body->encodingName)) != nullptr &&
      JinglePayloadSetFeedback(payloadType, &body->feedback, allocator) &&
      JinglePayloadSetParameters(payloadType, payloadTypeList, codec, allocator) &&
      (body->clockRate == 0 || QelJingleRtpPayloadElementTypeSetClockrate(payloadType, body->clockRate) != nullptr) &&
      (body->channels <= 1 || body->channels > 255 ||
       QelJingleRtpPayloadElementTypeSetChannels(payloadType, static_cast<QelUint8>(body->channels)) != nullptr);
  if (built) return payloadType;
  QelJingleRtpPayloadElementTypeDestruct(payloadType);
  return nullptr;
}

QelBool QelVector_QelJingleRtpPayloadElementTypeConstructFromGeneric(
    const QelVector_QelPayloadFormat* payloadFormats, QelVector_QelJingleRtpPayloadElementType* payloadTypes,
    const QelUnordered_QelInt__QelMediaCodec* payloadTypeList, QelAllocator* allocator) {
  for (const QelPayloadFormat* format = payloadFormats->begin; format != payloadFormats->end; ++format) {
    QelJingleRtpPayloadElementType payloadType;
    if (QelJingleRtpPayloadElementTypeConstructFromGeneric(&payloadType, payloadTypeList, &format->codec,
                                                           format->payloadType, allocator) == nullptr)
      return false;
    const bool appended = QelVector_QelJingleRtpPayloadElementTypePushBack(payloadTypes, &payloadType);
    QelJingleRtpPayloadElementTypeDestruct(&payloadType);
    if (!appended) return false;
  }
  return true;
}

QelJingleRtpHdrExtRtpHdrext* QelJingleRtpHdrExtRtpHdrextConstructFromGeneric(QelJingleRtpHdrExtRtpHdrext* hdrext,
                                                                             const QelMediaExtensionHeader* extension,
                                                                             QelAllocator* allocator) {
  QelJingleRtpHdrExtRtpHdrextAttrsSenders senders = QEL_JINGLERTPHDREXTRTPHDREXTATTRSSENDERS_both;
  if (extension->direction == QEL_MEDIADIRECTION_SendOnly) senders = QEL_JINGLERTPHDREXTRTPHDREXTATTRSSENDERS_initiator;
  if (extension->direction == QEL_MEDIADIRECTION_Inactive) senders = QEL_JINGLERTPHDREXTRTPHDREXTATTRSSENDERS_none;
  if (extension->direction == QEL_MEDIADIRECTION_RecvOnly) senders = QEL_JINGLERTPHDREXTRTPHDREXTATTRSSENDERS_responder;
  if (QelJingleRtpHdrExtRtpHdrextConstruct(hdrext, static_cast<QelUint>(extension->id), &extension->uri, allocator) ==
      nullptr)
    return nullptr;
  if (QelJingleRtpHdrExtRtpHdrextSetSenders(hdrext, senders) != nullptr) return hdrext;
  QelJingleRtpHdrExtRtpHdrextDestruct(hdrext);
  return nullptr;
}

QelMediaCodec* QelMediaCodecConstructFromJingle(QelMediaCodec* codec, QelMediaType mediaKind, QelInt* number,
                                                const QelJingleRtpPayloadElementType* payloadType,
                                                QelAllocator* allocator) {
  const QelJingleRtpPayloadElementTypeAttrs* attrs = QelJingleRtpPayloadElementTypeGetAttrs(payloadType);
  const QelUint8* id = attrs != nullptr ? QelJingleRtpPayloadElementTypeAttrsGetId(attrs) : nullptr;
  if (id == nullptr ||
      QelMediaCodecCreate(codec, mediaKind, JinglePayloadText(QelJingleRtpPayloadElementTypeAttrsGetName(attrs)),
                          allocator) == nullptr)
    return nullptr;
  *number = *id;
  QelMediaCodecImpl* body = codec->object;
  if (const QelUint* clockRate = QelJingleRtpPayloadElementTypeAttrsGetClockrate(attrs)) body->clockRate = *clockRate;
  if (const QelUint8* channels = QelJingleRtpPayloadElementTypeAttrsGetChannels(attrs)) body->channels = *channels;
  const QelJingleRtpPayloadElementTypeSequence* sequence = QelJingleRtpPayloadElementTypeGetSequence(payloadType);
  const QelVector_QelJingleRtpFeedbackRtcpFb* feedback =
      sequence != nullptr ? QelJingleRtpPayloadElementTypeSequenceGetRtcpFb(sequence) : nullptr;
  for (QelSizeT i = 0; feedback != nullptr && i < QelVector_QelJingleRtpFeedbackRtcpFbSize(feedback); ++i) {
    QelMediaFeedback entry;
    if (QelMediaFeedbackConstructFromJingle(&entry, &feedback->begin[i], allocator) == nullptr) continue;
    QelVector_QelMediaFeedbackPushBack(&body->feedback, &entry);
    QelMediaFeedbackDestruct(&entry);
  }
  return codec;
}

QelVector_QelPayloadFormat* QelVector_QelPayloadFormatConstructFromJingle(QelVector_QelPayloadFormat* payloadFormats,
                                                                          QelMediaType mediaKind,
                                                                          const QelJingleRtpDescription* description,
                                                                          QelAllocator* allocator) {
  if (QelVector_QelPayloadFormatConstructDefault(payloadFormats, allocator) == nullptr) return nullptr;
  const QelJingleRtpDescriptionSequence* sequence = QelJingleRtpDescriptionGetSequence(description);
  const QelVector_QelJingleRtpPayloadElementType* payloadTypes =
      sequence != nullptr ? QelJingleRtpDescriptionSequenceGetPayloadType(sequence) : nullptr;
  if (payloadTypes == nullptr) return payloadFormats;
  // The element each format came from: a codec that cannot be made must not
  // shift the pairing of the second pass.
  std::vector<const QelJingleRtpPayloadElementType*> sources;
  bool built = true;
  for (const QelJingleRtpPayloadElementType* element = payloadTypes->begin; built && element != payloadTypes->end;
       ++element) {
    QelPayloadFormat format;
    if (QelMediaCodecConstructFromJingle(&format.codec, mediaKind, &format.payloadType, element, allocator) == nullptr)
      continue;
    // A repeated number keeps its first codec.
    if (JinglePayloadPosition(payloadFormats, format.payloadType) == QelVector_QelPayloadFormatSize(payloadFormats)) {
      built = QelVector_QelPayloadFormatPushBack(payloadFormats, &format);
      sources.push_back(element);
    }
    QelMediaCodecDestruct(&format.codec);
  }
  std::vector<JinglePayloadCarries> carries(sources.size());
  for (std::size_t i = 0; built && i < sources.size(); ++i)
    JinglePayloadReadParameters(&payloadFormats->begin[i].codec, payloadFormats, sources[i], &carries[i], allocator);
  const std::vector<QelUint> depths = JinglePayloadDepths(carries);
  for (std::size_t i = 0; built && i < sources.size(); ++i) {
    QelMediaCodecImpl* body = payloadFormats->begin[i].codec.object;
    if (depths[i] == kJinglePayloadUnsettled) {
      QEL_JINGLE_LOG(QEL_LOGLEVEL_Warning, "Payload type %d carries formats in a loop or nested too deeply",
                     payloadFormats->begin[i].payloadType);
      continue;
    }
    for (QelSizeT carried : carries[i].formats) {
      if (carried != i) QelVector_QelMediaCodecPushBack(&body->subFormats, &payloadFormats->begin[carried].codec);
    }
  }
  if (built) return payloadFormats;
  QelVector_QelPayloadFormatDestruct(payloadFormats);
  return nullptr;
}

QelMediaExtensionHeader* QelMediaExtensionHeaderConstructFromJingle(QelMediaExtensionHeader* extension,
                                                                    const QelJingleRtpHdrExtRtpHdrext* hdrext,
                                                                    QelAllocator* allocator) {
  const QelJingleRtpHdrExtRtpHdrextAttrs* attrs = QelJingleRtpHdrExtRtpHdrextGetAttrs(hdrext);
  const QelUint* id = attrs != nullptr ? QelJingleRtpHdrExtRtpHdrextAttrsGetId(attrs) : nullptr;
  if (id == nullptr || *id > 255 ||
      QelMediaExtensionHeaderConstruct(extension, JinglePayloadText(QelJingleRtpHdrExtRtpHdrextAttrsGetUri(attrs)),
                                       static_cast<QelInt>(*id), allocator) == nullptr)
    return nullptr;
  if (const QelJingleRtpHdrExtRtpHdrextAttrsSenders* senders = QelJingleRtpHdrExtRtpHdrextAttrsGetSenders(attrs)) {
    QelMediaDirection direction = QEL_MEDIADIRECTION_Inactive;
    if (*senders == QEL_JINGLERTPHDREXTRTPHDREXTATTRSSENDERS_both) direction = QEL_MEDIADIRECTION_SendRecv;
    if (*senders == QEL_JINGLERTPHDREXTRTPHDREXTATTRSSENDERS_initiator) direction = QEL_MEDIADIRECTION_SendOnly;
    if (*senders == QEL_JINGLERTPHDREXTRTPHDREXTATTRSSENDERS_responder) direction = QEL_MEDIADIRECTION_RecvOnly;
    QelMediaExtensionHeaderSetDirection(extension, direction);
  }
  return extension;
}
