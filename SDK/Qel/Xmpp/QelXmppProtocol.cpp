#include "Xmpp/QelXmppProtocol.h"

#include "Net/QelTransportCalls.h"
#include "Os/QelLog.h"
#include "Signaling/QelRemoteEntity.h"
#include "Xmpp/Bindings/QelXmppStanza.h"
#include "Xmpp/Private/QelXmppLog.h"
#include "Xmpp/QelXmppIqMessage.h"

#include <atomic>

namespace {

using qel::xmpp::SignalingCategory;

const QelStackStreamOps kProtocolStreamOps = {
    QelXmppProtocolDestroy,
    QelXmppProtocolStreamProcessData,
    QelXmppProtocolSend,
};

QelXmppProtocol* ProtocolOf(QelStackStream* stream) { return reinterpret_cast<QelXmppProtocol*>(stream); }

QelXmppProtocolFactory* FactoryOf(QelStackProtocol* protocol) {
  return reinterpret_cast<QelXmppProtocolFactory*>(protocol);
}

// Datagrams and tunnels never carry XMPP.
void ProtocolProcessPacket(QelStackProtocol*, const char*, QelSizeT, QelProtocolStack*, QelTransport*,
                           const QelTransportAddress*, void*) {}

// Stanzas go out bare: no envelope around them.
QelBool ProtocolBuildEnvelope(QelStackProtocol*, const QelString*, const QelString*, QelString* header,
                              QelString* trailer) {
  QelStringClear(header);
  QelStringClear(trailer);
  return true;
}

const QelStackProtocolOps kProtocolFactoryOps = {
    ProtocolProcessPacket,
    QelXmppProtocolCreate,
    ProtocolBuildEnvelope,
};

const char* ProtocolText(const QelString* text) { return text != nullptr ? QelStringCStr(text) : ""; }

void ProtocolRouteIq(QelXmppProtocol* protocol, QelRemoteEntity* entity, const QelXmppIq* iq) {
  QelXmppProtocolFactory* factory = protocol->factory;
  const QelXmppIqAttrsType* type = QelXmppIqGetType(iq);
  if (QelXmppIqGetError(iq) != nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Request failed: iq %s from %s", ProtocolText(QelXmppIqGetId(iq)),
            ProtocolText(QelXmppIqGetFrom(iq)));
  }
  if (type == nullptr) return;
  if (*type == QEL_XMPPIQATTRSTYPE_result || *type == QEL_XMPPIQATTRSTYPE_error) {
    QelXmppIqResponseMessage response;
    QelXmppIqResponseMessageConstruct(&response, iq, &factory->ids, factory->component);
    if (response.base.ops->getTransactionNumber(&response.base) != 0) {
      QelRemoteEntityProcessResponse(entity, &response.base);
    } else {
      // Not an answer to us: a forged or stale id, or the wrong sender.
      QEL_LOG(QEL_LOGLEVEL_Warning, SignalingCategory(), "Ignoring iq %s from %s: it answers no request of ours",
              ProtocolText(QelXmppIqGetId(iq)), ProtocolText(QelXmppIqGetFrom(iq)));
    }
    QelXmppIqResponseMessageDestruct(&response);
    return;
  }
  const QelUint number = std::atomic_ref<QelUint>(factory->nextIncomingNumber).fetch_add(1) + 1;
  QelXmppIqRequestMessage request;
  QelXmppIqRequestMessageConstruct(&request, iq, nullptr, number, factory->component);
  QelRemoteEntityProcessRequest(entity, &request.base);
  QelXmppIqRequestMessageDestruct(&request);
}

void ProtocolOnEvent(void* owner, QelInt event, void* value) {
  auto* protocol = static_cast<QelXmppProtocol*>(owner);
  QelXmppProtocolFactory* factory = protocol->factory;
  qel::MutexLock lock(&factory->handlerLock);
  if (factory->handler == nullptr) return;
  if (event == QEL_XMPPSTREAMEVENT_Open) protocol->framed = true;
  if (event == QEL_XMPPSTREAMEVENT_StreamHeader) protocol->framed = false;
  if (event == QEL_XMPPSTREAMEVENT_Proceed) {
    QelTransportConnection* transport = protocol->connection->connection;
    if (transport == nullptr || transport->table->SetSecure == nullptr || !transport->table->SetSecure(transport, 1)) {
      QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Could not start TLS on the stream");
      factory->handlerOps->event(factory->handler, protocol, QEL_XMPPSTREAMEVENT_TlsFailure, nullptr);
      return;
    }
  }
  if (event != QEL_XMPPSTREAMEVENT_Iq) {
    factory->handlerOps->event(factory->handler, protocol, event, value);
    return;
  }
  QelRemoteEntity* entity = protocol->connection->entity;
  if (entity == nullptr) return;
  QelRemoteEntityAddReference(entity);
  ProtocolRouteIq(protocol, entity, static_cast<const QelXmppIq*>(value));
  QelRemoteEntityRelease(entity);
}

constexpr const char* kProtocolFaultConditions[] = {"not-well-formed", "policy-violation"};

