// The blocking portal call over the asynchronous HTTP client. Whichever of
// the response and the time-out takes the request out of the pending map
// first wakes the caller; the other then finds nothing.
#include "Http/QelPortalHttpClient.h"

#include "Http/Private/QelPortalHttpLogText.h"
#include "Net/QelTransportManager.h"
#include "Os/QelLog.h"
#include "Os/QelSemaphoreInline.h"

#include <cstdint>
#include <string_view>

namespace {

constexpr QelSizeT kPendingBuckets = 16;
constexpr QelSizeT kLogPiece = 1023;  // the longest text one log line keeps

QelInt PortalCategory() { return QelLogRegisterCategory("QelPortalSession", "Portal session"); }

// One request in flight: the caller waits on the semaphore.
struct PendingEntry {
  QelSemaphore semaphore;
  QelTimer timer;
  QelInt timedOut;
  QelPortalHttpClient* client;
  QelHttpRequest* request;
};

QelUint HashAddress(const QelVoidPtr* key) {
  const auto bits = reinterpret_cast<std::uintptr_t>(*key);
  return static_cast<QelUint>(bits ^ (bits >> 32));
}

QelTransport* TransportFor(QelBool secure) {
  return QelTransportManagerGetTransport(QelTransportManagerGetDefault(), secure ? "TLS" : "TCP");
}

bool ConstructHttpClient(QelPortalHttpClient* client, QelBool secure) {
  QelTransport* transport = TransportFor(secure);
  return transport != nullptr &&
         QelHttpClientConstruct(&client->client, transport, client->localAddress, QelPortalHttpClientResponseRecieved,
                                client, client->allocator) != nullptr;
}

// Logs a text with its secrets masked, in pieces a log line can hold.
void LogMasked(QelLogLevel level, std::string_view prefix, std::string_view text, QelAllocator* allocator) {
  QelString masked;
  QelStringConstructDefault(&masked, allocator);
  if (qel::http::MaskSecrets(text, &masked)) {
    if (!prefix.empty()) {
      QEL_LOG(level, PortalCategory(), "%.*s%s", static_cast<int>(prefix.size()), prefix.data(),
              QelStringCStr(&masked));
    } else {
      const char* bytes = QelStringCStr(&masked);
      for (QelSizeT at = 0; at < QelStringLength(&masked); at += kLogPiece) {
        const QelSizeT left = QelStringLength(&masked) - at;
        QEL_LOG(level, PortalCategory(), "%.*s", static_cast<int>(left < kLogPiece ? left : kLogPiece), bytes + at);
      }
    }
  }
  QelStringDestruct(&masked);
}

std::string_view ViewOf(const QelString* string) {
  return std::string_view(QelStringCStr(string), QelStringLength(string));
}

// True when the request was still waiting; it then no longer is.
bool TakePending(QelPortalHttpClient* client, QelHttpRequest* request) {
  QelVoidPtr key = request;
  qel::MutexLock lock(&client->pendingLock);
  return QelUnordered_QelVoidPtr__QelVoidPtrEraseKey(&client->pending, &key) != 0;
}

}  // namespace

QelPortalHttpClient* QelPortalHttpClientConstruct(QelPortalHttpClient* client, void* owner,
                                                  const QelTransportAddress* localAddress, QelBool secure,
                                                  QelAllocator* allocator) {
  client->localAddress = localAddress;
  client->secure = secure;
  client->owner = owner;
  client->allocator = allocator;
  if (QelMutexConstruct(&client->requestLock) == nullptr) return nullptr;
  if (QelMutexConstruct(&client->pendingLock) == nullptr) goto failPendingLock;
  if (QelUnordered_QelVoidPtr__QelVoidPtrConstruct(&client->pending, HashAddress, kPendingBuckets, allocator,
                                                   allocator) == nullptr) {
    goto failMap;
  }
  if (!ConstructHttpClient(client, secure)) goto failClient;
  return client;
failClient:
  QelUnordered_QelVoidPtr__QelVoidPtrDestruct(&client->pending);
failMap:
  QelMutexDestruct(&client->pendingLock);
failPendingLock:
  QelMutexDestruct(&client->requestLock);
  return nullptr;
}

void QelPortalHttpClientDestruct(QelPortalHttpClient* client) {
  QelHttpClientDestruct(&client->client);
  QelUnordered_QelVoidPtr__QelVoidPtrDestruct(&client->pending);
  QelMutexDestruct(&client->pendingLock);
  QelMutexDestruct(&client->requestLock);
}

QelBool QelPortalHttpClientSetSecure(QelPortalHttpClient* client, QelBool secure) {
  qel::MutexLock lock(&client->requestLock);
  if ((client->secure != 0) == (secure != 0)) return true;
  // The client cannot be built aside (its socket knows its address): the old
  // one goes first, and comes back when the new one cannot be had.
  QelHttpClientDestruct(&client->client);
  if (ConstructHttpClient(client, secure)) {
    client->secure = secure;
    return true;
  }
  ConstructHttpClient(client, client->secure);
  return false;
}

