// Media lines: a session description's media description each way.
#include "Session/Private/QelVeruLists.h"
#include "Session/Private/QelVeruParts.h"
#include "Session/QelVeruTranslation.h"
#include "Utils/QelSourceType.h"
#include "Veru/QelVeru.h"

using qel::session::MemberOf;
using qel::session::TextOf;
using qel::session::TranslateList;

namespace {

constexpr QelVeruProfile kVeruAvp = 0;
constexpr QelVeruProfile kVeruAvpf = 1;

// What a media line's type name gives: the line's media type and the media
// type its payload formats default to.
struct LineType {
  QelMediaType line;
  QelMediaType formats;
};

bool LineTypeOf(const char* name, LineType* type) {
  QelSourceType sourceType;
  if (name == nullptr || !QelSourceTypeFromProtocolName(name, &sourceType)) return false;
  switch (sourceType) {
    case QEL_SOURCETYPE_InteractiveAudio:
    case QEL_SOURCETYPE_NoninteractiveAudio: *type = {QEL_MEDIATYPE_Audio, QEL_MEDIATYPE_Audio}; return true;
    case QEL_SOURCETYPE_InteractiveVideo: *type = {QEL_MEDIATYPE_Video, QEL_MEDIATYPE_Video}; return true;
    case QEL_SOURCETYPE_NoninteractiveVideo:  // "application", whose formats are video formats
      *type = {QEL_MEDIATYPE_Application, QEL_MEDIATYPE_Video};
      return true;
    default: return false;
  }
}

bool ReadSrtp(QelMediaDescription* media, const QelVeruConnection* connection, QelAllocator* allocator) {
  const QelVeruSrtp* veru = MemberOf(QelVeruConnectionGetContent(connection), QelVeruConnectionContentGetSrtp);
  if (veru == nullptr) return true;
  QelMediaSrtp srtp;
  if (QelMediaSrtpConstruct(&srtp, allocator) == nullptr) return false;
  const bool stored =
      QelMediaSrtpConstructFromVeru(&srtp.keys, veru, allocator) && QelMediaDescriptionSetSrtp(media, &srtp);
  QelMediaSrtpDestruct(&srtp);
  return stored;
}

bool ReadComponents(QelMediaDescription* media, const QelVector_QelVeruComponent* components,
                    QelTransportManager* transports, QelAllocator* allocator) {
  if (components == nullptr) return true;
  for (const QelVeruComponent* entry = components->begin; entry != components->end; ++entry) {
    QelMediaComponent component;
    if (QelMediaComponentConstructFromVeru(&component, entry, transports, allocator) == nullptr) continue;
    const bool appended = QelVector_QelMediaComponentPushBack(&media->components, &component);
    QelMediaComponentDestruct(&component);
    if (!appended) return false;
  }
  return true;
}

bool ReadPayloadFormats(QelMediaDescription* media, const QelVector_QelVeruMedia* list, QelMediaType formatType,
                        QelAllocator* allocator) {
  if (list == nullptr) return true;
  QelVector_QelPayloadFormat formats;
  if (QelPayloadFormatsConstructFromVeru(&formats, formatType, list, allocator) == nullptr) return false;
  const bool stored = QelMediaDescriptionSetPayloadFormats(media, &formats);
  QelVector_QelPayloadFormatDestruct(&formats);
  return stored;
}

bool ReadFeedback(QelMediaDescription* media, const QelVector_QelVeruFeedbackMessage* messages,
                  QelAllocator* allocator) {
  if (messages == nullptr) return true;
  for (const QelVeruFeedbackMessage* message = messages->begin; message != messages->end; ++message) {
    QelMediaFeedback feedback;
    if (QelMediaFeedbackConstructFromVeru(&feedback, message, allocator) == nullptr) continue;
    const bool appended = QelVector_QelMediaFeedbackPushBack(&media->feedback, &feedback);
    QelMediaFeedbackDestruct(&feedback);
    if (!appended) return false;
  }
  media->feedbackPresent = 1;
  return true;
}

bool ReadExtensionHeaders(QelMediaDescription* media, const QelVector_QelVeruRtpExtensionHeader* headers,
                          QelAllocator* allocator) {
  if (headers == nullptr) return true;
  for (const QelVeruRtpExtensionHeader* entry = headers->begin; entry != headers->end; ++entry) {
    QelMediaExtensionHeader header;
    if (QelMediaExtensionHeaderConstructFromVeru(&header, entry, allocator) == nullptr) continue;
    const bool appended = QelVector_QelMediaExtensionHeaderPushBack(&media->extensionHeaders, &header);
    QelMediaExtensionHeaderDestruct(&header);
    if (!appended) return false;
  }
  media->extensionHeadersPresent = 1;
  media->extensionHeadersEnabled = 1;
  return true;
}

bool ReadCredentials(QelMediaDescription* media, const QelVeruConnectionContent* content) {
  if (const QelString* username = MemberOf(content, QelVeruConnectionContentGetUsername)) {
    if (QelStringAssign(&media->iceUfrag, username) == nullptr) return false;
    media->iceUfragPresent = 1;
  }
  if (const QelString* password = MemberOf(content, QelVeruConnectionContentGetPassword)) {
    if (QelStringAssign(&media->icePassword, password) == nullptr) return false;
    media->icePasswordPresent = 1;
  }
  return true;
}

}  // namespace

