// What the session's outgoing half (its call interface and messages) and
// its incoming half (requests and results) share.
#pragma once

#include "Jingle/QelJingleSession.h"
#include "Os/QelLog.h"

#include <functional>

namespace qel::jingle {

// Holds the session lock for a scope.
class SessionLock {
 public:
  explicit SessionLock(QelJingleSession* session) : lock_(&session->lock) { QelMutexLock(lock_); }
  ~SessionLock() { QelMutexUnlock(lock_); }
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

 private:
  QelMutex* lock_;
};

const char* SessionStateName(QelJingleSessionState state);
const char* SessionUpdateStateName(QelJingleSessionUpdateState state);

// Runs `call` with the stored listener inside the listener guard; nothing
// when none is stored or the guard refuses.
void SessionNotify(QelJingleSession* session, const std::function<void(QelCallListener*)>& call);

// Ends the session once: Terminated, the listener told when `report`
// (TerminateCompleted when it was Terminating), the service left.
void SessionDoTerminate(QelJingleSession* session, QelSessionTerminateReason reason, bool report);
// Takes a postponed re-initiate under the lock; true when one was taken.
bool SessionTakePostponed(QelJingleSession* session, QelSessionDescription* capabilities);
// Runs a taken re-initiate (unlocked) and destroys the copy.
void SessionRunPostponed(QelJingleSession* session, QelSessionDescription* capabilities);

bool SessionSendContentAcceptReject(QelJingleSession* session, bool accept);

// The contents of a jingle element as a session description (no content:
// none), with the names of its contents appended to `names` when given.
bool SessionTranslate(QelJingleSession* session, const QelJingle* jingle, QelSessionDescription* description,
                      QelVector_QelString* names);

}  // namespace qel::jingle

#define QEL_JINGLE_SESSION_LOG(level, ...) QEL_LOG((level), ::qel::jingle::SessionCategory(), __VA_ARGS__)

namespace qel::jingle {
QelInt SessionCategory();
}  // namespace qel::jingle