QelInt QelPortalHttpClientSendRequestSync(QelPortalHttpClient* client, const QelPortalHttpTarget* target,
                                          QelHttpRequest* request, QelHttpResponse* response) {
  auto* entry = static_cast<PendingEntry*>(QelAllocatorAllocate(target->allocator, sizeof(PendingEntry)));
  if (entry == nullptr) return QEL_PORTALHTTP_RESULT_NoMemory;
  if (QelSemaphoreConstruct(&entry->semaphore, 0) == nullptr) {
    QelAllocatorDeallocate(target->allocator, entry, sizeof(PendingEntry));
    return QEL_PORTALHTTP_RESULT_NoMemory;
  }
  QelTimerConstruct(&entry->timer, QelPortalHttpClientRequestTimedout, entry, target->timerManager);
  entry->timedOut = 0;
  entry->client = client;
  entry->request = request;

  QelInt result = QEL_PORTALHTTP_RESULT_NotSent;
  QelMutexLock(&client->requestLock);
  QelHttpConnectionHandle handle = nullptr;
  if (QelHttpClientOpenConnection(&client->client, QelStringCStr(target->host), target->port, &handle)) {
    QEL_LOG(QEL_LOGLEVEL_Sent, PortalCategory(), "SOAP request URI: %s", QelStringCStr(&request->target));
    LogMasked(QEL_LOGLEVEL_Sent, "SOAP request Message:\n", ViewOf(&request->body), client->allocator);
    // Waiting before sending: a send that fails at once answers 503 through
    // the callback before the send returns.
    QelVoidPtr key = request;
    const QelPair_QelVoidPtr__QelVoidPtr element{key, entry};
    bool waiting;
    {
      qel::MutexLock lock(&client->pendingLock);
      waiting = QelUnordered_QelVoidPtr__QelVoidPtrInsert(&client->pending, &element).second;
    }
    if (!waiting) {
      result = QEL_PORTALHTTP_RESULT_NoMemory;
    } else if (!QelTimerStart(&entry->timer, QEL_PORTALHTTP_TIMEOUT) ||
               !QelHttpClientSendRequest(&client->client, handle, request, response)) {
      // Not sent: unless an answer or the time-out took it already.
      if (!TakePending(client, request)) QelSemaphoreWait(&entry->semaphore);
    } else {
      QelSemaphoreWait(&entry->semaphore);
      result = entry->timedOut ? QEL_PORTALHTTP_RESULT_TimedOut : QEL_PORTALHTTP_RESULT_Ok;
    }
  }
  QelTimerDestruct(&entry->timer);
  QelSemaphoreDestruct(&entry->semaphore);
  if (handle != nullptr) QelHttpClientCloseConnection(&client->client, handle);
  QelMutexUnlock(&client->requestLock);
  QelAllocatorDeallocate(target->allocator, entry, sizeof(PendingEntry));
  return result;
}

void QelPortalHttpClientResponseRecieved(QelHttpClient*, QelHttpRequest* request, QelHttpResponse* response,
                                         QelHttpConnectionHandle, void* userData) {
  auto* client = static_cast<QelPortalHttpClient*>(userData);
  if (request == nullptr) return;  // a failed connect with nothing handed over
  QelVoidPtr key = request;
  qel::MutexLock lock(&client->pendingLock);
  auto* node = QelUnordered_QelVoidPtr__QelVoidPtrFind(&client->pending, &key);
  if (node == QelUnordered_QelVoidPtr__QelVoidPtrEnd(&client->pending)) return;  // timed out already
  auto* entry = static_cast<PendingEntry*>(node->element.second);
  if (response != nullptr) {
    LogMasked(QEL_LOGLEVEL_Received, "",
              std::string_view(reinterpret_cast<const char*>(QelHttpResponseGetBody(response)),
                               QelHttpResponseGetBodySize(response)),
              client->allocator);
  }
  // The timer is not stopped here: stopping waits for a running time-out,
  // which waits for this lock. Out of the map, it finds nothing to do.
  QelUnordered_QelVoidPtr__QelVoidPtrErase(&client->pending, node);
  QelSemaphoreRelease_(&entry->semaphore);
}

void QelPortalHttpClientRequestTimedout(QelTimer*, void* data) {
  auto* entry = static_cast<PendingEntry*>(data);
  QelPortalHttpClient* client = entry->client;
  QelString masked;
  QelStringConstructDefault(&masked, client->allocator);
  if (qel::http::MaskSecrets(ViewOf(&entry->request->body), &masked)) {
    QEL_LOG(QEL_LOGLEVEL_Warning, PortalCategory(), "SOAP request timedout: %s", QelStringCStr(&masked));
  }
  QelStringDestruct(&masked);
  QelVoidPtr key = entry->request;
  qel::MutexLock lock(&client->pendingLock);
  if (QelUnordered_QelVoidPtr__QelVoidPtrEraseKey(&client->pending, &key) == 0) return;
  entry->timedOut = 1;
  QelSemaphoreRelease_(&entry->semaphore);
}
