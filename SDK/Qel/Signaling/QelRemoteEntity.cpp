#include "Signaling/QelRemoteEntity.h"

#include "Net/QelTransportCalls.h"
#include "Os/QelLog.h"
#include "Signaling/Private/QelRemoteEntityLists.h"
#include "Signaling/Private/QelSignalingLog.h"
#include "Signaling/QelProtocolStack.h"

#include <cstdio>
#include <string_view>

namespace {

using qel::signaling::ObjectsCategory;
using qel::signaling::SignalingCategory;

constexpr QelTime kRemoteEntityMillisecond = 1000000;
constexpr QelSizeT kStatisticsTextSize = 700;

QelVector_QelVoidPtr* Lists(QelRemoteEntity* entity, QelSizeT index) {
  QelVector_QelVoidPtr* lists[] = {&entity->waiting,      &entity->inPacket,      &entity->sent,        &entity->failed,
                                   &entity->tunnelPacket, &entity->tunnelRefused, &entity->threadStates};
  return lists[index];
}
constexpr QelSizeT kListCount = 7;

void DestroyThreadStates(QelRemoteEntity* entity) {
  QelAllocator* allocator = entity->stack->allocator;
  for (QelSizeT i = 0; i < QelVector_QelVoidPtrSize(&entity->threadStates); ++i) {
    auto* state = static_cast<QelRemoteEntityThreadState*>(*QelVector_QelVoidPtrAt(&entity->threadStates, i));
    qel::signaling::ReleaseAll(&state->deferred);
    QelVector_QelVoidPtrDestruct(&state->deferred);
    QelAllocatorDeallocate(allocator, state, sizeof *state);
  }
}

void DestructStrings(QelRemoteEntity* entity) {
  QelStringDestruct(&entity->acknowledgement);
  QelStringDestruct(&entity->trailer);
  QelStringDestruct(&entity->packet);
  QelStringDestruct(&entity->localUri);
  QelStringDestruct(&entity->remoteUri);
}

bool ConstructStrings(QelRemoteEntity* entity, const char* remoteUri, const QelString* localName,
                      QelAllocator* allocator) {
  QelStringConstructDefault(&entity->localUri, allocator);
  QelStringConstructDefault(&entity->packet, allocator);
  QelStringConstructDefault(&entity->trailer, allocator);
  QelStringConstructDefault(&entity->acknowledgement, allocator);
  if (QelStringConstructCStr(&entity->remoteUri, remoteUri, allocator) != nullptr &&
      QelStringAssign(&entity->localUri, localName) != nullptr) {
    return true;
  }
  QelStringConstructDefault(&entity->remoteUri, allocator);
  DestructStrings(entity);
  return false;
}

// Replaces the first occurrence of `from` in the packet's header.
bool ReplaceInHeader(QelRemoteEntity* entity, std::string_view from, std::string_view to) {
  const std::string_view header(QelStringCStr(&entity->packet), entity->headerLength);
  const QelSizeT at = header.find(from);
  if (at == std::string_view::npos) return false;
  if (QelStringReplaceCStrLen(&entity->packet, at, from.size(), to.data(), to.size()) == nullptr) return false;
  entity->headerLength = static_cast<QelUint>(entity->headerLength - from.size() + to.size());
  return true;
}

}  // namespace

