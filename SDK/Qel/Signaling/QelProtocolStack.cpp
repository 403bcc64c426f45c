#include "Signaling/QelProtocolStack.h"

#include "Net/QelTransportCalls.h"
#include "Os/QelLog.h"
#include "Os/QelPoolAllocator.h"
#include "Os/QelThread.h"
#include "Signaling/Private/QelProtocolStackPrivate.h"
#include "Signaling/Private/QelSignalingLog.h"
#include "Signaling/QelRemoteEntity.h"
#include "Signaling/QelTransaction.h"
#include "Signaling/QelTransactionManager.h"

#include <atomic>
#include <cstddef>

namespace {

using qel::signaling::ObjectsCategory;

constexpr QelSizeT kTransactionsPerPage = 42;
constexpr QelSizeT kNodesPerPage = 256;
constexpr QelSizeT kTimersPerPage = 146;
constexpr QelTime kCallbackPoll = 1000000;  // 1 ms

QelProtocolStack* StackOf(QelTransportReceiver* receiver) {
  return reinterpret_cast<QelProtocolStack*>(reinterpret_cast<char*>(receiver) - offsetof(QelProtocolStack, receiver));
}

std::atomic_ref<QelInt> InFlight(QelProtocolStack* stack) { return std::atomic_ref<QelInt>(stack->callbacksInFlight); }

// Counts a network callback for the length of its run.
class CallbackHold {
 public:
  explicit CallbackHold(QelTransportReceiver* receiver) : stack_(StackOf(receiver)) { InFlight(stack_).fetch_add(1); }
  ~CallbackHold() { InFlight(stack_).fetch_sub(1); }
  CallbackHold(const CallbackHold&) = delete;
  CallbackHold& operator=(const CallbackHold&) = delete;
  QelProtocolStack* stack() const { return stack_; }

