// Finding, creating, binding and releasing the stack's remote entities.
#include "Net/QelTransportCalls.h"
#include "Os/QelLog.h"
#include "Signaling/Private/QelProtocolStackPrivate.h"
#include "Signaling/Private/QelSignalingLog.h"
#include "Signaling/QelProtocolStack.h"
#include "Signaling/QelRemoteEntity.h"

#include <cstring>

namespace qel::signaling {

void AppendNewConnection(QelProtocolStack* stack, QelStackConnection* connection) {
  QelListLink* head = &stack->newConnections;
  connection->node.prev = head->prev;
  connection->node.next = head;
  head->prev->next = &connection->node;
  head->prev = &connection->node;
}

void UnlinkNewConnection(QelStackConnection* connection) {
  connection->node.prev->next = connection->node.next;
  connection->node.next->prev = connection->node.prev;
  connection->node.prev = connection->node.next = &connection->node;
}

QelStackConnection* FirstNewConnection(QelProtocolStack* stack) {
  QelListLink* first = stack->newConnections.next;
  if (first == &stack->newConnections) return nullptr;
  return reinterpret_cast<QelStackConnection*>(reinterpret_cast<char*>(first) - offsetof(QelStackConnection, node));
}

QelRemoteEntity* LookUpRemote(QelProtocolStack* stack, const char* uri) {
  QelString key;
  if (QelStringConstructCStr(&key, uri, stack->allocator) == nullptr) return nullptr;
  auto* node = QelUnordered_QelString__QelVoidPtrFind(&stack->remotes, &key);
  QelStringDestruct(&key);
  if (node == QelUnordered_QelString__QelVoidPtrEnd(&stack->remotes)) return nullptr;
  return static_cast<QelRemoteEntity*>(node->element.second);
}

QelProtocolStackListener* ListenerOfSocket(QelProtocolStack* stack, QelTransportSocketBase* socket) {
  for (QelSizeT i = 0; i < QelVector_QelVoidPtrSize(&stack->listeners); ++i) {
    auto* listener = static_cast<QelProtocolStackListener*>(*QelVector_QelVoidPtrAt(&stack->listeners, i));
    if (listener->socket == socket) return listener;
  }
  return nullptr;
}

QelRemoteEntity* InsertRemote(QelProtocolStack* stack, const char* uri, const QelString* localName,
                              const QelProtocolStackConfig* config, QelTransport* transport,
                              QelTransportSocketBase* socket, const QelTransportAddress* address) {
  auto* entity = static_cast<QelRemoteEntity*>(QelAllocatorAllocate(stack->allocator, sizeof(QelRemoteEntity)));
  if (entity == nullptr) return nullptr;
  if (QelRemoteEntityConstruct(entity, uri, localName, config, transport, socket, address, stack) == nullptr) {
    QelAllocatorDeallocate(stack->allocator, entity, sizeof *entity);
    return nullptr;
  }
  QelPair_QelString__QelVoidPtr pair;
  pair.second = entity;
  bool inserted = false;
  if (QelStringConstructCStr(&pair.first, uri, stack->allocator) != nullptr) {
    inserted = QelUnordered_QelString__QelVoidPtrInsert(&stack->remotes, &pair).second;
    QelStringDestruct(&pair.first);
  }
  if (inserted) return entity;
  QelRemoteEntityDestruct(entity);
  QelAllocatorDeallocate(stack->allocator, entity, sizeof *entity);
  return nullptr;
}

}  // namespace qel::signaling

namespace {

using qel::signaling::SignalingCategory;

bool SocketAccepts(QelTransportSocketBase* socket, const QelTransportAddress* address) {
  const auto accepts = socket->table->IsAddressCompatible;
  return accepts == nullptr || accepts(socket, address);
}

// Under the stack's lock.
QelRemoteEntity* CreateRemote(QelProtocolStack* stack, const char* uri, QelTransport* transport,
                              const QelTransportAddress* address) {
  QelTransportAddress parsed;
  if (address == nullptr) {
    if (QelTransportAddressConstructFromString(&parsed, transport, uri, std::strlen(uri)) == nullptr) {
      QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Could not create address: %s", uri);
      return nullptr;
    }
  }
  const QelTransportAddress* remote = address != nullptr ? address : &parsed;
  QelProtocolStackListener* chosen = nullptr;
  for (QelSizeT i = 0; i < QelVector_QelVoidPtrSize(&stack->listeners) && chosen == nullptr; ++i) {
    auto* listener = static_cast<QelProtocolStackListener*>(*QelVector_QelVoidPtrAt(&stack->listeners, i));
    if (listener->registration->transport == remote->plugIn && SocketAccepts(listener->socket, remote)) {
      chosen = listener;
    }
  }
  QelRemoteEntity* entity = nullptr;
  if (chosen == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(),
            "Could not initiate connection. Transport %s (%s) not registered with signaling stack.",
            QelTransportGetPlugInName(remote->plugIn), QelTransportGetAddressType(remote->plugIn));
  } else {
    entity = qel::signaling::InsertRemote(stack, uri, &chosen->name, &chosen->registration->config,
                                          chosen->registration->transport, chosen->socket, remote);
  }
  if (address == nullptr) QelTransportAddressDestruct(&parsed);
  return entity;
}