QelRemoteEntity* QelRemoteEntityConstruct(QelRemoteEntity* entity, const char* remoteUri, const QelString* localName,
                                          const QelProtocolStackConfig* config, QelTransport* transport,
                                          QelTransportSocketBase* socket, const QelTransportAddress* address,
                                          QelProtocolStack* stack) {
  QEL_LOG(QEL_LOGLEVEL_Debug, ObjectsCategory(), "Constructing remote = %p", static_cast<void*>(entity));
  QelAllocator* allocator = stack->allocator;
  entity->stack = stack;
  if (QelMutexConstruct(&entity->lock) == nullptr) return nullptr;
  if (!ConstructStrings(entity, remoteUri, localName, allocator)) {
    QelMutexDestruct(&entity->lock);
    return nullptr;
  }
  for (QelSizeT i = 0; i < kListCount; ++i) QelVector_QelVoidPtrConstructDefault(Lists(entity, i), allocator);
  QelStackProtocol* protocol = stack->protocol;
  bool built =
      protocol->ops->buildEnvelope(protocol, &entity->localUri, &entity->remoteUri, &entity->packet, &entity->trailer);
  entity->headerLength = static_cast<QelUint>(entity->packet.length);
  entity->config = config;
  built = built && QelTransactionManagerConstruct(&entity->transactions, config, stack->timerManager, allocator,
                                                  &stack->transactionPool, &stack->nodePool, &stack->timerPool,
                                                  QelRemoteEntityResendTransaction, entity) != nullptr;
  if (built && address != nullptr) {
    built = QelTransportAddressConstructCopy(&entity->address, address) != nullptr;
    if (!built) QelTransactionManagerDestruct(&entity->transactions);
  }
  if (!built) {
    for (QelSizeT i = 0; i < kListCount; ++i) QelVector_QelVoidPtrDestruct(Lists(entity, i));
    DestructStrings(entity);
    QelMutexDestruct(&entity->lock);
    return nullptr;
  }
  entity->hasAddress = address != nullptr;
  entity->referenceCount = 1;
  entity->flushOnConnect = false;
  entity->draining = false;
  entity->drainingThread = 0;
  entity->stopped = false;
  entity->coalescingTimer = nullptr;
  entity->nextRequestNumber = 1;
  entity->transport = transport;
  entity->socket = socket;
  entity->outbound = nullptr;
  entity->accepted = nullptr;
  entity->tunnel = nullptr;
  entity->localName = localName;
  return entity;
}

void QelRemoteEntityDestruct(QelRemoteEntity* entity) {
  QEL_LOG(QEL_LOGLEVEL_Debug, ObjectsCategory(), "Destructing remote = %p", static_cast<void*>(entity));
  QelRemoteEntityLogStatistics(entity);
  if (entity->tunnel != nullptr) entity->tunnel->ops->destroy(entity->tunnel);
  if (entity->hasAddress) QelTransportAddressDestruct(&entity->address);
  QelTransactionManagerDestruct(&entity->transactions);
  DestroyThreadStates(entity);
  for (QelSizeT i = 0; i < kListCount; ++i) {
    if (i + 1 < kListCount) qel::signaling::ReleaseAll(Lists(entity, i));
    QelVector_QelVoidPtrDestruct(Lists(entity, i));
  }
  DestructStrings(entity);
  QelMutexDestruct(&entity->lock);
}

void QelRemoteEntityAddReference_(QelRemoteEntity* entity) {
  ++entity->referenceCount;
  QEL_LOG(QEL_LOGLEVEL_Debug, ObjectsCategory(), "Remote <%s>: refs = %d. (+)", QelStringCStr(&entity->remoteUri),
          entity->referenceCount);
}

QelBool QelRemoteEntityRemoveReference_(QelRemoteEntity* entity) {
  --entity->referenceCount;
  QEL_LOG(QEL_LOGLEVEL_Debug, ObjectsCategory(), "Remote <%s>: refs = %d. (-)", QelStringCStr(&entity->remoteUri),
          entity->referenceCount);
  return entity->referenceCount == 0;
}

void QelRemoteEntityAddReference(QelRemoteEntity* entity) {
  QelMutexLock(&entity->stack->lock);
  QelRemoteEntityAddReference_(entity);
  QelMutexUnlock(&entity->stack->lock);
}

void QelRemoteEntityRelease(QelRemoteEntity* entity) { QelProtocolStackReleaseRemote(entity->stack, entity); }

void QelRemoteEntitySetAddress(QelRemoteEntity* entity, const QelTransportAddress* address) {
  QelMutexLock(&entity->lock);
  if (!entity->hasAddress) entity->hasAddress = QelTransportAddressConstructCopy(&entity->address, address) != nullptr;
  QelMutexUnlock(&entity->lock);
}

