// One numbered exchange with a peer: a request this endpoint sends and whose
// response it awaits, or the response it owes to a request it received. The
// remote entity reports each step of the message's journey; the transaction
// decides when to retransmit, give up, call back, resend a stored response
// and leave its manager's table. Every time comes from the manager's timer
// manager clock, so long time-outs can be driven step by step.
#pragma once

#include "Os/QelMutex.h"
#include "Os/QelString.h"
#include "Os/QelTime.h"
#include "Os/QelTimer.h"
#include "Types/QelTypes.h"

struct QelTransaction;
struct QelTransactionManager;

// Called once: with the response, or with null when the request failed.
typedef void (*QelTransactionResponseCallback)(QelTransaction* transaction, void* response, void* userData);

enum QelTransactionState : QelInt {
  QEL_TRANSACTIONSTATE_RequestCreated = 0,
  QEL_TRANSACTIONSTATE_RequestDeferred = 1,
  QEL_TRANSACTIONSTATE_RequestWaitingForConnection = 2,
  QEL_TRANSACTIONSTATE_RequestInPacket = 3,
  QEL_TRANSACTIONSTATE_RequestSent = 4,
  QEL_TRANSACTIONSTATE_RequestToResend = 5,
  QEL_TRANSACTIONSTATE_ResponseCreated = 6,
  QEL_TRANSACTIONSTATE_ResponseAwaited = 7,
  QEL_TRANSACTIONSTATE_ResponseWaitingForConnection = 8,
  QEL_TRANSACTIONSTATE_ResponseInPacket = 9,
  QEL_TRANSACTIONSTATE_ResponseSent = 10,
  QEL_TRANSACTIONSTATE_ResponseToResend = 11,
  QEL_TRANSACTIONSTATE_ResponseAcknowledged = 12,
  QEL_TRANSACTIONSTATE_Finished = 13,
};

struct QelTransaction {
  QelMutex lock;
  QelString text;  // the serialized message
  QelUint number;
  QelBool request;
  QelInt state;  // a QelTransactionState
  QelInt referenceCount;
  QelTimer* timer;  // from the stack's timer pool
  QelTransactionManager* manager;
  QelTime creationTime;
  QelUint sendCount;
  QelTransactionResponseCallback callback;
  void* callbackData;
  QelTime firstSendTime;
  // Answered while a resend was being written: that write is counted when
  // it reports, after the transaction has finished.
  QelBool answeredDuringResend;
};

QelTransaction* QelTransactionConstruct(QelTransaction* transaction, QelUint number, QelBool request,
                                        QelTransactionManager* manager);
void QelTransactionAddReference(QelTransaction* transaction);
// The last reference gives the transaction back to the transaction pool.
void QelTransactionRemoveReference(QelTransaction* transaction);
void QelTransactionSetCallback(QelTransaction* transaction, QelTransactionResponseCallback callback, void* userData);
QelUint QelTransactionGetNumber(const QelTransaction* transaction);
QelInt QelTransactionGetState(QelTransaction* transaction);

// Events reported by the remote entity and the manager.
void QelTransactionDefer(QelTransaction* transaction);
void QelTransactionQueued(QelTransaction* transaction);
void QelTransactionSent(QelTransaction* transaction);
void QelTransactionSendFailed(QelTransaction* transaction);
void QelTransactionSendAcked(QelTransaction* transaction, QelBool delivered);
void QelTransactionWaitConnected(QelTransaction* transaction);
void QelTransactionOnConnectComplete(QelTransaction* transaction, QelBool success);
// True for a new request, which the entity then delivers.
QelBool QelTransactionOnRcvdRequest(QelTransaction* transaction);
// True when the response is to be acknowledged.
QelBool QelTransactionOnRcvdResponse(QelTransaction* transaction, void* response);
void QelTransactionOnRcvdResponseAck(QelTransaction* transaction);
void QelTransactionIgnore(QelTransaction* transaction);
void QelTransactionOnManagerShutdown(QelTransaction* transaction);
void QelTransactionProcessTimer(QelTimer* timer, void* transaction);
