#include "Signaling/QelTransactionManager.h"

#include "Os/QelLog.h"
#include "Os/QelUnorderedDefine.h"
#include "Signaling/Private/QelSignalingLog.h"
#include "Signaling/QelRemoteEntity.h"

QEL_UNORDERED_DEFINE(QelUint, QelTransactionPtr)

namespace {

using qel::signaling::ObjectsCategory;
using Node = QEL_UNORDERED_NODE_(QelUint, QelTransactionPtr);
using Pair = QelPair_QelUint__QelTransactionPtr;

constexpr QelSizeT kBucketHint = 50;

QelUint HashOfNumber(const QelUint* number) { return *number; }

const char* KindName(bool request) { return request ? "request" : "response"; }

QelTransactionTable* TableOf(QelTransactionManager* manager, bool request) {
  return request ? &manager->requests : &manager->responses;
}

bool ConstructTable(QelTransactionTable* table, QelAllocator* allocator, QelAllocator* nodePool) {
  if (QelMutexConstruct(&table->lock) == nullptr) return false;
  if (QelSemaphoreConstruct(&table->semaphore, 1) == nullptr) {
    QelMutexDestruct(&table->lock);
    return false;
  }
  if (QelUnordered_QelUint__QelTransactionPtrConstruct(&table->map, HashOfNumber, kBucketHint, allocator, nodePool) ==
      nullptr) {
    QelSemaphoreDestruct(&table->semaphore);
    QelMutexDestruct(&table->lock);
    return false;
  }
  table->count = 0;
  table->shutDown = false;
  return true;
}

void DestructTable(QelTransactionTable* table) {
  QelUnordered_QelUint__QelTransactionPtrDestruct(&table->map);
  QelSemaphoreDestruct(&table->semaphore);
  QelMutexDestruct(&table->lock);
}

// The table became empty: it gives back its semaphore and the entity.
void TableEmptied(QelTransactionManager* manager, QelTransactionTable* table) {
  QelSemaphorePost(&table->semaphore);
  QelRemoteEntityRelease(manager->entity);
}

QelTransaction* CreateTransaction(QelTransactionManager* manager, QelUint number, bool request) {
  void* block = QelAllocatorAllocate(manager->transactionPool, sizeof(QelTransaction));
  if (block == nullptr) return nullptr;
  QelTransaction* transaction = QelTransactionConstruct(static_cast<QelTransaction*>(block), number, request, manager);
  if (transaction == nullptr) QelAllocatorDeallocate(manager->transactionPool, block, sizeof(QelTransaction));
  return transaction;
}

// Under the table's lock: the value under the number, inserting a new
// transaction when asked and absent.
QelTransaction* FindOrInsert(QelTransactionManager* manager, QelTransactionTable* table, QelUint number, bool request,
                             bool create) {
  Node* node = QelUnordered_QelUint__QelTransactionPtrFind(&table->map, &number);
  if (node != QelUnordered_QelUint__QelTransactionPtrEnd(&table->map)) return node->element.second;
  if (!create) return nullptr;
  QelTransaction* transaction = CreateTransaction(manager, number, request);
  if (transaction == nullptr) return nullptr;
  const Pair pair{number, transaction};
  if (!QelUnordered_QelUint__QelTransactionPtrInsert(&table->map, &pair).second) {
    QelTransactionRemoveReference(transaction);
    return nullptr;
  }
  if (table->count++ == 0) {
    QelSemaphoreWait(&table->semaphore);
    QelRemoteEntityAddReference(manager->entity);
  }
  QEL_LOG(QEL_LOGLEVEL_Debug, ObjectsCategory(), "Trans mgr added %s %u. (count = %u)", KindName(request), number,
          static_cast<QelUint>(table->map.size));
  return transaction;
}

template <class Change>
void WithStatistics(QelTransactionManager* manager, Change change) {
  QelMutexLock(&manager->statisticsLock);
  change(&manager->statistics);
  QelMutexUnlock(&manager->statisticsLock);
}

// First send, later sends and the second send counted apart.
void CountSend(QelUint sendCount, QelUint* sent, QelUint* resends, QelUint* resent) {
  if (sendCount == 1) {
    ++*sent;
    return;
  }
  ++*resends;
  if (sendCount == 2) ++*resent;
}

}  // namespace

QelTransactionManager* QelTransactionManagerConstruct(QelTransactionManager* manager,
                                                      const QelProtocolStackConfig* config,
                                                      QelTimerManager* timerManager, QelAllocator* allocator,
                                                      QelAllocator* transactionPool, QelAllocator* nodePool,
                                                      QelAllocator* timerPool, QelTransactionResendFunction resend,
                                                      QelRemoteEntity* entity) {
  if (!ConstructTable(&manager->requests, allocator, nodePool)) return nullptr;
  if (!ConstructTable(&manager->responses, allocator, nodePool)) {
    DestructTable(&manager->requests);
    return nullptr;
  }
  QelVector_QelAckedResponseConstructDefault(&manager->acknowledged, allocator);
  if (QelMutexConstruct(&manager->statisticsLock) == nullptr) {
    QelVector_QelAckedResponseDestruct(&manager->acknowledged);
    DestructTable(&manager->responses);
    DestructTable(&manager->requests);
    return nullptr;
  }
  QelTransactionStatisticsConstruct(&manager->statistics);
  manager->config = config;
  manager->timerManager = timerManager;
  manager->allocator = allocator;
  manager->transactionPool = transactionPool;
  manager->timerPool = timerPool;
  manager->resend = resend;
  manager->entity = entity;
  return manager;
}

