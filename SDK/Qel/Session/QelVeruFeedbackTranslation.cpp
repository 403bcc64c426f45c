// RTCP feedback messages and RTP header extensions of a media line.
#include "Protocol/QelProtocolHelpers.h"
#include "Session/Private/QelVeruParts.h"
#include "Session/QelVeruTranslation.h"
#include "Veru/QelVeru.h"

using qel::session::MemberOf;
using qel::session::TextOf;

namespace {

// The values of the element's direction enumeration.
constexpr QelVeruDirection kVeruSendOnly = 0;
constexpr QelVeruDirection kVeruRecvOnly = 1;
constexpr QelVeruDirection kVeruSendRecv = 2;
constexpr QelVeruDirection kVeruInactive = 3;

}  // namespace

QelVeruDirection QelVeruDirectionFromGeneric(QelMediaDirection direction) {
  switch (direction) {
    case QEL_MEDIADIRECTION_SendRecv: return kVeruSendRecv;
    case QEL_MEDIADIRECTION_RecvOnly: return kVeruRecvOnly;
    case QEL_MEDIADIRECTION_SendOnly: return kVeruSendOnly;
    case QEL_MEDIADIRECTION_Inactive: break;
  }
  return kVeruInactive;
}

QelMediaDirection QelVeruDirectionToGeneric(QelVeruDirection direction) {
  switch (direction) {
    case kVeruSendRecv: return QEL_MEDIADIRECTION_SendRecv;
    case kVeruRecvOnly: return QEL_MEDIADIRECTION_RecvOnly;
    case kVeruSendOnly: return QEL_MEDIADIRECTION_SendOnly;
    default: return QEL_MEDIADIRECTION_Inactive;
  }
}

QelMediaFeedback* QelMediaFeedbackConstructFromVeru(QelMediaFeedback* feedback, const QelVeruFeedbackMessage* veru,
                                                    QelAllocator* allocator) {
  const QelVeruFeedbackMessageContent* content = QelVeruFeedbackMessageGetContent(veru);
  const char* type = TextOf(MemberOf(content, QelVeruFeedbackMessageContentGetName));
  if (type == nullptr || QelMediaFeedbackConstruct(feedback, type, allocator) == nullptr) return nullptr;
  const QelVector_QelProtocolProperty* attributes = QelVeruFeedbackMessageContentGetParameters(content);
  if (attributes == nullptr) return feedback;
  for (const QelProtocolProperty* property = attributes->begin; property != attributes->end; ++property) {
    QelPair_QelString__QelString pair;
    if (QelPairConstructFromProtocolProperty(&pair, property) == nullptr) continue;
    const bool appended = QelVector_QelPair_QelString__QelStringPushBack(&feedback->parameters, &pair);
    QelPair_QelString__QelStringDestruct(&pair);
    if (!appended) {
      QelMediaFeedbackDestruct(feedback);
      return nullptr;
    }
  }
  return feedback;
}

QelVeruFeedbackMessage* QelVeruFeedbackMessageConstructFromGeneric(QelVeruFeedbackMessage* veru,
                                                                   const QelMediaFeedback* feedback,
                                                                   QelAllocator* allocator) {
  QelVector_QelProtocolProperty attributes;
  QelVector_QelProtocolPropertyConstructDefault(&attributes, allocator);
  bool built = true;
  for (const QelPair_QelString__QelString* pair = feedback->parameters.begin; built && pair != feedback->parameters.end;
       ++pair) {
    QelProtocolProperty property;
    built = QelProtocolPropertyConstructFromStrings(&property, QelStringCStr(&pair->first),
                                                    QelStringCStr(&pair->second), allocator) != nullptr;
    if (!built) break;
    built = QelVector_QelProtocolPropertyPushBack(&attributes, &property);
    QelProtocolPropertyDestruct(&property);
  }
  built = built && QelVeruFeedbackMessageConstructCStr(veru, QelStringCStr(&feedback->type), allocator) != nullptr;
  if (built && QelVeruFeedbackMessageSetParameters(veru, &attributes) == nullptr) {
    QelVeruFeedbackMessageDestruct(veru);
    built = false;
  }
  QelVector_QelProtocolPropertyDestruct(&attributes);
  return built ? veru : nullptr;
}

QelMediaExtensionHeader* QelMediaExtensionHeaderConstructFromVeru(QelMediaExtensionHeader* header,
                                                                  const QelVeruRtpExtensionHeader* veru,
                                                                  QelAllocator* allocator) {
  const QelVeruRtpExtensionHeaderContent* content = QelVeruRtpExtensionHeaderGetContent(veru);
  const char* uri = TextOf(MemberOf(content, QelVeruRtpExtensionHeaderContentGetUri));
  const QelUint* id = MemberOf(content, QelVeruRtpExtensionHeaderContentGetId);
  if (uri == nullptr || id == nullptr) return nullptr;
  if (QelMediaExtensionHeaderConstruct(header, uri, static_cast<QelInt>(*id), allocator) == nullptr) return nullptr;
  const QelVeruDirection* direction =
      MemberOf(QelVeruRtpExtensionHeaderGetAttributes(veru), QelVeruRtpExtensionHeaderAttrsGetDirection);
  QelMediaExtensionHeaderSetDirection(
      header, direction != nullptr ? QelVeruDirectionToGeneric(*direction) : QEL_MEDIADIRECTION_Inactive);
  return header;
}

QelVeruRtpExtensionHeader* QelVeruRtpExtensionHeaderConstructFromGeneric(QelVeruRtpExtensionHeader* veru,
                                                                         const QelMediaExtensionHeader* header,
                                                                         QelAllocator* allocator) {
  if (QelVeruRtpExtensionHeaderConstructCStr(veru, QelStringCStr(&header->uri), static_cast<QelUint>(header->id),
                                             allocator) == nullptr)
    return nullptr;
  if (QelVeruRtpExtensionHeaderSetDirection(veru, QelVeruDirectionFromGeneric(header->direction)) != nullptr)
    return veru;
  QelVeruRtpExtensionHeaderDestruct(veru);
  return nullptr;
}
