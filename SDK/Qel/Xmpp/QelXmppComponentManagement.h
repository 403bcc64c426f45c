// The data core of the XMPP client's component management: the server-side
// components known by address with the features they announced, the extra
// identities and features the local entity announces, and one listener that
// learns when components appear, change, disappear or change connectivity.
// Thread-safe: one lock guards the state; the listener is called outside it,
// under a callback guard, so it may call back into the registry.
#pragma once

#include "Os/QelCallbackGuard.h"
#include "Os/QelMutex.h"
#include "Os/QelPair.h"
#include "Os/QelSharedPtrInline.h"
#include "Os/QelStringPair.h"
#include "Os/QelStringVector.h"
#include "Os/QelUnordered.h"

// The head of every component record; the XMPP client's records add their
// connectivity monitor behind it.
struct QelXmppComponentInfo {
  QelString name;  // the component's address, the registry's key
  QelVector_QelString features;
};

QelXmppComponentInfo* QelXmppComponentInfoConstruct(QelXmppComponentInfo* info, const QelString* name,
                                                    const QelVector_QelString* features);
void QelXmppComponentInfoDestruct(QelXmppComponentInfo* info);
// Names equal and features equal element by element.
QelBool QelXmppComponentInfoEqual(const QelXmppComponentInfo* a, const QelXmppComponentInfo* b);

QEL_SHAREDPTR_DECLARE(QelXmppComponentInfo)

// An info in a block of its own from the allocator, shared by sharedPtr.
QelSharedPtr_QelXmppComponentInfo* QelXmppComponentInfoCreate(QelSharedPtr_QelXmppComponentInfo* sharedPtr,
                                                              const QelString* name,
                                                              const QelVector_QelString* features,
                                                              QelAllocator* allocator);

// Components by name. InsertUnique is the family's Insert (refuses an
// existing key); InsertMulti always adds.
QEL_PAIR_DECLARE(QelString, QelSharedPtr_QelXmppComponentInfo)
QEL_LIST_DECLARE(QelPair_QelString__QelSharedPtr_QelXmppComponentInfo)
QEL_UNORDERED_DECLARE(QelString, QelSharedPtr_QelXmppComponentInfo)
inline QelUnorderedInsertResult_QelString__QelSharedPtr_QelXmppComponentInfo
QelUnordered_QelString__QelSharedPtr_QelXmppComponentInfoInsertUnique(
    QelUnordered_QelString__QelSharedPtr_QelXmppComponentInfo* map,
    const QelPair_QelString__QelSharedPtr_QelXmppComponentInfo* element) {
  return QelUnordered_QelString__QelSharedPtr_QelXmppComponentInfoInsert(map, element);
}

struct QelXmppComponentManagementListener;

// Each operation receives the listener object first.
struct QelXmppComponentManagementListenerOps {
  // A component was added or its record changed.
  void (*componentChanged)(QelXmppComponentManagementListener* listener,
                           const QelSharedPtr_QelXmppComponentInfo* component);
  void (*componentRemoved)(QelXmppComponentManagementListener* listener, const QelString* name);
  // state is the XMPP client's connectivity-monitor value, passed through.
  void (*componentConnectivityChanged)(QelXmppComponentManagementListener* listener,
                                       const QelSharedPtr_QelXmppComponentInfo* component, QelInt state);
};

struct QelXmppComponentManagementListener {
  const QelXmppComponentManagementListenerOps* ops;
};

// The component interface operations of the creator; kept, not called here.
struct QelXmppComponentOps;

struct QelXmppComponentManagement {
  const QelXmppComponentOps* ops;
  void* owner;
  QelVector_QelPair_QelString__QelString identities;  // (category, type) of the local entity
  QelVector_QelString features;                       // of the local entity
  QelUnordered_QelString__QelSharedPtr_QelXmppComponentInfo components;
  QelXmppComponentManagementListener* listener;  // may be null
  QelMutex lock;     // guards identities, features, components and the listener's installation
  QelMutex auxLock;  // for the embedding XMPP client
  QelCallbackGuard listenerGuard;
  QelAllocator* allocator;
};

QelXmppComponentManagement* QelXmppComponentManagementConstruct(QelXmppComponentManagement* management, void* owner,
                                                                const QelXmppComponentOps* ops,
                                                                QelAllocator* allocator);
// Waits for listener calls in progress on other threads first.
void QelXmppComponentManagementDestruct(QelXmppComponentManagement* management);
// Adds a new component or replaces a different record of the same name and
// reports it; an equal record changes nothing. False when the entry could
// not be built or inserted.
QelBool QelXmppComponentManagementSetComponent(QelXmppComponentManagement* management,
                                               const QelSharedPtr_QelXmppComponentInfo* component);
// Whether an entry was erased (and reported).
QelBool QelXmppComponentManagementRemoveComponent(QelXmppComponentManagement* management, const QelString* name);
// out takes a use of the component; null (out untouched) when unknown.
QelSharedPtr_QelXmppComponentInfo* QelXmppComponentManagementFindComponent(QelXmppComponentManagement* management,
                                                                           const QelString* name,
                                                                           QelSharedPtr_QelXmppComponentInfo* out);
// False when the component is unknown.
QelBool QelXmppComponentManagementNotifyConnectivity(QelXmppComponentManagement* management, const QelString* name,
                                                     QelInt state);
void QelXmppComponentManagementNotifyRemoved(QelXmppComponentManagement* management, const QelString* name);
// Null removes the listener. Returns once no call of the old listener runs
// on another thread.
QelBool QelXmppComponentManagementSetListener(QelXmppComponentManagement* management,
                                              QelXmppComponentManagementListener* listener);
// A null vector clears that one. False when a copy fails.
QelBool QelXmppComponentManagementSetLocalEntity(QelXmppComponentManagement* management,
                                                 const QelVector_QelPair_QelString__QelString* identities,
                                                 const QelVector_QelString* features);
QelBool QelXmppComponentManagementGetLocalEntity(QelXmppComponentManagement* management,
                                                 QelVector_QelPair_QelString__QelString* identities,
                                                 QelVector_QelString* features);