void QelTransactionManagerDestruct(QelTransactionManager* manager) {
  QelMutexDestruct(&manager->statisticsLock);
  QelVector_QelAckedResponseDestruct(&manager->acknowledged);
  DestructTable(&manager->responses);
  DestructTable(&manager->requests);
}

QelTime QelTransactionManagerGetTime(const QelTransactionManager* manager) {
  return QelTimerManagerGetTime(manager->timerManager);
}

QelTransaction* QelTransactionManagerGetTransaction(QelTransactionManager* manager, QelUint number, QelBool request,
                                                    QelBool create) {
  if (!request) QelTransactionManagerRemoveExpiredResponses(manager);
  QelTransactionTable* table = TableOf(manager, request);
  QelMutexLock(&table->lock);
  QelTransaction* transaction = nullptr;
  if (!table->shutDown) {
    transaction = FindOrInsert(manager, table, number, request, create);
    if (transaction != nullptr) QelTransactionAddReference(transaction);
  }
  QelMutexUnlock(&table->lock);
  return transaction;
}

void QelTransactionManagerRemoveTransaction(QelTransactionManager* manager, QelTransaction* transaction) {
  QelTransactionTable* table = TableOf(manager, transaction->request);
  const QelUint number = transaction->number;
  QelMutexLock(&table->lock);
  const QelSizeT erased = QelUnordered_QelUint__QelTransactionPtrEraseKey(&table->map, &number);
  bool emptied = false;
  if (erased != 0) {
    emptied = --table->count == 0;
    QEL_LOG(QEL_LOGLEVEL_Debug, ObjectsCategory(), "Trans mgr removed %s %u. (count = %u)",
            KindName(transaction->request), number, static_cast<QelUint>(table->map.size));
  }
  QelMutexUnlock(&table->lock);
  if (erased != 0) QelTransactionRemoveReference(transaction);
  if (emptied) TableEmptied(manager, table);
}

void QelTransactionManagerClearResponse(QelTransactionManager* manager, QelTransaction* transaction, QelTime expiry) {
  QelTransactionTable* table = &manager->responses;
  const QelUint number = transaction->number;
  bool cleared = false;
  QelMutexLock(&table->lock);
  Node* node = QelUnordered_QelUint__QelTransactionPtrFind(&table->map, &number);
  if (node != QelUnordered_QelUint__QelTransactionPtrEnd(&table->map) && node->element.second == transaction) {
    const QelAckedResponse entry{number, expiry};
    if (QelVector_QelAckedResponseHeapPush(&manager->acknowledged, &entry)) {
      node->element.second = nullptr;
      cleared = true;
      QEL_LOG(QEL_LOGLEVEL_Debug, ObjectsCategory(), "Trans mgr cleared response %u. (count = %u, acked = %u)", number,
              static_cast<QelUint>(table->map.size),
              static_cast<QelUint>(QelVector_QelAckedResponseSize(&manager->acknowledged)));
    }
  }
  QelMutexUnlock(&table->lock);
  if (cleared) {
    QelTransactionRemoveReference(transaction);
  } else {
    // Without room to remember the number, the response leaves at once.
    QelTransactionManagerRemoveTransaction(manager, transaction);
  }
}

void QelTransactionManagerRemoveExpiredResponses(QelTransactionManager* manager) {
  QelTransactionTable* table = &manager->responses;
  const QelTime now = QelTransactionManagerGetTime(manager);
  for (;;) {
    bool emptied = false;
    QelMutexLock(&table->lock);
    const QelAckedResponse* top = QelVector_QelAckedResponseHeapTop(&manager->acknowledged);
    if (top == nullptr || top->expiry > now) {
      QelMutexUnlock(&table->lock);
      return;
    }
    const QelUint number = top->number;
    QelVector_QelAckedResponseHeapRemove(&manager->acknowledged, 0);
    // After a shutdown the numbers no longer count and stay until destruction.
    if (!table->shutDown && QelUnordered_QelUint__QelTransactionPtrEraseKey(&table->map, &number) != 0) {
      emptied = --table->count == 0;
      QEL_LOG(QEL_LOGLEVEL_Debug, ObjectsCategory(), "Trans mgr removed dead response %u. (count = %u, acked = %u)",
              number, static_cast<QelUint>(table->map.size),
              static_cast<QelUint>(QelVector_QelAckedResponseSize(&manager->acknowledged)));
    }
    QelMutexUnlock(&table->lock);
    if (emptied) TableEmptied(manager, table);
  }
}