QelMediaDescription* QelMediaDescriptionConstructFromVeru(QelMediaDescription* media,
                                                          const QelVeruConnection* connection,
                                                          QelTransportManager* transports, QelAllocator* allocator) {
  const QelVeruConnectionAttrs* attributes = QelVeruConnectionGetAttributes(connection);
  LineType type;
  const QelUint* id = MemberOf(attributes, QelVeruConnectionAttrsGetId);
  const QelVeruProfile* profile = MemberOf(attributes, QelVeruConnectionAttrsGetProfile);
  if (!LineTypeOf(TextOf(MemberOf(attributes, QelVeruConnectionAttrsGetType)), &type) || id == nullptr) return nullptr;
  const QelMediaProfile mediaProfile =
      profile != nullptr && *profile == kVeruAvpf ? QEL_MEDIAPROFILE_Avpf : QEL_MEDIAPROFILE_Avp;
  if (QelMediaDescriptionConstruct(media, static_cast<QelInt>(*id), type.line, mediaProfile, allocator) == nullptr)
    return nullptr;
  const QelVeruConnectionContent* content = QelVeruConnectionGetContent(connection);
  const bool read =
      ReadSrtp(media, connection, allocator) &&
      ReadComponents(media, MemberOf(content, QelVeruConnectionContentGetComponent), transports, allocator) &&
      ReadPayloadFormats(media, MemberOf(content, QelVeruConnectionContentGetReceiveMedia), type.formats, allocator) &&
      ReadFeedback(media, MemberOf(content, QelVeruConnectionContentGetFeedbackMessages), allocator) &&
      ReadExtensionHeaders(media, MemberOf(content, QelVeruConnectionContentGetExtHeaders), allocator) &&
      ReadCredentials(media, content);
  if (!read) {
    QelMediaDescriptionDestruct(media);
    return nullptr;
  }
  const QelBool* rtcpMux = MemberOf(content, QelVeruConnectionContentGetRtcpMux);
  media->rtcpMux = rtcpMux != nullptr && *rtcpMux;
  if (const QelBool* optional = MemberOf(attributes, QelVeruConnectionAttrsGetOptional)) media->optional = *optional;
  return media;
}

