// What the parts of a SCIP session share: listener calls inside the usage
// guard, the commands a session sends, and the texts of its log lines.
#pragma once

#include "Os/QelLog.h"
#include "ScipSignaling/Private/QelScipSignalingLog.h"
#include "ScipSignaling/QelScipSessionDialog.h"

namespace qel::scip {

// Calls `call` with the listener, outside the session lock and inside the
// usage guard, when a listener is set.
template <class Call>
void WithListener(QelScipSessionDialog* session, Call call) {
  if (!QelUsageGuardAcquire(&session->usageGuard)) return;
  QelMutexLock(&session->lock);
  QelSignalingSessionListener* listener = session->listener;
  QelMutexUnlock(&session->lock);
  if (listener != nullptr) call(listener);
  QelUsageGuardRelease(&session->usageGuard);
}

// Records of sessions go to their own category.
#define QEL_SCIPSESSION_LOG(level, ...) QEL_LOG(level, qel::scip::SessionDialogCategory(), __VA_ARGS__)

// The dialog identifiers as the log lines print them.
inline QelInt LocalLine(const QelScipSessionDialog* session) { return static_cast<QelInt>(session->dialog.localId); }
inline QelInt RemoteLine(const QelScipSessionDialog* session) {
  return static_cast<QelInt>(QelScipDialogGetRemoteId(&session->dialog));
}

// The flag changes when the first initiate is sent, while log lines are
// written outside the lock: it is read under the (recursive) lock.
inline const char* Direction(QelScipSessionDialog* session) {
  qel::MutexLock lock(&session->lock);
  return session->incoming ? "incoming" : "outgoing";
}
inline const char* RemoteName(const QelScipSessionDialog* session) { return QelStringCStr(&session->remoteName); }

// The commands, built from the session's fields under its lock.
bool BuildInitialInitiate(QelScipSessionDialog* session, QelScipCommandContent* command);
bool BuildReinitiate(QelScipSessionDialog* session, QelScipCommandContent* command);
bool BuildRefreshInitiate(QelScipSessionDialog* session, QelScipCommandContent* command);
bool BuildAnswer(QelScipSessionDialog* session, QelScipCommandContent* command);
bool BuildUpdate(QelScipSessionDialog* session, QelScipCommandContent* command);
// The initiate that shows (with its parameters, when given) or hides one of
// the peer's sources, named by its decimal identifier.
bool BuildShow(QelScipSessionDialog* session, const char* sourceId, const QelProtocolShowParameters* parameters,
               bool show, QelScipCommandContent* command);
// The identities a command carries, as session properties (name, version).
bool TakeIdentities(QelVector_QelSessionProperty* properties, const QelVector_QelProtocolIdentity* identities);
bool BuildAccept(QelScipSessionDialog* session, QelScipCommandContent* command);
bool BuildReject(QelAllocator* allocator, QelScipCommandContent* command);
bool BuildSessionTerminate(QelAllocator* allocator, QelScipCommandContent* command);
bool BuildGeneric(QelAllocator* allocator, const char* protocol, const char* content, QelScipCommandContent* command);

// Sends one command on the session's dialog; false when it could not go.
bool Send(QelScipSessionDialog* session, const QelScipCommandContent* command, QelScipDialogResponseHandler handler,
          void* data);

// An update the peer refuses while the session is being set up is sent
// again this many times, spaced like the refresher's ticks; then it failed.
constexpr QelUint8 kUpdateRetries = 3;
// Arms the next retry unless one is armed (false when the session ended or
// the timer could not be armed); the timer's callback, and the cancel that every
// end of the session makes.
bool ArmUpdateRetry(QelScipSessionDialog* session);
void RetryUpdate(QelTimer* timer, void* data);
void CancelUpdateRetry(QelScipSessionDialog* session);

// Empties both descriptions (media lines and sources), under the lock.
void ClearDescriptions(QelScipSessionDialog* session);
// The peer-alive notice of the session's refresher.
void SessionPeerAlive(QelScipDialog* dialog);
QelScipSessionDialog* SessionOf(QelScipDialog* dialog);
QelUint ReplyCode(const QelScipReply* reply);

}  // namespace qel::scip