void QelTransactionManagerShutdownTable(QelTransactionManager* manager, QelTransactionTable* table) {
  QelVector_QelVoidPtr live;
  QelVector_QelVoidPtrConstructDefault(&live, manager->allocator);
  bool emptied = false;
  QelMutexLock(&table->lock);
  table->shutDown = true;
  for (Node* node = QelUnordered_QelUint__QelTransactionPtrBegin(&table->map);
       node != QelUnordered_QelUint__QelTransactionPtrEnd(&table->map);
       node = QelList_QelPair_QelUint__QelTransactionPtrNext(node)) {
    QelTransaction* transaction = node->element.second;
    if (transaction == nullptr) {
      // A remembered number no longer counts; a later expiry finds the table
      // shut down and leaves it alone.
      emptied = --table->count == 0;
      continue;
    }
    QelVoidPtr entry = transaction;
    if (QelVector_QelVoidPtrPushBack(&live, &entry)) QelTransactionAddReference(transaction);
  }
  QelMutexUnlock(&table->lock);
  for (QelSizeT i = 0; i < QelVector_QelVoidPtrSize(&live); ++i) {
    auto* transaction = static_cast<QelTransaction*>(*QelVector_QelVoidPtrAt(&live, i));
    QelTransactionOnManagerShutdown(transaction);
    QelTransactionRemoveReference(transaction);
  }
  QelVector_QelVoidPtrDestruct(&live);
  if (emptied) TableEmptied(manager, table);
}

void QelTransactionManagerStop(QelTransactionManager* manager) {
  QelTransactionManagerShutdownTable(manager, &manager->requests);
  QelTransactionManagerShutdownTable(manager, &manager->responses);
  QelSemaphoreWait(&manager->requests.semaphore);
  QelSemaphoreWait(&manager->responses.semaphore);
  QelSemaphorePost(&manager->requests.semaphore);
  QelSemaphorePost(&manager->responses.semaphore);
}

void QelTransactionManagerConnectionSucceeded(QelTransactionManager* manager) {
  WithStatistics(manager, [](QelTransactionStatistics* s) { ++s->connections; });
}
void QelTransactionManagerConnectionFailed(QelTransactionManager* manager) {
  WithStatistics(manager, [](QelTransactionStatistics* s) { ++s->connectionFailures; });
}
void QelTransactionManagerRequestSent(QelTransactionManager* manager, QelUint sendCount) {
  WithStatistics(manager, [sendCount](QelTransactionStatistics* s) {
    CountSend(sendCount, &s->requestsSent, &s->requestResends, &s->requestsResent);
  });
}
void QelTransactionManagerRequestSendFailed(QelTransactionManager* manager) {
  WithStatistics(manager, [](QelTransactionStatistics* s) { ++s->requestSendFailures; });
}
void QelTransactionManagerRequestTimedOut(QelTransactionManager* manager) {
  WithStatistics(manager, [](QelTransactionStatistics* s) { ++s->requestsTimedOut; });
}
void QelTransactionManagerResponseReceived(QelTransactionManager* manager, QelBool sample, QelTime roundTripTime) {
  WithStatistics(manager, [sample, roundTripTime](QelTransactionStatistics* s) {
    QelTransactionStatisticsResponseReceived(s, sample, roundTripTime);
  });
}
void QelTransactionManagerRequestReceived(QelTransactionManager* manager) {
  WithStatistics(manager, [](QelTransactionStatistics* s) { ++s->requestsReceived; });
}
void QelTransactionManagerResponseSent(QelTransactionManager* manager, QelUint sendCount) {
  WithStatistics(manager, [sendCount](QelTransactionStatistics* s) {
    CountSend(sendCount, &s->responsesSent, &s->responseResends, &s->responsesResent);
  });
}
void QelTransactionManagerResponseSendFailed(QelTransactionManager* manager) {
  WithStatistics(manager, [](QelTransactionStatistics* s) { ++s->responseSendFailures; });
}
void QelTransactionManagerResponseAcknowledged(QelTransactionManager* manager) {
  WithStatistics(manager, [](QelTransactionStatistics* s) { ++s->responsesAcknowledged; });
}
void QelTransactionManagerResponseTimedOut(QelTransactionManager* manager) {
  WithStatistics(manager, [](QelTransactionStatistics* s) { ++s->responsesTimedOut; });
}
void QelTransactionManagerRequestIgnored(QelTransactionManager* manager) {
  WithStatistics(manager, [](QelTransactionStatistics* s) { ++s->requestsIgnored; });
}
void QelTransactionManagerRequestUnanswered(QelTransactionManager* manager) {
  WithStatistics(manager, [](QelTransactionStatistics* s) { ++s->requestsUnanswered; });
}

QelTime QelTransactionManagerGetRetransTimeout(QelTransactionManager* manager, QelBool firstSend) {
  QelTime timeout = 0;
  WithStatistics(manager, [&](QelTransactionStatistics* s) {
    timeout = QelTransactionStatisticsGetRetransTimeout(s, manager->config, firstSend);
  });
  return timeout;
}

void QelTransactionManagerGetStatistics(QelTransactionManager* manager, QelTransactionStatistics* statistics) {
  WithStatistics(manager, [statistics](QelTransactionStatistics* s) { *statistics = *s; });
}
