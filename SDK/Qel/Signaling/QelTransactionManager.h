// The request and response transactions of one peer, keyed by number, the
// numbers of acknowledged responses kept to ignore late duplicates, the
// peer's statistics, and the tie between the peer's lifetime and its
// transactions: while either table holds anything the manager holds a
// reference on the entity, and stopping waits for both tables to empty.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelElementTraits.h"
#include "Os/QelMutex.h"
#include "Os/QelPair.h"
#include "Os/QelSemaphoreInline.h"
#include "Os/QelTime.h"
#include "Os/QelTimer.h"
#include "Os/QelUnordered.h"
#include "Os/QelVector.h"
#include "Signaling/QelProtocolStackConfig.h"
#include "Signaling/QelTransaction.h"
#include "Signaling/QelTransactionStatistics.h"
#include "Types/QelTypes.h"

struct QelRemoteEntity;

typedef QelTransaction* QelTransactionPtr;
QEL_PLAIN_ELEMENT(QelTransactionPtr)
QEL_PAIR_DECLARE(QelUint, QelTransactionPtr)
QEL_LIST_DECLARE(QelPair_QelUint__QelTransactionPtr)
QEL_UNORDERED_DECLARE(QelUint, QelTransactionPtr)

struct QelAckedResponse {
  QelUint number;
  QelTime expiry;
};
QEL_PLAIN_ELEMENT(QelAckedResponse)
QEL_VECTOR_DECLARE_PLAIN(QelAckedResponse)

// A min-heap on expiry over the vector; a new entry stays below a parent of
// equal expiry.
QelBool QelVector_QelAckedResponseHeapPush(QelVector_QelAckedResponse* heap, const QelAckedResponse* entry);
void QelVector_QelAckedResponseHeapRemove(QelVector_QelAckedResponse* heap, QelSizeT index);
const QelAckedResponse* QelVector_QelAckedResponseHeapTop(const QelVector_QelAckedResponse* heap);
QelBool QelVector_QelAckedResponseIsHeap(const QelVector_QelAckedResponse* heap, QelSizeT index);

struct QelTransactionTable {
  QelMutex lock;
  QelSemaphore semaphore;                       // held while the table is not empty
  QelUnordered_QelUint__QelTransactionPtr map;  // null value: an acknowledged response's number
  QelInt count;
  QelBool shutDown;
};

typedef void (*QelTransactionResendFunction)(QelTransaction* transaction, QelRemoteEntity* entity);

struct QelTransactionManager {
  QelTransactionTable requests;
  QelTransactionTable responses;
  QelVector_QelAckedResponse acknowledged;
  QelMutex statisticsLock;
  QelTransactionStatistics statistics;
  const QelProtocolStackConfig* config;
  QelTimerManager* timerManager;
  QelAllocator* allocator;
  QelAllocator* transactionPool;
  QelAllocator* timerPool;
  QelTransactionResendFunction resend;
  QelRemoteEntity* entity;
};

QelTransactionManager* QelTransactionManagerConstruct(QelTransactionManager* manager,
                                                      const QelProtocolStackConfig* config,
                                                      QelTimerManager* timerManager, QelAllocator* allocator,
                                                      QelAllocator* transactionPool, QelAllocator* nodePool,
                                                      QelAllocator* timerPool, QelTransactionResendFunction resend,
                                                      QelRemoteEntity* entity);
void QelTransactionManagerDestruct(QelTransactionManager* manager);
// The transaction of the number with one reference for the caller, created
// when asked and absent; null when the table is shut down, for a remembered
// acknowledged response, or when nothing is found.
QelTransaction* QelTransactionManagerGetTransaction(QelTransactionManager* manager, QelUint number, QelBool request,
                                                    QelBool create);
void QelTransactionManagerRemoveTransaction(QelTransactionManager* manager, QelTransaction* transaction);
void QelTransactionManagerClearResponse(QelTransactionManager* manager, QelTransaction* transaction, QelTime expiry);
void QelTransactionManagerRemoveExpiredResponses(QelTransactionManager* manager);
// Refuses new transactions in the table and ends every live one; forgets
// remembered numbers. Stop does it for both tables.
void QelTransactionManagerShutdownTable(QelTransactionManager* manager, QelTransactionTable* table);
// Ends every live transaction and returns when both tables are empty. Never
// from inside a response callback of this manager.
void QelTransactionManagerStop(QelTransactionManager* manager);
QelTime QelTransactionManagerGetTime(const QelTransactionManager* manager);

// Statistics, each under the statistics lock.
void QelTransactionManagerConnectionSucceeded(QelTransactionManager* manager);
void QelTransactionManagerConnectionFailed(QelTransactionManager* manager);
void QelTransactionManagerRequestSent(QelTransactionManager* manager, QelUint sendCount);
void QelTransactionManagerRequestSendFailed(QelTransactionManager* manager);
void QelTransactionManagerRequestTimedOut(QelTransactionManager* manager);
void QelTransactionManagerResponseReceived(QelTransactionManager* manager, QelBool sample, QelTime roundTripTime);
void QelTransactionManagerRequestReceived(QelTransactionManager* manager);
void QelTransactionManagerResponseSent(QelTransactionManager* manager, QelUint sendCount);
void QelTransactionManagerResponseSendFailed(QelTransactionManager* manager);
void QelTransactionManagerResponseAcknowledged(QelTransactionManager* manager);
void QelTransactionManagerResponseTimedOut(QelTransactionManager* manager);
void QelTransactionManagerRequestIgnored(QelTransactionManager* manager);
void QelTransactionManagerRequestUnanswered(QelTransactionManager* manager);
QelTime QelTransactionManagerGetRetransTimeout(QelTransactionManager* manager, QelBool firstSend);
void QelTransactionManagerGetStatistics(QelTransactionManager* manager, QelTransactionStatistics* statistics);
