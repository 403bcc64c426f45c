#include "Net/QelHostService.h"

#include "Net/Private/QelNetLog.h"
#include "Net/Private/QelNetModulePrivate.h"
#include "Os/QelElementTraits.h"
#include "Os/QelListDefine.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelThread.h"

#include <new>

QEL_PLAIN_ELEMENT(QelHostRequestPtr)
QEL_LIST_DEFINE(QelHostRequestPtr)

namespace {

constexpr QelUint kDefaultSimultaneousRequests = 10;

// The process-wide service, under a lock that the module's start makes.
QelMutex defaultLock;
QelHostService defaultService;
bool defaultExists = false;

void AddReference(QelHostRequest* request) {
  qel::MutexLock lock(&request->lock);
  ++request->referenceCount;
}

void Destroy(QelHostRequest* request) {
  QEL_NET_LOG(QEL_LOGLEVEL_Debug, TransportCategory, "Host request %p (%s) being destroyed",
              static_cast<void*>(request), QelStringCStr(&request->name));
  if (request->state == QEL_HOSTREQUEST_STATE_Done && request->status == QEL_HOSTSTATUS_OK &&
      request->result.allocator != nullptr) {
    QelHostDestruct(&request->result);
  }
  QelSemaphoreDestruct(&request->finished);
  QelMutexDestruct(&request->lock);
  QelStringDestruct(&request->name);
  QelAllocator* allocator = request->allocator;
  request->~QelHostRequest();
  QelAllocatorDeallocate(allocator, request, sizeof(QelHostRequest));
}

void DropReference(QelHostRequest* request) {
  QelMutexLock(&request->lock);
  const bool last = --request->referenceCount == 0;
  QelMutexUnlock(&request->lock);
  if (last) Destroy(request);
}

// Takes the request out of its service's list and drops the list's reference.
void LeaveList(QelHostRequest* request) {
  QelHostService* service = request->service;
  QelMutexLock(&service->lock);
  if (request->node == nullptr) {
    QelMutexUnlock(&service->lock);
    return;
  }
  QelList_QelHostRequestPtrErase(&service->requests, request->node);
  request->node = nullptr;
  const bool drained = service->stopping && QelList_QelHostRequestPtrBegin(&service->requests) ==
                                                QelList_QelHostRequestPtrEnd(&service->requests);
  if (drained) QelSemaphoreRelease_(&service->drained);
  QelMutexUnlock(&service->lock);
  DropReference(request);
}

bool JoinList(QelHostRequest* request) {
  QelHostService* service = request->service;
  qel::MutexLock lock(&service->lock);
  if (!service->started || service->stopping) {
    QEL_NET_LOG(QEL_LOGLEVEL_Warning, TransportCategory,
                "HostServiceNewRequest - host service not started or stopped, no new requests allowed");
    return false;
  }
  QelHostRequestPtr element = request;
  request->node =
      QelList_QelHostRequestPtrInsert(&service->requests, QelList_QelHostRequestPtrEnd(&service->requests), &element);
  if (request->node == nullptr) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory,
                "HostServiceNewRequest failed - could not add request to request list");
    return false;
  }
  AddReference(request);
  return true;
}

void Work(void* argument) {
  QelHostRequest* request = static_cast<QelHostRequest*>(argument);
  QelMutexLock(&request->lock);
  // Nothing starts once the service stops: what is queued behind is cancelled.
  if (request->skip || __atomic_load_n(&request->service->stopping, __ATOMIC_ACQUIRE)) {
    QelMutexUnlock(&request->lock);
    DropReference(request);
    return;
  }
  request->running = true;
  QelMutexUnlock(&request->lock);

  QelInt status = QEL_HOSTSTATUS_OK;
  QelHost found;
  const bool resolved = QelHostConstruct(&found, QelStringCStr(&request->name), request->port, request->family,
                                         request->allocator, &status) != nullptr;

  QelMutexLock(&request->lock);
  const bool deliver = !request->cancelled;
  if (deliver) {
    request->status = status;
    if (resolved) request->result = found;
    request->state = QEL_HOSTREQUEST_STATE_Done;
  }
  QelMutexUnlock(&request->lock);
  if (!deliver && resolved) QelHostDestruct(&found);
  if (deliver) {
    QEL_NET_LOG(QEL_LOGLEVEL_Info, TransportCategory, "Host request %p (%s) callback triggered: status=%d",
                static_cast<void*>(request), QelStringCStr(&request->name), status);
    request->callback(request, request->userData, status, status == QEL_HOSTSTATUS_OK ? &request->result : nullptr, 0);
    LeaveList(request);
  }
  QelSemaphoreRelease_(&request->finished);
  DropReference(request);
}

}  // namespace

