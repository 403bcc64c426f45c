// Announcement tokens: counted records whose creation reports something to
// an owner (a room or call) at once and whose last release reports its end.
// A token holds the tokens it depends on, so an end is reported only after
// every dependent token has let go: a source's removal before its
// participant's, a participant's before the room's exit.
//
// Only the root token knows the owner, through a weak reference; every
// action reaches the owner behind the root of its chain and is skipped when
// that owner is gone. Holders that queue work for later (an event carrying a
// source) keep a counted copy of the token, which delays the end report
// until the queued work has run.
#pragma once

#include "Os/QelSharedPtrVoid.h"

struct QelActionTokenImpl;
QEL_SHAREDPTR_DECLARE(QelActionTokenImpl)
typedef QelSharedPtr_QelActionTokenImpl QelActionToken;

// `owner` is the locked owner handle, held for the duration of the action;
// `subject` the handle the token announces (empty at the root).
typedef void (*QelActionTokenStartAction)(const QelSharedPtr_void* subject, const QelSharedPtr_void* owner);
typedef void (*QelActionTokenEndAction)(const QelActionTokenImpl* token, const QelSharedPtr_void* owner);

struct QelActionTokenImpl {
  QelWeakPtr_void owner;        // the root's only; empty below it
  QelActionToken parents[2];    // held; empty when absent
  QelSharedPtr_void subject;    // held; empty at the root
  QelActionTokenEndAction end;  // null: nothing is reported at the end
  QelAllocator* allocator;
};

// Any handle of the shared-pointer family, stored untyped (every
// instantiation has the same four words).
template <class Handle>
inline const QelSharedPtr_void* QelActionTokenUntyped(const Handle* handle) {
  static_assert(sizeof(Handle) == sizeof(QelSharedPtr_void));
  return reinterpret_cast<const QelSharedPtr_void*>(handle);
}

// The root of a chain: runs `start` with the owner at once (skipped when the
// owner is already gone). Null without memory, and then nothing ran.
QelActionToken* QelActionTokenConstructRoot(QelActionToken* token, const QelWeakPtr_void* owner,
                                            QelActionTokenStartAction start, QelActionTokenEndAction end,
                                            QelAllocator* allocator);
// A token that depends on `parent` (required) and `secondParent` (may be
// null or empty) and announces `subject`: `start` runs at once with the
// subject and the owner at the root of the parent's chain.
QelActionToken* QelActionTokenConstruct(QelActionToken* token, const QelActionToken* parent,
                                        const QelActionToken* secondParent, const QelSharedPtr_void* subject,
                                        QelActionTokenStartAction start, QelActionTokenEndAction end,
                                        QelAllocator* allocator);

// The owner behind the root of the chain, locked into `owner`; null when it
// is gone.
QelSharedPtr_void* QelActionTokenLockOwner(const QelActionTokenImpl* token, QelSharedPtr_void* owner);

inline QelBool QelActionTokenIsPresent(const QelActionToken* token) { return token->ref != nullptr; }
