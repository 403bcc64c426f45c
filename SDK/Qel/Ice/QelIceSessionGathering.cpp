// Gathering over every stream of the session, blocking the caller until each
// stream reported its end; a time-out stops what is still under way.
#include "Ice/Private/QelIceLog.h"
#include "Ice/Private/QelIceStreamInternal.h"
#include "Os/QelSemaphoreInline.h"

namespace {

// Counts the streams that finished and wakes the caller after the last.
struct IceSessionGatheringTracker {
  QelMutex lock;
  QelSemaphore finished;
  QelSizeT expected = 0;
  QelSizeT done = 0;
  QelBool success = true;

  void Done(QelBool succeeded) {
    qel::MutexLock guard(&lock);
    if (!succeeded) success = false;
    if (++done == expected) QelSemaphorePost(&finished);
  }
};

void TrackGathering(QelIceMediaStream*, QelBool complete, QelBool success, QelIceInstanceReference*, void* data) {
  if (complete) static_cast<IceSessionGatheringTracker*>(data)->Done(success);
}

QelIceMediaStream* StreamAt(QelIceMultimediaSession* session, QelSizeT index) {
  qel::MutexLock lock(&session->lock);
  return index < QelVector_QelIceMediaStreamPtrSize(&session->streams) ? session->streams.begin[index] : nullptr;
}

// Stops gathering on the streams in slots below `end`.
void StopGatheringBefore(QelIceMultimediaSession* session, QelSizeT end) {
  for (QelSizeT index = 0; index < end; ++index) {
    QelIceMediaStream* stream = StreamAt(session, index);
    if (stream != nullptr) QelIceMediaStreamStopAddressGathering(stream, &stream->current);
  }
}

void GatheringTimedOut(QelTimer*, void* data) {
  auto* session = static_cast<QelIceMultimediaSession*>(data);
  StopGatheringBefore(session, QelVector_QelIceMediaStreamPtrSize(&session->streams));
}

// Starts gathering on every stream; false after undoing the started ones.
QelBool IceSessionGatheringStartAll(QelIceMultimediaSession* session, IceSessionGatheringTracker* tracker) {
  qel::MutexLock lock(&session->lock);
  tracker->expected = session->streamCount;
  if (session->streamCount == 0) return false;
  for (QelSizeT index = 0; index < QelVector_QelIceMediaStreamPtrSize(&session->streams); ++index) {
    QelIceMediaStream* stream = session->streams.begin[index];
    if (stream == nullptr) continue;
    QelBool complete = false;
    if (!QelIceMediaStreamStartAddressGathering(stream, nullptr, TrackGathering, tracker, &complete)) {
      StopGatheringBefore(session, index);
      return false;
    }
    if (complete) tracker->Done(true);
  }
  return true;
}

}  // namespace

QelBool QelIceMultimediaSessionDoAddressGathering(QelIceMultimediaSession* session, QelTime timeout) {
  IceSessionGatheringTracker tracker;
  QelMutexConstruct(&tracker.lock);
  if (QelSemaphoreConstruct(&tracker.finished, 0) == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct tracker");
    QelMutexDestruct(&tracker.lock);
    return false;
  }
  QelBool timed = timeout != QEL_TIME_INFINITE;
  QelTimer timer;
  if (timed) QelTimerConstruct(&timer, GatheringTimedOut, session, session->timerManager);
  QelBool started = IceSessionGatheringStartAll(session, &tracker);
  if (started) {
    if (timed && !QelTimerStart(&timer, timeout)) {
      QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not start timer");
      GatheringTimedOut(&timer, session);
    }
    QelSemaphoreWait(&tracker.finished);
  }
  if (timed) QelTimerDestruct(&timer);
  QelSemaphoreDestruct(&tracker.finished);
  QelMutexDestruct(&tracker.lock);
  return started && tracker.success;
}