// Under the stack's lock.
QelRemoteEntity* CreateRemoteByTunnel(QelProtocolStack* stack, const char* uri, void* tunnelData) {
  if (QelVector_QelVoidPtrIsEmpty(&stack->tunnels)) {
    QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Could not initiate connection. Tunnel mode not configured.");
    return nullptr;
  }
  auto* registration = static_cast<QelProtocolStackTunnel*>(*QelVector_QelVoidPtrAt(&stack->tunnels, 0));
  QelRemoteEntity* entity =
      qel::signaling::InsertRemote(stack, uri, &registration->name, &registration->config, nullptr, nullptr, nullptr);
  if (entity == nullptr) return nullptr;
  QelStackTunnel* tunnel =
      registration->factory != nullptr ? registration->factory(entity, tunnelData, stack->allocator) : nullptr;
  if (tunnel == nullptr) {
    QelUnordered_QelString__QelVoidPtrEraseKey(&stack->remotes, &entity->remoteUri);
    QelRemoteEntityDestruct(entity);
    QelAllocatorDeallocate(stack->allocator, entity, sizeof *entity);
    return nullptr;
  }
  QelRemoteEntitySetTunnel(entity, tunnel);
  return entity;
}

}  // namespace

QelRemoteEntity* QelProtocolStackFindOrCreateRemote(QelProtocolStack* stack, const char* uri, QelBool create,
                                                    QelTransport* transport, const QelTransportAddress* source,
                                                    void* tunnelData) {
  QelMutexLock(&stack->lock);
  QelRemoteEntity* entity = qel::signaling::LookUpRemote(stack, uri);
  const bool found = entity != nullptr;
  if (found) {
    QelRemoteEntityAddReference_(entity);
  } else if (create) {
    entity = transport != nullptr ? CreateRemote(stack, uri, transport, source)
                                  : CreateRemoteByTunnel(stack, uri, tunnelData);
  }
  QelMutexUnlock(&stack->lock);
  if (found && transport != nullptr && source != nullptr) QelRemoteEntitySetAddress(entity, source);
  return entity;
}

QelRemoteEntity* QelProtocolStackGetRemoteByAddress(QelProtocolStack* stack, const char* uri, QelTransport* transport,
                                                    const QelTransportAddress* remote) {
  return QelProtocolStackFindOrCreateRemote(stack, uri, true, transport, remote, nullptr);
}

QelRemoteEntity* QelProtocolStackGetRemoteByTunnel(QelProtocolStack* stack, const char* uri, void* tunnelData) {
  QelMutexLock(&stack->lock);
  QelRemoteEntity* entity = qel::signaling::LookUpRemote(stack, uri);
  if (entity != nullptr) {
    QelRemoteEntityAddReference_(entity);
  } else {
    entity = CreateRemoteByTunnel(stack, uri, tunnelData);
  }
  QelMutexUnlock(&stack->lock);
  return entity;
}

QelRemoteEntity* QelProtocolStackFindRemote(QelProtocolStack* stack, const char* uri) {
  return QelProtocolStackFindOrCreateRemote(stack, uri, false, nullptr, nullptr, nullptr);
}

QelRemoteEntity* QelProtocolStackGetRemote(QelProtocolStack* stack, const char* uri, QelStackConnection* connection) {
  QelStackConnection* previous = nullptr;
  QelRemoteEntity* entity = nullptr;
  QelMutexLock(&stack->lock);
  switch (connection->state) {
    case QEL_STACKCONNECTIONSTATE_Bound:
      entity = connection->entity;
      QelRemoteEntityAddReference_(entity);
      break;
    case QEL_STACKCONNECTIONSTATE_Unbound: {
      entity = qel::signaling::LookUpRemote(stack, uri);
      if (entity != nullptr) {
        QelRemoteEntityAddReference_(entity);
      } else if (QelProtocolStackListener* listener = qel::signaling::ListenerOfSocket(stack, connection->socket)) {
        entity = qel::signaling::InsertRemote(stack, uri, &listener->name, &listener->registration->config,
                                              listener->registration->transport, listener->socket, nullptr);
      }
      if (entity == nullptr) break;
      qel::signaling::UnlinkNewConnection(connection);
      connection->state = QEL_STACKCONNECTIONSTATE_Bound;
      connection->entity = entity;
      previous = QelRemoteEntitySetAcceptedConnection(entity, connection);
      QelTransactionManagerConnectionSucceeded(&entity->transactions);
      break;
    }
    default: break;
  }
  QelMutexUnlock(&stack->lock);
  if (previous != nullptr) QelStackConnectionDestroy(previous);
  return entity;
}

void QelProtocolStackReleaseRemote(QelProtocolStack* stack, QelRemoteEntity* entity) {
  QelMutexLock(&stack->lock);
  bool queue = false;
  if (QelRemoteEntityRemoveReference_(entity) &&
      qel::signaling::LookUpRemote(stack, QelStringCStr(&entity->remoteUri)) == entity) {
    QelUnordered_QelString__QelVoidPtrEraseKey(&stack->remotes, &entity->remoteUri);
    QelRemoteEntityMarkConnectionsClosing_(entity);
    queue = true;
  }
  QelMutexUnlock(&stack->lock);
  if (queue) QelQueuePush(&stack->deletionQueue, entity);
}