 private:
  QelProtocolStack* stack_;
};

void* OnNewConnection(QelTransportReceiver* receiver, QelTransportSocketBase* socket,
                      QelTransportConnection* connection, QelTransport* transport) {
  CallbackHold hold(receiver);
  return QelProtocolStackOnNewConnection(hold.stack(), socket, connection, transport);
}
void OnConnectComplete(QelTransportReceiver* receiver, QelTransportConnection*, void* userData, QelUint8 success,
                       QelInt) {
  CallbackHold hold(receiver);
  QelProtocolStackOnConnectComplete(hold.stack(), static_cast<QelStackConnection*>(userData), success != 0);
}
void OnConnectionClosed(QelTransportReceiver* receiver, QelTransportConnection*, void* userData, QelInt) {
  CallbackHold hold(receiver);
  QelProtocolStackOnConnectionClosed(hold.stack(), static_cast<QelStackConnection*>(userData));
}
void OnData(QelTransportReceiver* receiver, QelTransportConnection*, void* userData, const void* data, QelSizeT length,
            QelUint8, const QelSocketPacketInfo*) {
  CallbackHold hold(receiver);
  QelProtocolStackOnData(hold.stack(), static_cast<QelStackConnection*>(userData), data, length);
}
void OnPacket(QelTransportReceiver* receiver, QelTransportSocketBase*, const void* data, QelSizeT length,
              QelTransport* transport, const QelTransportAddress* source, const QelSocketPacketInfo*) {
  CallbackHold hold(receiver);
  QelProtocolStackProcessPacket(hold.stack(), static_cast<const char*>(data), length, transport, source);
}

const QelTransportReceiverPlugIn kReceiverTable = {
    OnNewConnection, nullptr, nullptr, OnConnectComplete, OnConnectionClosed, OnData, OnPacket,
};

QelInt DeleteRemotesThread(QelThread*, void* argument) {
  auto* stack = static_cast<QelProtocolStack*>(argument);
  for (;;) {
    QelVoidPtr item = nullptr;
    const QelQueueStatus status = QelQueuePop(&stack->deletionQueue, &item);
    if (status == QEL_QUEUESTATUS_StoppedAndEmpty) return 0;
    if (item == nullptr) continue;
    auto* entity = static_cast<QelRemoteEntity*>(item);
    QelRemoteEntityStop_(entity);
    QelRemoteEntityDestruct(entity);
    QelAllocatorDeallocate(stack->allocator, entity, sizeof *entity);
  }
}

template <class Record>
void FreeRecords(QelProtocolStack* stack, QelVector_QelVoidPtr* records, void (*destroy)(Record*)) {
  for (QelSizeT i = 0; i < QelVector_QelVoidPtrSize(records); ++i) {
    auto* record = static_cast<Record*>(*QelVector_QelVoidPtrAt(records, i));
    if (destroy != nullptr) destroy(record);
    QelAllocatorDeallocate(stack->allocator, record, sizeof *record);
  }
  QelVector_QelVoidPtrDestruct(records);
}

void DestroyListener(QelProtocolStackListener* listener) {
  QelTransportDestroySocket(listener->registration->transport, listener->socket);
  QelStringDestruct(&listener->name);
}

void DestroyTunnel(QelProtocolStackTunnel* tunnel) { QelStringDestruct(&tunnel->name); }

bool ConstructPools(QelProtocolStack* stack, QelAllocator* allocator) {
  if (QelPoolAllocatorConstruct(&stack->transactionPool, allocator, allocator, sizeof(QelTransaction),
                                kTransactionsPerPage) == nullptr) {
    return false;
  }
  if (QelPoolAllocatorConstruct(&stack->nodePool, allocator, allocator,
                                sizeof(QEL_UNORDERED_NODE_(QelUint, QelTransactionPtr)), kNodesPerPage) == nullptr) {
    QelPoolAllocatorDestruct(&stack->transactionPool);
    return false;
  }
  if (QelPoolAllocatorConstruct(&stack->timerPool, allocator, allocator, sizeof(QelTimer), kTimersPerPage) == nullptr) {
    QelPoolAllocatorDestruct(&stack->nodePool);
    QelPoolAllocatorDestruct(&stack->transactionPool);
    return false;
  }
  return true;
}

void DestructPools(QelProtocolStack* stack) {
  QelPoolAllocatorDestruct(&stack->timerPool);
  QelPoolAllocatorDestruct(&stack->nodePool);
  QelPoolAllocatorDestruct(&stack->transactionPool);
}

// Every unbound connection is closed.
void CloseNewConnections(QelProtocolStack* stack) {
  for (;;) {
    QelMutexLock(&stack->lock);
    QelStackConnection* connection = qel::signaling::FirstNewConnection(stack);
    if (connection != nullptr) {
      connection->state = QEL_STACKCONNECTIONSTATE_Closed;
      qel::signaling::UnlinkNewConnection(connection);
    }
    QelMutexUnlock(&stack->lock);
    if (connection == nullptr) return;
    QelStackConnectionDestroy(connection);
  }
}

void StopRemotes(QelProtocolStack* stack) {
  QelVector_QelVoidPtr collected;
  QelVector_QelVoidPtrConstructDefault(&collected, stack->allocator);
  QelMutexLock(&stack->lock);
  QelVector_QelVoidPtrReserve(&collected, stack->remotes.size);
  for (auto* node = QelUnordered_QelString__QelVoidPtrBegin(&stack->remotes);
       node != QelUnordered_QelString__QelVoidPtrEnd(&stack->remotes);
       node = QelList_QelPair_QelString__QelVoidPtrNext(node)) {
    auto* entity = static_cast<QelRemoteEntity*>(node->element.second);
    QelVoidPtr entry = entity;
    if (!QelVector_QelVoidPtrPushBack(&collected, &entry)) continue;
    QelRemoteEntityAddReference_(entity);
    QelRemoteEntityMarkConnectionsClosing_(entity);
  }
  QelMutexUnlock(&stack->lock);
  for (QelSizeT i = 0; i < QelVector_QelVoidPtrSize(&collected); ++i) {
    auto* entity = static_cast<QelRemoteEntity*>(*QelVector_QelVoidPtrAt(&collected, i));
    QelRemoteEntityStop_(entity);
    QelProtocolStackReleaseRemote(stack, entity);
  }
  QelVector_QelVoidPtrDestruct(&collected);
}

}  // namespace