namespace {

bool WriteComponents(QelVeruConnection* connection, const QelMediaDescription* media, QelAllocator* allocator) {
  QelVector_QelVeruComponent components;
  QelVector_QelVeruComponentConstructDefault(&components, allocator);
  const bool stored = TranslateList(
                          &components, media->components.begin, media->components.end,
                          [&](QelVeruComponent* veru, const QelMediaComponent* component) {
                            return QelVeruComponentConstructFromGeneric(veru, component, allocator);
                          },
                          QelVector_QelVeruComponentPushBack, QelVeruComponentDestruct) &&
                      QelVeruConnectionSetComponent(connection, &components) != nullptr;
  QelVector_QelVeruComponentDestruct(&components);
  return stored;
}

bool WritePayloadFormats(QelVeruConnection* connection, const QelMediaDescription* media, QelAllocator* allocator) {
  QelVector_QelVeruMedia list;
  QelVector_QelVeruMediaConstructDefault(&list, allocator);
  QelVeruMediaListConstructFromGeneric(&media->payloadFormats, media, &list, allocator);
  const bool stored = QelVeruConnectionSetReceiveMedia(connection, &list) != nullptr;
  QelVector_QelVeruMediaDestruct(&list);
  return stored;
}

bool WriteFeedback(QelVeruConnection* connection, const QelMediaDescription* media, QelAllocator* allocator) {
  if (!media->feedbackPresent) return true;
  QelVector_QelVeruFeedbackMessage messages;
  QelVector_QelVeruFeedbackMessageConstructDefault(&messages, allocator);
  const bool stored = TranslateList(
                          &messages, media->feedback.begin, media->feedback.end,
                          [&](QelVeruFeedbackMessage* veru, const QelMediaFeedback* feedback) {
                            return QelVeruFeedbackMessageConstructFromGeneric(veru, feedback, allocator);
                          },
                          QelVector_QelVeruFeedbackMessagePushBack, QelVeruFeedbackMessageDestruct) &&
                      QelVeruConnectionSetFeedbackMessages(connection, &messages) != nullptr;
  QelVector_QelVeruFeedbackMessageDestruct(&messages);
  return stored;
}

bool WriteExtensionHeaders(QelVeruConnection* connection, const QelMediaDescription* media, QelAllocator* allocator) {
  if (!media->extensionHeadersPresent) return true;
  QelVector_QelVeruRtpExtensionHeader headers;
  QelVector_QelVeruRtpExtensionHeaderConstructDefault(&headers, allocator);
  const bool stored = TranslateList(
                          &headers, media->extensionHeaders.begin, media->extensionHeaders.end,
                          [&](QelVeruRtpExtensionHeader* veru, const QelMediaExtensionHeader* header) {
                            return QelVeruRtpExtensionHeaderConstructFromGeneric(veru, header, allocator);
                          },
                          QelVector_QelVeruRtpExtensionHeaderPushBack, QelVeruRtpExtensionHeaderDestruct) &&
                      QelVeruConnectionSetExtHeaders(connection, &headers) != nullptr;
  QelVector_QelVeruRtpExtensionHeaderDestruct(&headers);
  return stored;
}

bool WriteSrtp(QelVeruConnection* connection, const QelMediaDescription* media, QelAllocator* allocator) {
  if (media->srtp == nullptr) return true;
  QelVeruSrtp srtp;
  if (QelVeruSrtpConstructFromGeneric(&srtp, media->srtp, allocator) == nullptr) return false;
  const bool stored = QelVeruConnectionSetSrtp(connection, &srtp) != nullptr;
  QelVeruSrtpDestruct(&srtp);
  return stored;
}

bool WriteSwitches(QelVeruConnection* connection, const QelMediaDescription* media) {
  return (!media->iceUfragPresent || QelVeruConnectionSetUsername(connection, &media->iceUfrag) != nullptr) &&
         (!media->icePasswordPresent || QelVeruConnectionSetPassword(connection, &media->icePassword) != nullptr) &&
         (!media->rtcpMux || QelVeruConnectionSetRtcpMux(connection, true) != nullptr) &&
         (!media->optional || QelVeruConnectionSetOptional(connection, true) != nullptr);
}

}  // namespace

QelVeruConnection* QelVeruConnectionConstructFromGeneric(QelVeruConnection* connection,
                                                         const QelMediaDescription* media, QelAllocator* allocator) {
  const QelVeruProfile profile = media->profile == QEL_MEDIAPROFILE_Avpf ? kVeruAvpf : kVeruAvp;
  if (QelVeruConnectionConstructCStr(connection, static_cast<QelUint>(media->id),
                                     QelMediaTypeToString(media->mediaType), profile, allocator) == nullptr)
    return nullptr;
  const bool written = WriteSrtp(connection, media, allocator) && WriteComponents(connection, media, allocator) &&
                       WritePayloadFormats(connection, media, allocator) &&
                       WriteFeedback(connection, media, allocator) &&
                       WriteExtensionHeaders(connection, media, allocator) && WriteSwitches(connection, media);
  if (written) return connection;
  QelVeruConnectionDestruct(connection);
  return nullptr;
}