void ProtocolOnFault(void* owner, QelInt fault) {
  auto* protocol = static_cast<QelXmppProtocol*>(owner);
  QelString text;
  QelStringConstructDefault(&text, protocol->allocator);
  const bool written =
      QelStringAppendPrintf(
          &text,
          "<stream:error xmlns:stream=\"http://etherx.jabber.org/streams\"><%s "
          "xmlns=\"urn:ietf:params:xml:ns:xmpp-streams\"/></stream:error>%s",
          kProtocolFaultConditions[fault == QEL_XMPPSTREAMFAULT_PolicyViolation ? 1 : 0],
          protocol->framed ? "<close xmlns=\"urn:ietf:params:xml:ns:xmpp-framing\"/>" : "</stream:stream>") != nullptr;
  if (written) {
    QEL_LOG(QEL_LOGLEVEL_Sent, SignalingCategory(), "%s", QelStringCStr(&text));
    QelStackConnectionSend(protocol->connection, QelStringCStr(&text), QelStringLength(&text));
  }
  QelStringDestruct(&text);
  QelXmppProtocolFactory* factory = protocol->factory;
  qel::MutexLock lock(&factory->handlerLock);
  if (factory->handler != nullptr) factory->handlerOps->fault(factory->handler, protocol, fault);
}

const QelXmppStreamReaderOps kProtocolReaderOps = {ProtocolOnEvent, ProtocolOnFault};

}  // namespace

QelXmppProtocolFactory* QelXmppProtocolFactoryConstruct(QelXmppProtocolFactory* factory,
                                                        const QelXmppProtocolHandlerOps* handlerOps, void* handler,
                                                        QelBool component, QelAllocator* allocator) {
  if (QelXmppIqIdsConstruct(&factory->ids, allocator) == nullptr) return nullptr;
  if (QelMutexConstruct(&factory->handlerLock) == nullptr) {
    QelXmppIqIdsDestruct(&factory->ids);
    return nullptr;
  }
  factory->base.ops = &kProtocolFactoryOps;
  factory->handlerOps = handlerOps;
  factory->handler = handler;
  factory->nextIncomingNumber = 0;
  factory->component = component;
  factory->allocator = allocator;
  return factory;
}

void QelXmppProtocolFactoryDestruct(QelXmppProtocolFactory* factory) {
  QelMutexDestruct(&factory->handlerLock);
  QelXmppIqIdsDestruct(&factory->ids);
}

void QelXmppProtocolFactoryDetachHandler(QelXmppProtocolFactory* factory) {
  qel::MutexLock lock(&factory->handlerLock);
  factory->handler = nullptr;
}

QelStackStream* QelXmppProtocolCreate(QelStackProtocol* base, QelStackConnection* connection, QelRemoteEntity* entity) {
  // An accepted connection has no entity yet: the client reads no streams
  // it did not open.
  if (entity == nullptr) return nullptr;
  QelXmppProtocolFactory* factory = FactoryOf(base);
  auto* protocol = static_cast<QelXmppProtocol*>(QelAllocatorAllocate(factory->allocator, sizeof(QelXmppProtocol)));
  if (protocol == nullptr) return nullptr;
  protocol->base.ops = &kProtocolStreamOps;
  protocol->connection = connection;
  protocol->factory = factory;
  protocol->framed = false;
  protocol->allocator = factory->allocator;
  if (QelXmppStreamReaderConstruct(&protocol->reader, &kProtocolReaderOps, protocol, factory->allocator) == nullptr) {
    QelAllocatorDeallocate(factory->allocator, protocol, sizeof *protocol);
    return nullptr;
  }
  return &protocol->base;
}

void QelXmppProtocolDestroy(QelStackStream* base) {
  QelXmppProtocol* protocol = ProtocolOf(base);
  QelXmppProtocolFactory* factory = protocol->factory;
  {
    qel::MutexLock lock(&factory->handlerLock);
    if (factory->handler != nullptr) factory->handlerOps->connectionLost(factory->handler, protocol);
  }
  QelXmppStreamReaderDestruct(&protocol->reader);
  QelAllocatorDeallocate(protocol->allocator, protocol, sizeof *protocol);
}

QelBool QelXmppProtocolStreamProcessData(QelStackStream* base, const void* bytes, QelSizeT length) {
  return QelXmppStreamReaderProcessData(&ProtocolOf(base)->reader, static_cast<const char*>(bytes), length);
}

QelBool QelXmppProtocolSend(QelStackStream*, QelTransportConnection* connection, QelTransport*, const char* text,
                            QelSizeT length) {
  return QelTransportConnectionSend(connection, text, length);
}

QelBool QelXmppProtocolStreamReset(QelXmppProtocol* protocol) {
  protocol->framed = false;
  return QelXmppStreamReaderReset(&protocol->reader);
}

QelBool QelXmppProtocolSendSecret(QelXmppProtocol* protocol, const QelString* text, QelSizeT secretAt,
                                  QelSizeT secretLength) {
  const QelSizeT length = QelStringLength(text);
  if (secretAt > length || secretLength > length - secretAt) return false;
  const char* bytes = QelStringCStr(text);
  QEL_LOG(QEL_LOGLEVEL_Sent, SignalingCategory(), "%.*s(%zu bytes left out)%.*s", static_cast<int>(secretAt), bytes,
          secretLength, static_cast<int>(length - secretAt - secretLength), bytes + secretAt + secretLength);
  return QelStackConnectionSend(protocol->connection, bytes, length);
}
