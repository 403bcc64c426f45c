#include "Signaling/QelZoketProtocol.h"

#include "Os/QelLog.h"
#include "Signaling/Private/QelSignalingLog.h"
#include "Signaling/QelRemoteEntity.h"

namespace {

const QelStackProtocolOps kProtocolOps = {
    QelZoketProtocolProcessPacket,
    QelZoketProtocolCreateStream,
    QelZoketProtocolBuildEnvelope,
};

QelZoketProtocol* ZoketOf(QelStackProtocol* protocol) { return reinterpret_cast<QelZoketProtocol*>(protocol); }

}  // namespace

QelZoketProtocol* QelZoketProtocolConstruct(QelZoketProtocol* protocol, const QelZoketProtocolHandler* handler,
                                            QelAllocator* allocator) {
  protocol->base.ops = &kProtocolOps;
  protocol->handler = handler;
  protocol->allocator = allocator;
  protocol->maxPacketBytes = QEL_ZOKETPROTOCOL_DEFAULT_MAX_PACKET_BYTES;
  return protocol;
}

void QelZoketProtocolDestruct(QelZoketProtocol*) {}

void QelZoketProtocolSetMaxPacketBytes(QelZoketProtocol* protocol, QelUint bytes) { protocol->maxPacketBytes = bytes; }

QelBool QelZoketProtocolBuildEnvelope(QelStackProtocol* protocol, const QelString* localUri, const QelString* remoteUri,
                                      QelString* header, QelString* trailer) {
  QelZoketProtocol* zoket = ZoketOf(protocol);
  return zoket->handler->buildEnvelope(zoket, localUri, remoteUri, header, trailer);
}

QelStackStream* QelZoketProtocolCreateStream(QelStackProtocol* protocol, QelStackConnection* connection,
                                             QelRemoteEntity*) {
  QelZoketProtocol* zoket = ZoketOf(protocol);
  auto* stream =
      static_cast<QelZoketProtocolStream*>(QelAllocatorAllocate(zoket->allocator, sizeof(QelZoketProtocolStream)));
  if (stream == nullptr) return nullptr;
  if (QelZoketProtocolStreamConstruct(stream, zoket, connection) == nullptr) {
    QelAllocatorDeallocate(zoket->allocator, stream, sizeof *stream);
    return nullptr;
  }
  return &stream->base;
}

void QelZoketProtocolProcessPacket(QelStackProtocol* protocol, const char* packet, QelSizeT length,
                                   QelProtocolStack* stack, QelTransport* transport, const QelTransportAddress* source,
                                   void* tunnelData) {
  QelZoketProtocol* zoket = ZoketOf(protocol);
  const QelZoketProtocolHandler* handler = zoket->handler;
  const QelInt category = qel::signaling::SignalingCategory();
  if (length > zoket->maxPacketBytes) {
    QEL_LOG(QEL_LOGLEVEL_Error, category, "Could not parse received message. Packet of %zu bytes exceeds %u.", length,
            zoket->maxPacketBytes);
    return;
  }
  void* message = handler->parsePacket(zoket, packet);
  if (message == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, category, "Could not parse received message.");
    return;
  }
  const char* sender = handler->senderUri(zoket, message);
  QelRemoteEntity* entity = sender != nullptr
                                ? QelProtocolStackFindOrCreateRemote(stack, sender, true, transport, source, tunnelData)
                                : nullptr;
  if (entity != nullptr) {
    handler->processMessage(zoket, entity, message);
    QelRemoteEntityRelease(entity);
  }
  handler->destroyMessage(zoket, message);
}
