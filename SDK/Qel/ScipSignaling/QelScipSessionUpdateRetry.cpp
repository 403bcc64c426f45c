// The spaced retries of an update the peer refused while the session was
// being set up. The armed timer holds one reference on the session; whoever
// disarms it under the session lock (the firing timer or a cancel) owns that
// reference and gives it back.
#include "ScipSignaling/Private/QelScipSessionPrivate.h"

namespace qel::scip {

namespace {

constexpr QelTime kSecond = QEL_SCIPDIALOG_NANOSECONDS_PER_SECOND;

// Retries are as far apart as the refresher's ticks: a quarter of the
// duration the listener asks the session to be kept for, at least a second.
QelTime RetrySpacing(QelScipSessionDialog* session) {
  QelTime duration = 0;
  WithListener(session, [&](QelSignalingSessionListener* listener) {
    duration = listener->ops->refreshDuration(listener, &session->handle);
  });
  const QelTime spacing = duration / 4;
  return spacing < kSecond ? kSecond : spacing;
}

}  // namespace

bool ArmUpdateRetry(QelScipSessionDialog* session) {
  const QelTime spacing = RetrySpacing(session);
  qel::MutexLock lock(&session->lock);
  if (session->updateRetryArmed) return true;  // that retry sends the latest description
  if (session->state == QEL_SCIPSESSION_Terminated) return false;
  QelScipRefCountedAddReference(&session->base);
  if (!QelTimerStart(&session->updateRetryTimer, spacing)) {
    QelScipRefCountedRelease(&session->base);  // not the last: the caller holds the session
    return false;
  }
  session->updateRetryArmed = 1;
  return true;
}

void CancelUpdateRetry(QelScipSessionDialog* session) {
  QelMutexLock(&session->lock);
  const bool armed = session->updateRetryArmed != 0;
  session->updateRetryArmed = 0;
  session->updateRetries = 0;
  QelMutexUnlock(&session->lock);
  if (!armed) return;
  QelTimerStop(&session->updateRetryTimer);
  QelScipRefCountedRelease(&session->base);
}

void RetryUpdate(QelTimer*, void* data) {
  auto* session = static_cast<QelScipSessionDialog*>(data);
  QelMutexLock(&session->lock);
  const bool armed = session->updateRetryArmed != 0;
  session->updateRetryArmed = 0;
  // An update sent since carries the local description already.
  const bool resend = armed && !session->outUpdatePending;
  QelMutexUnlock(&session->lock);
  if (!armed) return;
  if (resend) {
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Retrying the refused update to %s", RemoteName(session));
    QelScipSessionSendCapabilities_(session);
  }
  QelScipRefCountedRelease(&session->base);
}

}  // namespace qel::scip