QelProtocolStack* QelProtocolStackConstruct(QelProtocolStack* stack, QelStackProtocol* protocol,
                                            QelTimerManager* timerManager, void* userData, QelAllocator* allocator) {
  if (QelMutexConstruct(&stack->lock) == nullptr) return nullptr;
  stack->state = QEL_PROTOCOLSTACKSTATE_Stopped;
  stack->callbacksInFlight = 0;
  stack->protocol = protocol;
  stack->timerManager = timerManager;
  stack->allocator = allocator;
  stack->requestCallback = nullptr;
  stack->userData = userData;
  stack->receiver.table = &kReceiverTable;
  stack->newConnections.prev = stack->newConnections.next = &stack->newConnections;
  QelVector_QelVoidPtrConstructDefault(&stack->transports, allocator);
  QelVector_QelVoidPtrConstructDefault(&stack->listeners, allocator);
  QelVector_QelVoidPtrConstructDefault(&stack->tunnels, allocator);
  bool built =
      QelUnordered_QelString__QelVoidPtrConstruct(&stack->remotes, QelStringHash, 0, allocator, allocator) != nullptr;
  if (built &&
      QelQueueConstruct(&stack->deletionQueue, QEL_PROTOCOLSTACK_DELETION_QUEUE_CAPACITY, allocator) == nullptr) {
    QelUnordered_QelString__QelVoidPtrDestruct(&stack->remotes);
    built = false;
  }
  if (built && !ConstructPools(stack, allocator)) {
    QelQueueDestruct(&stack->deletionQueue);
    QelUnordered_QelString__QelVoidPtrDestruct(&stack->remotes);
    built = false;
  }
  if (built && (QelThreadConstruct(&stack->deletionThread, "DeleteRemotes", QelThreadGetNormalPriority(), 0,
                                   DeleteRemotesThread, stack) == nullptr)) {
    DestructPools(stack);
    QelQueueDestruct(&stack->deletionQueue);
    QelUnordered_QelString__QelVoidPtrDestruct(&stack->remotes);
    built = false;
  }
  if (built && !QelThreadStart(&stack->deletionThread)) {
    QelThreadDestruct(&stack->deletionThread);
    DestructPools(stack);
    QelQueueDestruct(&stack->deletionQueue);
    QelUnordered_QelString__QelVoidPtrDestruct(&stack->remotes);
    built = false;
  }
  if (built) return stack;
  QelVector_QelVoidPtrDestruct(&stack->tunnels);
  QelVector_QelVoidPtrDestruct(&stack->listeners);
  QelVector_QelVoidPtrDestruct(&stack->transports);
  QelMutexDestruct(&stack->lock);
  return nullptr;
}

void QelProtocolStackDestruct(QelProtocolStack* stack) {
  QelProtocolStackStop(stack);
  while (InFlight(stack).load() != 0) QelThreadSleep(kCallbackPoll);
  QelQueueStop(&stack->deletionQueue);
  QelThreadJoin(&stack->deletionThread);
  if (stack->remotes.size != 0) {
    QEL_LOG(QEL_LOGLEVEL_Warning, ObjectsCategory(), "Remotes not deleted: %u",
            static_cast<QelUint>(stack->remotes.size));
  }
  FreeRecords<QelProtocolStackTunnel>(stack, &stack->tunnels, DestroyTunnel);
  FreeRecords<QelProtocolStackListener>(stack, &stack->listeners, DestroyListener);
  FreeRecords<QelProtocolStackTransport>(stack, &stack->transports, nullptr);
  DestructPools(stack);
  QelThreadDestruct(&stack->deletionThread);
  QelQueueDestruct(&stack->deletionQueue);
  QelUnordered_QelString__QelVoidPtrDestruct(&stack->remotes);
  QelMutexDestruct(&stack->lock);
}

void QelProtocolStackAddTransport(QelProtocolStack* stack, QelTransport* transport,
                                  const QelProtocolStackConfig* config) {
  QelMutexLock(&stack->lock);
  if (stack->state == QEL_PROTOCOLSTACKSTATE_Stopped) {
    auto* record = static_cast<QelProtocolStackTransport*>(
        QelAllocatorAllocate(stack->allocator, sizeof(QelProtocolStackTransport)));
    if (record != nullptr) {
      record->transport = transport;
      record->config = *config;
      QelVoidPtr entry = record;
      if (!QelVector_QelVoidPtrPushBack(&stack->transports, &entry)) {
        QelAllocatorDeallocate(stack->allocator, record, sizeof *record);
      }
    }
  }
  QelMutexUnlock(&stack->lock);
}

