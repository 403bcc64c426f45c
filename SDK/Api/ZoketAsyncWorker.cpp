// The worker keeps its own list of the items it queued: the pool drops the
// items it never ran without a word, and their bags must still be freed.
//
// The last reference may go on the worker's own thread (work that held the
// endpoint was the last to let go of it). Stopping the pool there would wait
// for the thread that stops it, so that destruction is handed to a detached
// thread of its own, which waits for the worker to finish the item in hand.
// That thread holds a use of the library (of the foundation alone when no
// library runs) until it is done: the item in hand may drop the library's
// last use, and the pool's stop still logs, queues and joins through it. The
// library's use is taken under the library's own start lock, so that its
// last stop, which may then come on that thread, never overlaps a start.
#include "Api/ZoketAsyncWorker.h"

#include "Api/ZoketClient.h"

#include "Os/QelMutex.h"
#include "Os/QelOsModule.h"
#include "Os/QelThread.h"

#include <pthread.h>

// One posted item: the work and its own copy of the bag, linked into the
// worker's list until it runs.
struct ZoketAsyncWork {
  QelAllocator* allocator;
  ZoketAsyncWorkFunction function;
  QelProperties properties;
  ZoketAsyncWorkerImpl* worker;
  ZoketAsyncWork* prev;
  ZoketAsyncWork* next;
};

namespace {

// The worker whose item runs on this thread, if any.
thread_local const ZoketAsyncWorkerImpl* asyncWorkerCurrent = nullptr;

}  // namespace

struct ZoketAsyncWorkerImpl {
  QelBool constructed;
  QelAllocator* allocator;
  QelThreadPool pool;
  QelMutex lock;            // guards pending
  ZoketAsyncWork* pending;  // queued, not yet started
  bool holdsLibrary;        // the detached stop holds a library use, not an Os one
};

namespace {

void AsyncWorkFree(ZoketAsyncWork* work) {
  QelPropertiesDestruct(&work->properties);
  QelAllocatorDeallocate(work->allocator, work, sizeof *work);
}

void AsyncWorkUnlink(ZoketAsyncWorkerImpl* worker, ZoketAsyncWork* work) {
  qel::MutexLock hold(&worker->lock);
  if (work->prev != nullptr)
    work->prev->next = work->next;
  else
    worker->pending = work->next;
  if (work->next != nullptr) work->next->prev = work->prev;
}

void AsyncWorkRun(void* argument) {
  auto* work = static_cast<ZoketAsyncWork*>(argument);
  AsyncWorkUnlink(work->worker, work);
  asyncWorkerCurrent = work->worker;
  work->function(&work->properties);
  // The bag may hold the last handle of what owns the worker (a user whose
  // destruction posts once more and lets the endpoint go): it is freed while
  // the thread still counts as the worker's, so that a last reference dropped
  // here is handed on instead of waiting for this very thread.
  AsyncWorkFree(work);
  asyncWorkerCurrent = nullptr;
}

void AsyncWorkerStop(ZoketAsyncWorkerImpl* worker) {
  QelThreadPoolSetThreadCount(&worker->pool, 0);
  QelThreadPoolDestruct(&worker->pool);
  // What the pool dropped without running.
  while (worker->pending != nullptr) {
    ZoketAsyncWork* work = worker->pending;
    worker->pending = work->next;
    AsyncWorkFree(work);
  }
  QelMutexDestruct(&worker->lock);
}

void* AsyncWorkerStopDetached(void* argument) {
  auto* worker = static_cast<ZoketAsyncWorkerImpl*>(argument);
  AsyncWorkerStop(worker);
  const bool library = worker->holdsLibrary;
  QelAllocatorDeallocate(worker->allocator, worker, sizeof *worker);
  if (library)
    ZoketClientUninitialize();
  else
    QelOsUninitialize();
  return nullptr;
}

void AsyncWorkerImplDestruct(ZoketAsyncWorkerImpl* worker) { AsyncWorkerStop(worker); }

void AsyncWorkerDelete(ZoketAsyncWorkerImpl* worker, QelAllocator* allocator) {
  if (worker->constructed && asyncWorkerCurrent == worker) {
    pthread_attr_t attributes;
    pthread_t thread;
    worker->holdsLibrary = ZoketClientInitializeIfRunning();
    if (worker->holdsLibrary || QelOsInitialize()) {
      if (pthread_attr_init(&attributes) == 0) {
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        const bool started = pthread_create(&thread, &attributes, AsyncWorkerStopDetached, worker) == 0;
        pthread_attr_destroy(&attributes);
        if (started) return;
      }
      if (worker->holdsLibrary)
        ZoketClientUninitialize();
      else
        QelOsUninitialize();
    }
    // Without a thread to hand it to, the worker is left running rather than
    // waiting for itself.
    return;
  }
  qel::api::DeleteObject<ZoketAsyncWorkerImpl, AsyncWorkerImplDestruct>(worker, allocator);
}

}  // namespace

ZoketAsyncWorker* ZoketAsyncWorkerConstruct(ZoketAsyncWorker* worker, QelUint threadCount, QelSizeT queueCapacity,
                                            QelAllocator* allocator) {
  ZoketAsyncWorker* made = qel::api::MakeObject<ZoketAsyncWorkerImpl, AsyncWorkerImplDestruct>(
      worker, allocator, [&](ZoketAsyncWorkerImpl* impl, const ZoketAsyncWorker*) {
        impl->allocator = allocator;
        impl->pending = nullptr;
        impl->holdsLibrary = false;
        if (QelMutexConstruct(&impl->lock) == nullptr) return false;
        if (QelThreadPoolConstruct(&impl->pool, "Execute Async", QelThreadGetNormalPriority(), 0, threadCount,
                                   queueCapacity, allocator) == nullptr) {
          QelMutexDestruct(&impl->lock);
          return false;
        }
        impl->constructed = true;
        return true;
      });
  if (made != nullptr) made->deleter = AsyncWorkerDelete;
  return made;
}

QelBool ZoketAsyncWorkerIsCurrentThread(const ZoketAsyncWorkerImpl* worker) { return asyncWorkerCurrent == worker; }

QelBool ZoketAsyncWorkerExecute(ZoketAsyncWorkerImpl* worker, ZoketAsyncWorkFunction function,
                                const QelProperties* properties) {
  auto* work = static_cast<ZoketAsyncWork*>(QelAllocatorAllocate(worker->allocator, sizeof(ZoketAsyncWork)));
  if (work == nullptr) return false;
  work->allocator = worker->allocator;
  work->function = function;
  work->worker = worker;
  work->prev = nullptr;
  if (QelPropertiesConstructCopy(&work->properties, properties) == nullptr) {
    QelAllocatorDeallocate(worker->allocator, work, sizeof *work);
    return false;
  }
  {
    qel::MutexLock hold(&worker->lock);
    work->next = worker->pending;
    if (work->next != nullptr) work->next->prev = work;
    worker->pending = work;
  }
  const bool queued =
      QelThreadPoolGetThreadCount(&worker->pool) > 0 &&
      (ZoketAsyncWorkerIsCurrentThread(worker) ? QelThreadPoolExecute(&worker->pool, AsyncWorkRun, work)
                                               : QelThreadPoolExecuteBlocking(&worker->pool, AsyncWorkRun, work));
  if (!queued) {
    AsyncWorkUnlink(worker, work);
    AsyncWorkFree(work);
  }
  return queued;
}
