// Incoming TLS connections whose server handshake has not finished, oldest
// first. With a timer manager, a check every 5 s closes and destroys those
// still handshaking 10 s after they were created, so that peers which
// connect and never finish cannot pile up.
//
// Lock order: the list's mutex may be held while a connection's mutex is
// taken, never the reverse.
#pragma once

#include "Os/QelList.h"
#include "Os/QelMutex.h"
#include "Os/QelTime.h"
#include "Os/QelTimer.h"
#include "Types/QelTypes.h"

struct QelCsTlsTransportConnection;
struct QelCsTlsTransportSocket;
typedef QelCsTlsTransportConnection* QelCsTlsTransportConnectionPtr;
QEL_LIST_DECLARE(QelCsTlsTransportConnectionPtr)

constexpr QelTime QEL_CSTLS_ACCEPT_CHECK_INTERVAL = 5000000000LL;  // ns
constexpr QelTime QEL_CSTLS_ACCEPT_MAX_AGE = 10000000000LL;        // ns

struct QelCsTlsAcceptList {
  QelList_QelCsTlsTransportConnectionPtr connections;
  QelMutex mutex;  // guards the list, every connection's node and the stopping flag
  QelTimer cleanupTimer;
  QelBool hasTimer;
  QelBool stopping;
};

// Without a timer manager connections stay listed until they leave by
// themselves. Null, nothing left behind, when the timer cannot be armed.
QelCsTlsAcceptList* QelCsTlsAcceptListConstruct(QelCsTlsAcceptList* list, QelTimerManager* timerManager,
                                                QelAllocator* allocator);
// Stops the check and destroys every connection still handshaking.
void QelCsTlsAcceptListDestruct(QelCsTlsAcceptList* list);
// Destroys the socket's connections still handshaking: they use the
// socket's context and base socket, so they go before it.
void QelCsTlsAcceptListDestroySocketConnections(QelCsTlsAcceptList* list, const QelCsTlsTransportSocket* socket);

QelBool QelCsTlsTransportAcceptListAdd(QelCsTlsAcceptList* list, QelCsTlsTransportConnection* connection);
// Does nothing for a connection that is not listed.
void QelCsTlsTransportAcceptListRemove(QelCsTlsAcceptList* list, QelCsTlsTransportConnection* connection);
// The timer's callback: one expiry pass, then the timer is armed again.
void QelCsTlsTransportAcceptListCheck(QelTimer* timer, void* list);
// One expiry pass as of `now` (monotonic).
void QelCsTlsTransportAcceptListFailExpiredConnections(QelCsTlsAcceptList* list, QelTime now);