void QelRemoteEntitySetTunnel(QelRemoteEntity* entity, QelStackTunnel* tunnel) {
  QelMutexLock(&entity->lock);
  entity->tunnel = tunnel;
  QelMutexUnlock(&entity->lock);
}

QelStackConnection* QelRemoteEntitySetAcceptedConnection(QelRemoteEntity* entity, QelStackConnection* connection) {
  QelMutexLock(&entity->lock);
  QelStackConnection* previous = entity->accepted;
  entity->accepted = connection;
  QelMutexUnlock(&entity->lock);
  return previous;
}

QelBool QelRemoteEntityDetachConnection(QelRemoteEntity* entity, QelStackConnection* connection) {
  qel::MutexLock lock(&entity->lock);
  QelBool detached = false;
  if (entity->outbound == connection) {
    entity->outbound = nullptr;
    detached = true;
  }
  if (entity->accepted == connection) {
    entity->accepted = nullptr;
    detached = true;
  }
  return detached;
}

void QelRemoteEntityMarkConnectionsClosing_(QelRemoteEntity* entity) {
  QelMutexLock(&entity->lock);
  if (entity->outbound != nullptr) entity->outbound->state = QEL_STACKCONNECTIONSTATE_Closing;
  if (entity->accepted != nullptr) entity->accepted->state = QEL_STACKCONNECTIONSTATE_Closing;
  QelMutexUnlock(&entity->lock);
}

const char* QelRemoteEntityGetRemoteUri(const QelRemoteEntity* entity) { return QelStringCStr(&entity->remoteUri); }

void QelRemoteEntityUpdateSourceUri(QelRemoteEntity* entity, const QelString* uri) {
  QelMutexLock(&entity->lock);
  if (!QelStringEqual(&entity->localUri, uri)) {
    const std::string_view from(QelStringCStr(&entity->localUri), entity->localUri.length);
    const std::string_view to(QelStringCStr(uri), uri->length);
    // Without the URI in the header only the entity's own record changes.
    ReplaceInHeader(entity, from, to);
    if (QelStringAssign(&entity->localUri, uri) != nullptr) {
      QEL_LOG(QEL_LOGLEVEL_Debug, SignalingCategory(), "%s thinks my uri is %s", QelStringCStr(&entity->remoteUri),
              QelStringCStr(uri));
    }
  }
  QelMutexUnlock(&entity->lock);
}

void QelRemoteEntityAppendSourceUri(QelRemoteEntity* entity, const char* suffix) {
  QelMutexLock(&entity->lock);
  const std::string_view local(QelStringCStr(&entity->localUri), entity->localUri.length);
  const std::string_view header(QelStringCStr(&entity->packet), entity->headerLength);
  const QelSizeT at = header.find(local);
  const std::string_view tail(suffix);
  if (at != std::string_view::npos &&
      QelStringInsertCStrLen(&entity->packet, at + local.size(), tail.data(), tail.size()) != nullptr) {
    entity->headerLength += static_cast<QelUint>(tail.size());
  }
  QelStringAppendCStrLen(&entity->localUri, tail.data(), tail.size());
  QelMutexUnlock(&entity->lock);
}

QelBool QelRemoteEntityIsSecure(QelRemoteEntity* entity) {
  QelMutexLock(&entity->lock);
  QelUint8 secure = 0;
  QelStackConnection* connection = entity->tunnel == nullptr ? qel::signaling::CurrentConnection(entity) : nullptr;
  const bool answered = connection != nullptr && connection->connection != nullptr &&
                        QelTransportConnectionGetSecure(connection->connection, &secure);
  QelMutexUnlock(&entity->lock);
  return answered && secure != 0;
}

