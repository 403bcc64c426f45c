// Asynchronous host-name resolution: a pool of worker threads that runs host
// requests and reports each result through the request's callback, on a
// worker, without any lock held. A request is reference counted: its creator,
// the service's list and its queued work each hold one.
#pragma once

#include "Net/QelHost.h"
#include "Os/QelList.h"
#include "Os/QelMutex.h"
#include "Os/QelSemaphoreInline.h"
#include "Os/QelString.h"
#include "Os/QelThreadPool.h"
#include "Types/QelTypes.h"

struct QelHostRequest;
struct QelHostService;

// The result is null unless the status is QEL_HOSTSTATUS_OK; reserved is 0.
typedef void (*QelHostRequestCallback)(QelHostRequest* request, void* userData, QelInt status, const QelHost* result,
                                       QelInt reserved);

typedef QelHostRequest* QelHostRequestPtr;
QEL_LIST_DECLARE(QelHostRequestPtr)

enum QelHostRequestState : QelInt {
  QEL_HOSTREQUEST_STATE_Created = 0,
  QEL_HOSTREQUEST_STATE_Initiated = 1,
  QEL_HOSTREQUEST_STATE_Done = 2,  // complete or cancelled
};

struct QelHostRequest {
  QelString name;
  QelUint16 port;
  QelUint family;
  QelHostService* service;
  QelHostRequestCallback callback;
  QelAllocator* allocator;
  QelMutex lock;
  QelInt state;  // a QelHostRequestState
  QelUint8 cancelled;
  QelInt referenceCount;
  void* userData;
  QelInt status;
  QelHost result;
  QelListNode_QelHostRequestPtr* node;  // in the service's list, or null
  QelUint8 running;                     // a worker is resolving it
  QelUint8 skip;                        // the worker is to do nothing
  QelUint8 queued;                      // work was handed to the pool
  QelSemaphore finished;                // released once when the worker is done with it
};

struct QelHostService {
  QelMutex lock;
  QelList_QelHostRequestPtr requests;
  QelSemaphore drained;  // released when a stopping service's list becomes empty
  QelUint8 started;
  QelUint8 stopping;
  QelAllocator* allocator;
  QelUint simultaneousRequests;
  QelThreadPool pool;
};

// 0 simultaneous requests means 10; the queue holds 10 times as many.
QelHostService* QelHostServiceConstruct(QelHostService* service, QelUint simultaneousRequests, QelAllocator* allocator);
void QelHostServiceDestruct(QelHostService* service);
QelBool QelHostServiceStart(QelHostService* service);
// One-way: cancels what is in flight and waits until no request is held.
QelBool QelHostServiceStop(QelHostService* service);
// The process-wide service (10 workers), made and started on first use.
QelHostService* QelHostServiceGetDefault(void);

// A literal address completes at once: *immediateResult then points at the
// result and the request needs no initiation.
QelHostRequest* QelHostServiceCreateRequest(QelHostService* service, const char* name, QelUint16 port, QelUint family,
                                            QelHostRequestCallback callback, void* userData,
                                            const QelHost** immediateResult);
QelHostRequest* QelHostServiceCreateRequestCStr(QelHostService* service, const char* text,
                                                QelHostRequestCallback callback, void* userData,
                                                const QelHost** immediateResult);
QelBool QelHostRequestNeedsInitiate(const QelHostRequest* request, const QelHost* immediateResult);
QelBool QelHostRequestInitiate(QelHostRequest* request);
// After it returns no callback of the request runs. *delivered (may be null)
// tells whether the callback had run before. Never from the request's own callback.
QelBool QelHostRequestCancel(QelHostRequest* request, QelBool* delivered);
// Drops the creator's reference.
void QelHostRequestRelease(QelHostRequest* request);
