#include "ScipSignaling/QelScipProtocol.h"

#include "Os/QelLog.h"
#include "ScipSignaling/Private/QelScipSignalingLog.h"

#include <cstring>

namespace {

using qel::scip::SignalingCategory;

enum PacketItemKind : QelUint { kItemRequest = 1, kItemResponse = 2, kItemAck = 3 };

const QelXsdGenElement* PacketElement() { return &QelXsdGenElement_QelScip_packet; }
const char* Namespace() { return PacketElement()->namespaceUri; }

QelScipProtocol* ScipOf(QelZoketProtocol* protocol) { return reinterpret_cast<QelScipProtocol*>(protocol); }

// The items of a packet go between its header and trailer, in the packet's
// namespace, which they therefore do not declare again.
QelBool SerializeRequest(QelTransactionMessage* message, QelString* text) {
  const QelScipRequest* request = reinterpret_cast<QelScipRequestTransactionMessage*>(message)->request;
  return QelScipRequestSerialize(request, "request", "", Namespace(), Namespace(), QEL_SCIP_SERIALIZE_COMPACT, text);
}
void SetRequestNumber(QelTransactionMessage* message, QelUint number) {
  QelScipRequestSetTransactionId(reinterpret_cast<QelScipRequestTransactionMessage*>(message)->request, number);
}
QelUint GetRequestNumber(QelTransactionMessage* message) {
  const QelScipRequest* request = reinterpret_cast<QelScipRequestTransactionMessage*>(message)->request;
  const QelUint* number = QelScipRequestAttrsGetTransactionId(QelScipRequestGetAttributes(request));
  return number != nullptr ? *number : 0;
}

QelBool SerializeResponse(QelTransactionMessage* message, QelString* text) {
  const QelScipResponse* response = reinterpret_cast<QelScipResponseTransactionMessage*>(message)->response;
  return QelScipResponseSerialize(response, "response", "", Namespace(), Namespace(), QEL_SCIP_SERIALIZE_COMPACT, text);
}
void SetResponseNumber(QelTransactionMessage* message, QelUint number) {
  QelScipResponseSetTransactionId(reinterpret_cast<QelScipResponseTransactionMessage*>(message)->response, number);
}
QelUint GetResponseNumber(QelTransactionMessage* message) {
  const QelScipResponse* response = reinterpret_cast<QelScipResponseTransactionMessage*>(message)->response;
  const QelUint* number = QelScipResponseAttrsGetTransactionId(QelScipResponseGetAttributes(response));
  return number != nullptr ? *number : 0;
}

const QelTransactionMessageOps kRequestOps = {SerializeRequest, SetRequestNumber, GetRequestNumber};
const QelTransactionMessageOps kResponseOps = {SerializeResponse, SetResponseNumber, GetResponseNumber};

const QelXsdParticle* const* StreamRoot(QelZoketProtocol*) { return PacketElement()->root; }

const char* SenderUri(QelZoketProtocol*, void* message) {
  const auto* attributes = QelScipPacketGetAttributes(static_cast<const QelScipPacket*>(message));
  const QelString* source = attributes != nullptr ? QelScipPacketAttrsGetSrcUri(attributes) : nullptr;
  return source != nullptr ? QelStringCStr(source) : nullptr;
}

void DestroyMessage(QelZoketProtocol*, void* message) { QelScipPacketFree(static_cast<QelScipPacket*>(message)); }

const QelZoketProtocolHandler kHandler = {
    QelScipProtocolBuildEnvelope,  StreamRoot,     QelScipProtocolParsePacket, SenderUri,
    QelScipProtocolProcessMessage, DestroyMessage,
};

void DispatchItem(QelRemoteEntity* entity, const QelScipPacketContent* item) {
  switch (QelScipPacketContentGetKind(item)) {
    case kItemRequest: {
      QelScipRequestTransactionMessage message;
      // The transaction layer reads the message only; it writes the number
      // into messages it sends.
      QelScipRequestTransactionMessageConstruct(&message,
                                                const_cast<QelScipRequest*>(QelScipPacketContentGetRequest(item)));
      QelRemoteEntityProcessRequest(entity, &message.base);
      break;
    }
    case kItemResponse: {
      QelScipResponseTransactionMessage message;
      QelScipResponseTransactionMessageConstruct(&message,
                                                 const_cast<QelScipResponse*>(QelScipPacketContentGetResponse(item)));
      QelRemoteEntityProcessResponse(entity, &message.base);
      break;
    }
    case kItemAck: QelRemoteEntityProcessResponseAck(entity, *QelScipPacketContentGetAck(item)); break;
    default: break;  // items of other kinds are passed over
  }
}

}  // namespace