namespace qel::net {

QelBool HostServiceGlobalsInitialize() {
  QelMutexConstruct(&defaultLock);
  defaultExists = false;
  return true;
}

void HostServiceGlobalsUninitialize() {
  if (defaultExists) QelHostServiceDestruct(&defaultService);
  defaultExists = false;
  QelMutexDestruct(&defaultLock);
}

}  // namespace qel::net

QelHostService* QelHostServiceConstruct(QelHostService* service, QelUint simultaneousRequests,
                                        QelAllocator* allocator) {
  if (QelSemaphoreConstruct(&service->drained, 0) == nullptr) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "HostServiceConstruct failed - could not construct semaphore");
    return nullptr;
  }
  service->simultaneousRequests = simultaneousRequests == 0 ? kDefaultSimultaneousRequests : simultaneousRequests;
  if (QelThreadPoolConstruct(&service->pool, "HostServiceThreadPool", QelThreadGetNormalPriority(), 0, 0,
                             10 * static_cast<QelSizeT>(service->simultaneousRequests), allocator) == nullptr) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory,
                "HostServiceConstruct failed - platform speicific construct failed");
    QelSemaphoreDestruct(&service->drained);
    return nullptr;
  }
  QelMutexConstruct(&service->lock);
  QelList_QelHostRequestPtrConstruct(&service->requests, allocator);
  service->started = service->stopping = false;
  service->allocator = allocator;
  QEL_NET_LOG(QEL_LOGLEVEL_Debug, TransportCategory,
              "HostServiceConstruct complete for %p with simultaneousRequests = %lu", static_cast<void*>(service),
              static_cast<unsigned long>(service->simultaneousRequests));
  return service;
}

void QelHostServiceDestruct(QelHostService* service) {
  if (service->started && !service->stopping) QelHostServiceStop(service);
  QEL_NET_LOG(QEL_LOGLEVEL_Debug, TransportCategory, "Destructing HostService %p", static_cast<void*>(service));
  QelThreadPoolDestruct(&service->pool);
  QelSemaphoreDestruct(&service->drained);
  QelList_QelHostRequestPtrDestruct(&service->requests);
  QelMutexDestruct(&service->lock);
}

QelBool QelHostServiceStart(QelHostService* service) {
  qel::MutexLock lock(&service->lock);
  if (service->started || service->stopping) return false;
  QEL_NET_LOG(QEL_LOGLEVEL_Debug, TransportCategory, "Starting HostService %p", static_cast<void*>(service));
  if (!QelThreadPoolSetThreadCount(&service->pool, service->simultaneousRequests)) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "HostServiceStart failed - platform speicific start failed");
    QelThreadPoolSetThreadCount(&service->pool, 0);
    return false;
  }
  service->started = true;
  return true;
}

