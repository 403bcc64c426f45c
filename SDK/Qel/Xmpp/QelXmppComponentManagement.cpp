#include "Xmpp/QelXmppComponentManagement.h"

namespace {

using Management = QelXmppComponentManagement;
using Shared = QelSharedPtr_QelXmppComponentInfo;
using Node = QelListNode_QelPair_QelString__QelSharedPtr_QelXmppComponentInfo;

class Locked {
 public:
  explicit Locked(QelMutex* mutex) : mutex_(mutex) { QelMutexLock(mutex_); }
  ~Locked() { QelMutexUnlock(mutex_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  QelMutex* mutex_;
};

// Every listener call: skipped while the guard is disabled or when no
// listener is installed.
template <class Call>
void NotifyListener(Management* management, Call call) {
  if (!QelCallbackGuardEnter(&management->listenerGuard)) return;
  if (management->listener != nullptr) call(management->listener);
  QelCallbackGuardLeave(&management->listenerGuard);
}

}  // namespace

QelXmppComponentManagement* QelXmppComponentManagementConstruct(QelXmppComponentManagement* management, void* owner,
                                                                const QelXmppComponentOps* ops,
                                                                QelAllocator* allocator) {
  management->ops = ops;
  management->owner = owner;
  management->allocator = allocator;
  management->listener = nullptr;
  if (QelMutexConstruct(&management->lock) == nullptr) return nullptr;
  if (QelMutexConstruct(&management->auxLock) == nullptr) {
    QelMutexDestruct(&management->lock);
    return nullptr;
  }
  QelVector_QelPair_QelString__QelStringConstructDefault(&management->identities, allocator);
  QelVector_QelStringConstructDefault(&management->features, allocator);
  if (QelUnordered_QelString__QelSharedPtr_QelXmppComponentInfoConstruct(&management->components, QelStringHash, 0,
                                                                         allocator, allocator) != nullptr) {
    if (QelCallbackGuardConstruct(&management->listenerGuard, allocator) != nullptr) return management;
    QelUnordered_QelString__QelSharedPtr_QelXmppComponentInfoDestruct(&management->components);
  }
  QelMutexDestruct(&management->auxLock);
  QelMutexDestruct(&management->lock);
  return nullptr;
}

void QelXmppComponentManagementDestruct(QelXmppComponentManagement* management) {
  QelCallbackGuardDisable(&management->listenerGuard);
  QelCallbackGuardDestruct(&management->listenerGuard);
  QelUnordered_QelString__QelSharedPtr_QelXmppComponentInfoDestruct(&management->components);
  QelVector_QelStringDestruct(&management->features);
  QelVector_QelPair_QelString__QelStringDestruct(&management->identities);
  QelMutexDestruct(&management->auxLock);
  QelMutexDestruct(&management->lock);
}

QelBool QelXmppComponentManagementSetComponent(QelXmppComponentManagement* management, const Shared* component) {
  // The map copies the entry; the caller's name and pointer are only read.
  QelPair_QelString__QelSharedPtr_QelXmppComponentInfo entry{QelSharedPtr_QelXmppComponentInfoGet(component)->name,
                                                             *component};
  bool report = false;
  {
    Locked locked(&management->lock);
    const auto result =
        QelUnordered_QelString__QelSharedPtr_QelXmppComponentInfoInsertUnique(&management->components, &entry);
    if (result.first == nullptr) return false;
    report = result.second;
    Shared* stored = &result.first->element.second;
    if (!report && !QelXmppComponentInfoEqual(QelSharedPtr_QelXmppComponentInfoGet(stored),
                                              QelSharedPtr_QelXmppComponentInfoGet(component))) {
      QelSharedPtr_QelXmppComponentInfoAssign(stored, component);
      report = true;
    }
  }
  if (report) {
    NotifyListener(management, [&](QelXmppComponentManagementListener* listener) {
      listener->ops->componentChanged(listener, component);
    });
  }
  return true;
}

QelBool QelXmppComponentManagementRemoveComponent(QelXmppComponentManagement* management, const QelString* name) {
  QelSizeT erased;
  {
    Locked locked(&management->lock);
    erased = QelUnordered_QelString__QelSharedPtr_QelXmppComponentInfoEraseKey(&management->components, name);
  }
  if (erased == 0) return false;
  QelXmppComponentManagementNotifyRemoved(management, name);
  return true;
}

Shared* QelXmppComponentManagementFindComponent(QelXmppComponentManagement* management, const QelString* name,
                                                Shared* out) {
  Locked locked(&management->lock);
  Node* node = QelUnordered_QelString__QelSharedPtr_QelXmppComponentInfoFind(&management->components, name);
  if (node == QelUnordered_QelString__QelSharedPtr_QelXmppComponentInfoEnd(&management->components)) return nullptr;
  return QelSharedPtr_QelXmppComponentInfoConstructCopy(out, &node->element.second);
}

QelBool QelXmppComponentManagementNotifyConnectivity(QelXmppComponentManagement* management, const QelString* name,
                                                     QelInt state) {
  Shared found;
  if (QelXmppComponentManagementFindComponent(management, name, &found) == nullptr) return false;
  NotifyListener(management, [&](QelXmppComponentManagementListener* listener) {
    listener->ops->componentConnectivityChanged(listener, &found, state);
  });
  QelSharedPtr_QelXmppComponentInfoRelease(&found);
  return true;
}

void QelXmppComponentManagementNotifyRemoved(QelXmppComponentManagement* management, const QelString* name) {
  NotifyListener(management, [&](QelXmppComponentManagementListener* listener) {
    listener->ops->componentRemoved(listener, name);
  });
}

// The guard is disabled before the lock is taken: a listener call running on
// another thread may itself be waiting for the lock, and waiting for that
// call while holding the lock would never end.
QelBool QelXmppComponentManagementSetListener(QelXmppComponentManagement* management,
                                              QelXmppComponentManagementListener* listener) {
  QelCallbackGuardDisable(&management->listenerGuard);
  {
    Locked locked(&management->lock);
    management->listener = listener;
  }
  QelCallbackGuardEnable(&management->listenerGuard);
  return true;
}

QelBool QelXmppComponentManagementSetLocalEntity(QelXmppComponentManagement* management,
                                                 const QelVector_QelPair_QelString__QelString* identities,
                                                 const QelVector_QelString* features) {
  Locked locked(&management->lock);
  bool set = true;
  if (identities == nullptr) {
    QelVector_QelPair_QelString__QelStringClear(&management->identities);
  } else {
    set = QelVector_QelPair_QelString__QelStringAssign(&management->identities, identities) != nullptr;
  }
  if (features == nullptr) {
    QelVector_QelStringClear(&management->features);
  } else {
    set = QelVector_QelStringAssign(&management->features, features) != nullptr && set;
  }
  return set;
}

QelBool QelXmppComponentManagementGetLocalEntity(QelXmppComponentManagement* management,
                                                 QelVector_QelPair_QelString__QelString* identities,
                                                 QelVector_QelString* features) {
  Locked locked(&management->lock);
  const bool copiedIdentities =
      QelVector_QelPair_QelString__QelStringAssign(identities, &management->identities) != nullptr;
  return QelVector_QelStringAssign(features, &management->features) != nullptr && copiedIdentities;
}