QelScipProtocol* QelScipProtocolConstruct(QelScipProtocol* protocol, QelAllocator* allocator) {
  if (QelZoketProtocolConstruct(&protocol->zoket, &kHandler, allocator) == nullptr) return nullptr;
  protocol->allocator = allocator;
  return protocol;
}

void QelScipProtocolDestruct(QelScipProtocol* protocol) { QelZoketProtocolDestruct(&protocol->zoket); }

QelStackProtocol* QelScipProtocolGetStackProtocol(QelScipProtocol* protocol) { return &protocol->zoket.base; }

QelBool QelScipProtocolBuildEnvelope(QelZoketProtocol* protocol, const QelString* localUri, const QelString* remoteUri,
                                     QelString* header, QelString* trailer) {
  QelScipPacket packet;
  if (QelScipPacketConstructCStr(&packet, QelStringCStr(localUri), QelStringCStr(remoteUri), QEL_SCIP_PACKET_VERSION,
                                 ScipOf(protocol)->allocator) == nullptr)
    return false;
  const QelSizeT start = header->length;
  bool built = QelScipPacketSerializeElement(&packet, "", QEL_SCIP_SERIALIZE_COMPACT, header);
  QelScipPacketDestruct(&packet);
  if (!built) return false;
  // The closing tag is the trailer; the items go before it.
  const char* text = QelStringCStr(header);
  const char* last = std::strrchr(text + start, '<');
  if (last == nullptr || last == text + start) return false;
  const QelSizeT cut = static_cast<QelSizeT>(last - text);
  built = QelStringAppendCStrLen(trailer, last, header->length - cut) != nullptr;
  if (built) QelStringAssignSubstring(header, header, 0, cut);
  return built;
}

void* QelScipProtocolParsePacket(QelZoketProtocol* protocol, const char* packet) {
  return QelScipPacketParseBuffer(packet, std::strlen(packet), 0, ScipOf(protocol)->allocator);
}

void QelScipProtocolProcessMessage(QelZoketProtocol*, QelRemoteEntity* entity, void* message) {
  const auto* packet = static_cast<const QelScipPacket*>(message);
  const QelScipPacketAttrs* attributes = QelScipPacketGetAttributes(packet);
  if (QelLogIsEnabled(QEL_LOGLEVEL_Received, SignalingCategory())) {
    QelMutexLock(&entity->lock);
    QEL_LOG(QEL_LOGLEVEL_Received, SignalingCategory(), "%s<-%s", QelStringCStr(&entity->localUri),
            QelRemoteEntityGetRemoteUri(entity));
    QelMutexUnlock(&entity->lock);
  }
  const QelUint* version = QelScipPacketAttrsGetVersion(attributes);
  if (version == nullptr || *version != QEL_SCIP_PACKET_VERSION) {
    QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(),
            "Received packet with incompatible version %d from %s. Version %d required.",
            version != nullptr ? static_cast<int>(*version) : 0, QelRemoteEntityGetRemoteUri(entity),
            static_cast<int>(QEL_SCIP_PACKET_VERSION));
    return;
  }
  if (const QelString* destination = QelScipPacketAttrsGetDstUri(attributes); destination != nullptr)
    QelRemoteEntityUpdateSourceUri(entity, destination);
  const QelVector_QelScipPacketContent* items = QelScipPacketGetContent(packet);
  if (items == nullptr) return;
  for (QelSizeT i = 0; i < QelVector_QelScipPacketContentSize(items); ++i) DispatchItem(entity, items->begin + i);
}

QelScipRequestTransactionMessage* QelScipRequestTransactionMessageConstruct(QelScipRequestTransactionMessage* message,
                                                                            QelScipRequest* request) {
  message->base.ops = &kRequestOps;
  message->request = request;
  return message;
}

QelScipResponseTransactionMessage* QelScipResponseTransactionMessageConstruct(
    QelScipResponseTransactionMessage* message, QelScipResponse* response) {
  message->base.ops = &kResponseOps;
  message->response = response;
  return message;
}

const QelScipRequest* QelScipRequestOfMessage(const void* message) {
  return static_cast<const QelScipRequestTransactionMessage*>(message)->request;
}

const QelScipResponse* QelScipResponseOfMessage(const void* message) {
  return static_cast<const QelScipResponseTransactionMessage*>(message)->response;
}