QelBool QelHostServiceStop(QelHostService* service) {
  QelMutexLock(&service->lock);
  if (!service->started) {
    QelMutexUnlock(&service->lock);
    return true;
  }
  if (service->stopping) {
    QelMutexUnlock(&service->lock);
    QEL_NET_LOG(QEL_LOGLEVEL_Warning, TransportCategory, "HostServiceStop - host service already stopped");
    return false;
  }
  __atomic_store_n(&service->stopping, 1, __ATOMIC_RELEASE);
  QEL_NET_LOG(QEL_LOGLEVEL_Debug, TransportCategory, "Stopping HostService %p", static_cast<void*>(service));
  // Cancelling takes requests out of the list: walk a copy, each held alive.
  QelList_QelHostRequestPtr held;
  const bool copied = QelList_QelHostRequestPtrConstructCopy(&held, &service->requests) != nullptr;
  if (copied) {
    for (QelListNode_QelHostRequestPtr* node = QelList_QelHostRequestPtrBegin(&held);
         node != QelList_QelHostRequestPtrEnd(&held); node = QelList_QelHostRequestPtrNext(node)) {
      AddReference(node->element);
    }
  }
  const bool empty =
      QelList_QelHostRequestPtrBegin(&service->requests) == QelList_QelHostRequestPtrEnd(&service->requests);
  QelMutexUnlock(&service->lock);
  if (copied) {
    for (QelListNode_QelHostRequestPtr* node = QelList_QelHostRequestPtrBegin(&held);
         node != QelList_QelHostRequestPtrEnd(&held); node = QelList_QelHostRequestPtrNext(node)) {
      QelHostRequestCancel(node->element, nullptr);
      DropReference(node->element);
    }
    QelList_QelHostRequestPtrDestruct(&held);
  }
  if (!empty) QelSemaphoreWait(&service->drained);
  QelThreadPoolSetThreadCount(&service->pool, 0);
  return true;
}

QelHostService* QelHostServiceGetDefault(void) {
  qel::MutexLock lock(&defaultLock);
  if (defaultExists) return &defaultService;
  if (QelHostServiceConstruct(&defaultService, kDefaultSimultaneousRequests, QelAllocatorGetDefault()) == nullptr) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "QelHostServiceConstruct failed creating default service");
    return nullptr;
  }
  if (!QelHostServiceStart(&defaultService)) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "QelHostServiceStart failed for default service");
    QelHostServiceDestruct(&defaultService);
    return nullptr;
  }
  defaultExists = true;
  return &defaultService;
}

QelHostRequest* QelHostServiceCreateRequest(QelHostService* service, const char* name, QelUint16 port, QelUint family,
                                            QelHostRequestCallback callback, void* userData,
                                            const QelHost** immediateResult) {
  if (service == nullptr || name == nullptr || callback == nullptr || immediateResult == nullptr) return nullptr;
  *immediateResult = nullptr;
  QelAllocator* allocator = service->allocator;
  void* block = QelAllocatorAllocate(allocator, sizeof(QelHostRequest));
  if (block == nullptr) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "HostRequestCreate failed - could not allocate request");
    return nullptr;
  }
  QelHostRequest* request = new (block) QelHostRequest{};
  if (QelStringConstructCStr(&request->name, name, allocator) == nullptr) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory,
                "HostRequestConstruct failed - could not construct address string");
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "HostServiceCreateRequest failed - HostRequestConstruct failed");
    QelAllocatorDeallocate(allocator, block, sizeof(QelHostRequest));
    return nullptr;
  }
  if (QelSemaphoreConstruct(&request->finished, 0) == nullptr) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory,
                "HostRequestSpecificConstruct failed - could not construct semaphore");
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory,
                "HostRequestConstruct failed - platform specific construct failed");
    QelStringDestruct(&request->name);
    QelAllocatorDeallocate(allocator, block, sizeof(QelHostRequest));
    return nullptr;
  }
  QelMutexConstruct(&request->lock);
  request->port = port;
  request->family = family;
  request->service = service;
  request->callback = callback;
  request->allocator = allocator;
  request->state = QEL_HOSTREQUEST_STATE_Created;
  request->referenceCount = 1;
  request->userData = userData;
  request->status = QEL_HOSTSTATUS_OK;
  QEL_NET_LOG(QEL_LOGLEVEL_Info, TransportCategory, "Host request %p created for %s:%u", static_cast<void*>(request),
              name, port);
  QelIpAddress literal;
  if (QelIpAddressConstructFromString(&literal, name) != nullptr) {
    QelSocketAddress address;
    QelSocketAddressConstructFromIpAddressAndPort(&address, &literal, port);
    request->result.allocator = allocator;
    if (QelVector_QelSocketAddressConstructN(&request->result.addresses, 1, &address, allocator) == nullptr) {
      request->result.allocator = nullptr;
      DropReference(request);
      return nullptr;
    }
    request->state = QEL_HOSTREQUEST_STATE_Done;
    *immediateResult = &request->result;
    QEL_NET_LOG(QEL_LOGLEVEL_Info, TransportCategory, "Host request completed immediately for %s", name);
  }
  return request;
}

