// The portal's blocking HTTP call: one request to the portal's host and port,
// waiting until the response has arrived or QEL_PORTALHTTP_TIMEOUT has passed.
// Requests through one client run one at a time. The transport is the
// transport manager's "TLS" (secure) or "TCP".
#pragma once

#include "Http/QelHttpClient.h"
#include "Os/QelMutex.h"
#include "Os/QelPointerMap.h"
#include "Os/QelString.h"
#include "Os/QelTime.h"
#include "Os/QelTimer.h"

// How long a request waits for its response.
constexpr QelTime QEL_PORTALHTTP_TIMEOUT = 30000000000LL;  // 30 s

// Results of QelPortalHttpClientSendRequestSync.
enum QelPortalHttpResult : QelInt {
  QEL_PORTALHTTP_RESULT_Ok = 200,  // the response arrived (its status may be an error, or 503)
  QEL_PORTALHTTP_RESULT_NoMemory = 1001,
  QEL_PORTALHTTP_RESULT_NotSent = 1002,   // no connection, or the request could not be sent
  QEL_PORTALHTTP_RESULT_TimedOut = 1003,  // no response in time
};

struct QelPortalHttpClient {
  QelHttpClient client;
  QelMutex requestLock;  // held for the whole of one request
  const QelTransportAddress* localAddress;
  QelUint8 secure;
  void* owner;
  QelMutex pendingLock;
  QelUnordered_QelVoidPtr__QelVoidPtr pending;  // request -> its pending entry
  QelAllocator* allocator;
};

// What a portal session hands over for one request: where to send it, the
// timer manager that times it out, and the allocator of its bookkeeping.
struct QelPortalHttpTarget {
  const QelString* host;
  QelInt port;
  QelTimerManager* timerManager;
  QelAllocator* allocator;
};

// Null, nothing left behind, when the transport is not registered or a part
// cannot be built.
QelPortalHttpClient* QelPortalHttpClientConstruct(QelPortalHttpClient* client, void* owner,
                                                  const QelTransportAddress* localAddress, QelBool secure,
                                                  QelAllocator* allocator);
void QelPortalHttpClientDestruct(QelPortalHttpClient* client);
// Rebuilds the HTTP client on the other transport when the flag changes;
// false when that fails (the client then keeps its previous transport).
QelBool QelPortalHttpClientSetSecure(QelPortalHttpClient* client, QelBool secure);
// Sends and waits; a QelPortalHttpResult.
QelInt QelPortalHttpClientSendRequestSync(QelPortalHttpClient* client, const QelPortalHttpTarget* target,
                                          QelHttpRequest* request, QelHttpResponse* response);

// The HTTP client's response callback and the time-out's timer callback.
void QelPortalHttpClientResponseRecieved(QelHttpClient* client, QelHttpRequest* request, QelHttpResponse* response,
                                         QelHttpConnectionHandle handle, void* userData);
void QelPortalHttpClientRequestTimedout(QelTimer* timer, void* data);