QelTransportSocketBase* QelProtocolStackAddListener(QelProtocolStack* stack, const char* name, QelTransport* transport,
                                                    const QelTransportAddress* local) {
  QelMutexLock(&stack->lock);
  QelProtocolStackTransport* registration = nullptr;
  for (QelSizeT i = 0; i < QelVector_QelVoidPtrSize(&stack->transports) && registration == nullptr; ++i) {
    auto* candidate = static_cast<QelProtocolStackTransport*>(*QelVector_QelVoidPtrAt(&stack->transports, i));
    if (candidate->transport == transport) registration = candidate;
  }
  QelTransportSocketBase* socket = nullptr;
  if (stack->state == QEL_PROTOCOLSTACKSTATE_Stopped && registration != nullptr) {
    QelInt status = 0;
    socket = QelTransportCreateSocket(transport, local, &status);
  }
  auto* listener = socket == nullptr ? nullptr
                                     : static_cast<QelProtocolStackListener*>(
                                           QelAllocatorAllocate(stack->allocator, sizeof(QelProtocolStackListener)));
  QelVoidPtr entry = listener;
  if (listener != nullptr) {
    listener->registration = registration;
    listener->socket = socket;
    if (QelStringConstructCStr(&listener->name, name, stack->allocator) == nullptr) {
      QelAllocatorDeallocate(stack->allocator, listener, sizeof *listener);
      listener = nullptr;
    } else if (!QelVector_QelVoidPtrPushBack(&stack->listeners, &entry)) {
      QelStringDestruct(&listener->name);
      QelAllocatorDeallocate(stack->allocator, listener, sizeof *listener);
      listener = nullptr;
    }
  }
  if (socket != nullptr && listener == nullptr) {
    QelTransportDestroySocket(transport, socket);
    socket = nullptr;
  }
  QelMutexUnlock(&stack->lock);
  return socket;
}

void QelProtocolStackAddTunnel(QelProtocolStack* stack, const char* name, const QelProtocolStackConfig* config,
                               QelStackTunnelFactory factory) {
  QelMutexLock(&stack->lock);
  auto* tunnel =
      static_cast<QelProtocolStackTunnel*>(QelAllocatorAllocate(stack->allocator, sizeof(QelProtocolStackTunnel)));
  if (tunnel != nullptr) {
    tunnel->config = *config;
    tunnel->factory = factory;
    QelVoidPtr entry = tunnel;
    if (QelStringConstructCStr(&tunnel->name, name, stack->allocator) == nullptr) {
      QelAllocatorDeallocate(stack->allocator, tunnel, sizeof *tunnel);
    } else if (!QelVector_QelVoidPtrPushBack(&stack->tunnels, &entry)) {
      QelStringDestruct(&tunnel->name);
      QelAllocatorDeallocate(stack->allocator, tunnel, sizeof *tunnel);
    }
  }
  QelMutexUnlock(&stack->lock);
}

QelBool QelProtocolStackStart(QelProtocolStack* stack) {
  QelMutexLock(&stack->lock);
  const bool stopped = stack->state == QEL_PROTOCOLSTACKSTATE_Stopped;
  if (stopped) {
    for (QelSizeT i = 0; i < QelVector_QelVoidPtrSize(&stack->listeners); ++i) {
      auto* listener = static_cast<QelProtocolStackListener*>(*QelVector_QelVoidPtrAt(&stack->listeners, i));
      // A listener that fails to start leaves the others running.
      QelTransportSocketStart(listener->socket, &stack->receiver, nullptr);
    }
    stack->state = QEL_PROTOCOLSTACKSTATE_Running;
  }
  QelMutexUnlock(&stack->lock);
  return stopped;
}

void QelProtocolStackStop(QelProtocolStack* stack) {
  QelMutexLock(&stack->lock);
  const bool running = stack->state == QEL_PROTOCOLSTACKSTATE_Running;
  QelMutexUnlock(&stack->lock);
  if (!running) return;
  for (QelSizeT i = 0; i < QelVector_QelVoidPtrSize(&stack->listeners); ++i) {
    auto* listener = static_cast<QelProtocolStackListener*>(*QelVector_QelVoidPtrAt(&stack->listeners, i));
    QelTransportSocketStop(listener->socket);
  }
  CloseNewConnections(stack);
  StopRemotes(stack);
  QelMutexLock(&stack->lock);
  stack->state = QEL_PROTOCOLSTACKSTATE_Stopped;
  QelMutexUnlock(&stack->lock);
}

void QelProtocolStackLogStatistics(QelProtocolStack* stack) {
  QelMutexLock(&stack->lock);
  for (auto* node = QelUnordered_QelString__QelVoidPtrBegin(&stack->remotes);
       node != QelUnordered_QelString__QelVoidPtrEnd(&stack->remotes);
       node = QelList_QelPair_QelString__QelVoidPtrNext(node)) {
    QelRemoteEntityLogStatistics(static_cast<QelRemoteEntity*>(node->element.second));
  }
  QelMutexUnlock(&stack->lock);
}

QelSizeT QelProtocolStackGetRemoteCount(QelProtocolStack* stack) {
  QelMutexLock(&stack->lock);
  const QelSizeT count = stack->remotes.size;
  QelMutexUnlock(&stack->lock);
  return count;
}