QelHostRequest* QelHostServiceCreateRequestCStr(QelHostService* service, const char* text,
                                                QelHostRequestCallback callback, void* userData,
                                                const QelHost** immediateResult) {
  if (service == nullptr || text == nullptr) return nullptr;
  QelString name;
  QelUint16 port = 0;
  if (!QelHostGetNameAndPort(text, &name, &port, service->allocator)) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory,
                "HostServiceCreateRequestCStr failed - could not construct address and port from addressStr");
    return nullptr;
  }
  QelHostRequest* request =
      QelHostServiceCreateRequest(service, QelStringCStr(&name), port, 0, callback, userData, immediateResult);
  QelStringDestruct(&name);
  return request;
}

QelBool QelHostRequestNeedsInitiate(const QelHostRequest* request, const QelHost* immediateResult) {
  return request != nullptr && immediateResult == nullptr && request->state == QEL_HOSTREQUEST_STATE_Created;
}

QelBool QelHostRequestInitiate(QelHostRequest* request) {
  QelMutexLock(&request->lock);
  const bool fresh = request->state == QEL_HOSTREQUEST_STATE_Created && request->node == nullptr;
  QelMutexUnlock(&request->lock);
  if (!fresh) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory,
                "HostRequestInitiate failed - initiate already done or not required for this request");
    return false;
  }
  if (!JoinList(request)) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory,
                "HostRequestInitiate failed - could not add request to request list");
    return false;
  }
  QelMutexLock(&request->lock);
  request->state = QEL_HOSTREQUEST_STATE_Initiated;
  ++request->referenceCount;  // the queued work's
  request->queued = true;
  QelMutexUnlock(&request->lock);
  QEL_NET_LOG(QEL_LOGLEVEL_Info, TransportCategory, "Host request %p (%s) being initiated", static_cast<void*>(request),
              QelStringCStr(&request->name));
  if (!QelThreadPoolExecute(&request->service->pool, Work, request)) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory,
                "HostRequestSpecificInitiate failed - QelThreadPoolExecute failed");
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory,
                "HostRequestInitiate failed - platform specific initiate failed");
    QelMutexLock(&request->lock);
    request->state = QEL_HOSTREQUEST_STATE_Created;
    request->queued = false;
    --request->referenceCount;
    QelMutexUnlock(&request->lock);
    LeaveList(request);
    return false;
  }
  return true;
}

QelBool QelHostRequestCancel(QelHostRequest* request, QelBool* delivered) {
  QelBool scratch = false;
  if (delivered == nullptr) delivered = &scratch;
  *delivered = false;
  QelMutexLock(&request->lock);
  if (request->cancelled) {
    QelMutexUnlock(&request->lock);
    return false;
  }
  request->cancelled = true;
  QEL_NET_LOG(QEL_LOGLEVEL_Info, TransportCategory, "Host request %p (%s) being canceled", static_cast<void*>(request),
              QelStringCStr(&request->name));
  if (request->state == QEL_HOSTREQUEST_STATE_Created) {
    request->state = QEL_HOSTREQUEST_STATE_Done;
    QelMutexUnlock(&request->lock);
    return true;
  }
  request->skip = true;
  // A worker that started (or delivered) releases the semaphore once when done.
  const bool wait = request->queued && request->running;
  QelMutexUnlock(&request->lock);
  if (wait) QelSemaphoreWait(&request->finished);
  QelMutexLock(&request->lock);
  const bool alreadyDone = request->state == QEL_HOSTREQUEST_STATE_Done;
  if (alreadyDone) {
    *delivered = request->queued;
  } else {
    request->state = QEL_HOSTREQUEST_STATE_Done;
    request->status = QEL_HOSTSTATUS_OtherFailure;
  }
  QelMutexUnlock(&request->lock);
  if (!alreadyDone) LeaveList(request);
  return true;
}

void QelHostRequestRelease(QelHostRequest* request) { DropReference(request); }
