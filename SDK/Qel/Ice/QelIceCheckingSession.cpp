// Checking over every stream of a session, waiting until each reported its
// end; a finite time-out concludes the checks (nominate now) and the wait
// goes on until every stream reported.
#include "Ice/Private/QelIceLog.h"
#include "Ice/Private/QelIceStreamInternal.h"
#include "Os/QelMutex.h"
#include "Os/QelSemaphoreInline.h"

namespace {

struct Tracker {
  QelMutex lock;
  QelSemaphore done;
  QelSizeT expected;
  QelSizeT reported;
  QelBool success;
};

void StreamChecked(QelIceMediaStream*, QelBool success, QelIceInstanceReference*, void* userData) {
  auto* tracker = static_cast<Tracker*>(userData);
  QelBool last = false;
  {
    qel::MutexLock lock(&tracker->lock);
    if (!success) tracker->success = false;
    last = ++tracker->reported == tracker->expected;
  }
  if (last) QelSemaphorePost(&tracker->done);
}

// Each stream is concluded with the lock released, so that the end-of-checking
// reports it may cause reach their callbacks unlocked.
void ConcludeAll(QelTimer*, void* data) {
  auto* session = static_cast<QelIceMultimediaSession*>(data);
  for (QelSizeT index = 0;; ++index) {
    QelIceMediaStream* stream = nullptr;
    {
      qel::MutexLock lock(&session->lock);
      if (index >= QelVector_QelIceMediaStreamPtrSize(&session->streams)) return;
      stream = session->streams.begin[index];
    }
    if (stream != nullptr) QelIceMediaStreamConcludeConnectivityChecking(stream, nullptr);
  }
}

// Starts checking on every stream; on a refusal stops those started before.
bool StartAll(QelIceMultimediaSession* session, Tracker* tracker) {
  qel::MutexLock lock(&session->lock);
  if (session->streamCount == 0) return false;
  tracker->expected = session->streamCount;
  for (QelIceMediaStreamPtr* slot = session->streams.begin; slot != session->streams.end; ++slot) {
    if (*slot == nullptr) continue;
    if (!QelIceMediaStreamStartConnectivityChecking(*slot, nullptr, StreamChecked, tracker)) {
      for (QelIceMediaStreamPtr* started = session->streams.begin; started != slot; ++started) {
        if (*started != nullptr) QelIceMediaStreamStopConnectivityChecking(*started, nullptr);
      }
      return false;
    }
  }
  return true;
}

}  // namespace

QelBool QelIceMultimediaSessionDoConnectivityChecking(QelIceMultimediaSession* session, QelTime timeout) {
  Tracker tracker{};
  QelMutexConstruct(&tracker.lock);
  if (QelSemaphoreConstruct(&tracker.done, 0) == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct tracker");
    QelMutexDestruct(&tracker.lock);
    return false;
  }
  tracker.success = true;
  const bool timed = timeout != QEL_TIME_INFINITE;
  QelTimer timer;
  if (timed) QelTimerConstruct(&timer, ConcludeAll, session, session->timerManager);
  bool started = StartAll(session, &tracker);
  if (started) {
    if (timed && !QelTimerStart(&timer, timeout)) {
      QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not start timer");
      ConcludeAll(&timer, session);
    }
    QelSemaphoreWait(&tracker.done);
  }
  if (timed) QelTimerDestruct(&timer);
  QelSemaphoreDestruct(&tracker.done);
  QelMutexDestruct(&tracker.lock);
  return started && tracker.success;
}