void QelRemoteEntityOnTunnelSendComplete(QelRemoteEntity* entity, QelBool delivered,
                                         QelVector_QelVoidPtr* transactions) {
  for (QelSizeT i = 0; i < QelVector_QelVoidPtrSize(transactions); ++i) {
    auto* transaction = static_cast<QelTransaction*>(*QelVector_QelVoidPtrAt(transactions, i));
    QelTransactionSendAcked(transaction, delivered);
    QelTransactionRemoveReference(transaction);
  }
  QelVector_QelVoidPtrDestruct(transactions);
  QelAllocatorDeallocate(entity->stack->allocator, transactions, sizeof *transactions);
}

void QelRemoteEntityStop_(QelRemoteEntity* entity) {
  QEL_LOG(QEL_LOGLEVEL_Debug, ObjectsCategory(), "Stopping remote = %p", static_cast<void*>(entity));
  QelAllocator* allocator = entity->stack->allocator;
  QelVector_QelVoidPtr inPacket;
  QelVector_QelVoidPtr waiting;
  QelVector_QelVoidPtrConstructDefault(&inPacket, allocator);
  QelVector_QelVoidPtrConstructDefault(&waiting, allocator);
  QelMutexLock(&entity->lock);
  QelTimer* timer = entity->coalescingTimer;
  entity->coalescingTimer = nullptr;
  if (timer != nullptr) qel::signaling::SendPacket(entity);
  QelStackConnection* outbound = entity->outbound;
  QelStackConnection* accepted = entity->accepted;
  entity->outbound = entity->accepted = nullptr;
  entity->stopped = true;
  QelVector_QelVoidPtrSwap(&inPacket, &entity->inPacket);
  QelVector_QelVoidPtrSwap(&waiting, &entity->waiting);
  QelMutexUnlock(&entity->lock);
  if (timer != nullptr) {
    QelRemoteEntityProcessCompletions(entity);
    qel::signaling::FreeTimer(entity->stack, timer);
  }
  if (outbound != nullptr) QelStackConnectionDestroy(outbound);
  if (accepted != nullptr) QelStackConnectionDestroy(accepted);
  qel::signaling::ReleaseAll(&inPacket);
  qel::signaling::ReleaseAll(&waiting);
  QelVector_QelVoidPtrDestruct(&inPacket);
  QelVector_QelVoidPtrDestruct(&waiting);
  QelTransactionManagerStop(&entity->transactions);
}

void QelRemoteEntityLogStatistics(QelRemoteEntity* entity) {
  if (!QelLogIsEnabled(QEL_LOGLEVEL_Info, qel::signaling::StatsCategory())) return;
  QelTransactionStatistics s;
  QelTransactionManagerGetStatistics(&entity->transactions, &s);
  char text[kStatisticsTextSize];
  snprintf(text, sizeof text,
           "\nEntity: %s\nConnections/Failures        %10u %10u\nRequests Sent               %10u\n    Resent/Total "
           "Resends    %10u %10u\n    Send Failures           %10u\n    Got Response/Timed Out  %10u %10u\n    "
           "Response Time Avg/Dev   %10d %10d ms\nRequests Received           %10u\n    Ignored/No App Response %10u "
           "%10u\nResponses Sent              %10u\n    Resent/Total Resends    %10u %10u\n    Send Failures           "
           "%10u\n    Acked/Timed Out         %10u %10u\n",
           QelStringCStr(&entity->remoteUri), s.connections, s.connectionFailures, s.requestsSent, s.requestsResent,
           s.requestResends, s.requestSendFailures, s.responsesReceived, s.requestsTimedOut,
           static_cast<int>(s.roundTripAverage / kRemoteEntityMillisecond),
           static_cast<int>(s.roundTripDeviation / kRemoteEntityMillisecond), s.requestsReceived, s.requestsIgnored,
           s.requestsUnanswered, s.responsesSent, s.responsesResent, s.responseResends, s.responseSendFailures,
           s.responsesAcknowledged, s.responsesTimedOut);
  QEL_LOG(QEL_LOGLEVEL_Info, qel::signaling::StatsCategory(), "%s", text);
}
