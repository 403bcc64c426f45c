// The process-wide interface manager thread and its subscriptions.
#include "Net/QelNetworkInterfaceMonitor.h"

#include "Net/Private/QelNetLog.h"
#include "Net/Private/QelNetModulePrivate.h"
#include "Net/Private/QelNetworkInterfaceChanges.h"
#include "Os/QelElementTraits.h"
#include "Os/QelListDefine.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelString.h"

#include <new>

QEL_PLAIN_ELEMENT(QelNetworkInterfaceMonitorPtr)
QEL_LIST_DEFINE(QelNetworkInterfaceMonitorPtr)

namespace {

constexpr QelTime kPollInterval = 1000000000;  // ns

// Static, never destroyed: monitors may be made before the module starts or
// after it stopped (a client user subscribes at its construction).
QelMutex globalLock = QEL_MUTEX_INITIALIZER;
QelNetworkInterfaceManager* globalManager = nullptr;
QelNetworkInterfaceManager* releasedOnItsThread = nullptr;  // destroyed by the next monitor call or module stop

bool OnManagerThread(const QelNetworkInterfaceManager* manager) {
  return manager->state != QEL_NETWORKINTERFACEMANAGER_STATE_Stopped && QelThreadGetCurrent() == &manager->thread;
}

void AppendList(QelString* text, const QelVector_QelNetworkInterface* interfaces, bool activeOnly) {
  bool any = false;
  for (const QelNetworkInterface* entry = interfaces->begin; entry != interfaces->end; ++entry) {
    if (activeOnly && !qel::net::IsActive(*entry)) continue;
    if (any) QelStringAppendCStr(text, "; ");
    any = true;
    QelStringAppendPrintf(text, "%s (%s): ", QelStringCStr(&entry->name), QelNetworkInterfaceTypeToString(entry->type));
    if (!entry->up) {
      QelStringAppendCStr(text, "not enabled");
      continue;
    }
    char address[QEL_SOCKETADDRESS_STRING_SIZE];
    QelStringAppendCStr(text, QelSocketAddressToString(&entry->address, address, sizeof address));
    if (entry->address.scopeId != 0) QelStringAppendPrintf(text, "%%%u", entry->address.scopeId);
  }
  if (!any) QelStringAppendCStr(text, "no interfaces");
}

void LogChanges(QelNetworkInterfaceManager* manager, const QelVector_QelNetworkInterface* interfaces,
                const qel::net::InterfaceChanges& changes) {
  const QelInt category = qel::net::NetworkInterfaceCategory();
  if (changes.activeChanged && QelLogIsEnabled(QEL_LOGLEVEL_Info, category)) {
    QelString text;
    QelStringConstructDefault(&text, manager->allocator);
    AppendList(&text, interfaces, true);
    QEL_LOG(QEL_LOGLEVEL_Info, category, "Active network interface addresses changed%s: %s",
            changes.nonLinkLocalChanged ? "" : " (link-local change only)", QelStringCStr(&text));
    QelStringDestruct(&text);
  }
  if (QelLogIsEnabled(QEL_LOGLEVEL_Debug, category)) {
    QelString text;
    QelStringConstructDefault(&text, manager->allocator);
    AppendList(&text, interfaces, false);
    QEL_LOG(QEL_LOGLEVEL_Debug, category, "Network interfaces changed%s%s: %s",
            changes.activeChanged ? "" : " (trivial change only)",
            changes.nonLinkLocalChanged ? "" : " (link-local change only)", QelStringCStr(&text));
    QelStringDestruct(&text);
  }
}

// Lock held. False changes when the list cannot be read.
qel::net::InterfaceChanges UpdateInterfaces(QelNetworkInterfaceManager* manager) {
  QelVector_QelNetworkInterface fresh;
  QelVector_QelNetworkInterfaceConstructN(&fresh, 0, nullptr, manager->allocator);
  if (!QelNetworkInterfaceGetInterfaces(&fresh, manager->allocator)) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, NetworkInterfaceCategory, "Error checking for new network interface vector.");
    QelVector_QelNetworkInterfaceDestruct(&fresh);
    return {};
  }
  const qel::net::InterfaceChanges changes = qel::net::CompareInterfaces(&fresh, &manager->interfaces);
  if (changes.changed) {
    LogChanges(manager, &fresh, changes);
    QelVector_QelNetworkInterfaceSwap(&manager->interfaces, &fresh);
  }
  QelVector_QelNetworkInterfaceDestruct(&fresh);
  return changes;
}

bool Wanted(const QelNetworkInterfaceManager* manager, const QelNetworkInterfaceMonitor* monitor,
            const qel::net::InterfaceChanges& changes) {
  if (monitor->reportNow) return true;
  if (!monitor->activeOnly) {
    return monitor->deferLinkLocal ? changes.nonLinkLocalChanged || manager->linkLocalOnlyChange : changes.changed;
  }
  return monitor->deferLinkLocal ? changes.activeNonLinkLocalChanged || manager->activeLinkLocalOnlyChange
                                 : changes.activeChanged;
}

// Lock held; released around each callback. Returns the smallest poll interval.
QelTime Notify(QelNetworkInterfaceManager* manager, const qel::net::InterfaceChanges& changes) {
  QelTime interval = QEL_TIME_INFINITE;
  manager->dispatching = true;
  manager->dispatchingThread = QelThreadGetCurrentId_();
  QelList_QelNetworkInterfaceMonitorPtr* monitors = &manager->monitors;
  for (QelListNode_QelNetworkInterfaceMonitorPtr* node = QelList_QelNetworkInterfaceMonitorPtrBegin(monitors);
       node != QelList_QelNetworkInterfaceMonitorPtrEnd(monitors); node = manager->nextNode) {
    manager->currentNode = node;
    manager->nextNode = QelList_QelNetworkInterfaceMonitorPtrNext(node);
    QelNetworkInterfaceMonitor* monitor = node->element;
    if (monitor->pollInterval < interval) interval = monitor->pollInterval;
    if (!Wanted(manager, monitor, changes)) continue;
    monitor->reportNow = false;
    QelMutexUnlock(&manager->lock);
    monitor->callback(monitor, &manager->interfaces, monitor->userData);
    QelMutexLock(&manager->lock);
    QelConditionNotifyAll(&manager->condition);
  }
  manager->currentNode = manager->nextNode = nullptr;
  manager->linkLocalOnlyChange = changes.changed && !changes.nonLinkLocalChanged;
  manager->activeLinkLocalOnlyChange = changes.activeChanged && !changes.activeNonLinkLocalChanged;
  manager->dispatching = false;
  return interval;
}

QelInt Run(QelThread*, void* argument) {
  QelNetworkInterfaceManager* manager = static_cast<QelNetworkInterfaceManager*>(argument);
  QelMutexLock(&manager->lock);
  while (manager->state == QEL_NETWORKINTERFACEMANAGER_STATE_Running) {
    const QelTime interval = Notify(manager, UpdateInterfaces(manager));
    QelMutexUnlock(&manager->lock);
    QelBinarySemaphoreWaitTimeout(&manager->wake, interval);
    QelMutexLock(&manager->lock);
  }
  QelConditionNotifyAll(&manager->condition);
  QelMutexUnlock(&manager->lock);
  return 0;
}

QelNetworkInterfaceManager* ConstructManager(QelAllocator* allocator) {
  void* block = QelAllocatorAllocate(allocator, sizeof(QelNetworkInterfaceManager));
  if (block == nullptr) return nullptr;
  QelNetworkInterfaceManager* manager = new (block) QelNetworkInterfaceManager{};
  if (QelBinarySemaphoreConstruct(&manager->wake) == nullptr) {
    QelAllocatorDeallocate(allocator, block, sizeof(QelNetworkInterfaceManager));
    return nullptr;
  }
  QelMutexConstruct(&manager->lock);
  QelConditionConstruct(&manager->condition, &manager->lock);
  QelVector_QelNetworkInterfaceConstructN(&manager->interfaces, 0, nullptr, allocator);
  QelList_QelNetworkInterfaceMonitorPtrConstruct(&manager->monitors, allocator);
  manager->state = QEL_NETWORKINTERFACEMANAGER_STATE_Stopped;
  manager->allocator = allocator;
  return manager;
}

void DestructManager(QelNetworkInterfaceManager* manager) {
  QelList_QelNetworkInterfaceMonitorPtrDestruct(&manager->monitors);
  QelVector_QelNetworkInterfaceDestruct(&manager->interfaces);
  QelConditionDestruct(&manager->condition);
  QelMutexDestruct(&manager->lock);
  QelBinarySemaphoreDestruct(&manager->wake);
  QelAllocator* allocator = manager->allocator;
  manager->~QelNetworkInterfaceManager();
  QelAllocatorDeallocate(allocator, manager, sizeof(QelNetworkInterfaceManager));
}

// Global lock held.
void DestroyDeferred() {
  if (releasedOnItsThread == nullptr) return;
  QelThreadJoin(&releasedOnItsThread->thread);
  QelThreadDestruct(&releasedOnItsThread->thread);
  DestructManager(releasedOnItsThread);
  releasedOnItsThread = nullptr;
}

// Lock held. Waits out a stopping thread, then starts a new one.
bool StartThread(QelNetworkInterfaceManager* manager) {
  while (manager->state == QEL_NETWORKINTERFACEMANAGER_STATE_Stopping) QelConditionWait(&manager->condition);
  if (manager->state == QEL_NETWORKINTERFACEMANAGER_STATE_Running) return true;
  if (QelThreadConstruct(&manager->thread, "Network Interface Manager", QelThreadGetNormalPriority(), 0, Run,
                         manager) == nullptr) {
    return false;
  }
  manager->state = QEL_NETWORKINTERFACEMANAGER_STATE_Running;
  if (QelThreadStart(&manager->thread)) return true;
  manager->state = QEL_NETWORKINTERFACEMANAGER_STATE_Stopped;
  QelThreadDestruct(&manager->thread);
  return false;
}

// Lock held on entry; released while joining.
void StopThread(QelNetworkInterfaceManager* manager) {
  manager->state = QEL_NETWORKINTERFACEMANAGER_STATE_Stopping;
  QelBinarySemaphorePost(&manager->wake);
  QelMutexUnlock(&manager->lock);
  QelThreadJoin(&manager->thread);
  QelThreadDestruct(&manager->thread);
  QelMutexLock(&manager->lock);
  manager->state = QEL_NETWORKINTERFACEMANAGER_STATE_Stopped;
  QelConditionNotifyAll(&manager->condition);
}

}  // namespace

namespace qel::net {

// The globals are static and outlive the module's start and stop, as the
// monitors that hold the manager may.
QelBool NetworkInterfaceGlobalsInitialize() { return true; }

void NetworkInterfaceGlobalsUninitialize() {
  // A manager released on its own thread may still be handed over here.
  qel::MutexLock lock(&globalLock);
  DestroyDeferred();
}

}  // namespace qel::net

// The manager lives as long as any monitor holds it, past the owner of the
// monitor that made it (whose allocator may go first): it allocates from an
// allocator of the process, made here since monitors may come before the
// modules start.
QelBool QelNetworkInterfaceMonitorConstruct(QelNetworkInterfaceMonitor* monitor, QelAllocator*) {
  static QelAllocator processAllocator;
  static QelAllocator* const process = QelMallocAllocatorConstruct(&processAllocator);
  qel::MutexLock lock(&globalLock);
  DestroyDeferred();
  if (globalManager == nullptr) globalManager = ConstructManager(process);
  if (globalManager == nullptr) return false;
  ++globalManager->references;
  monitor->callback = nullptr;
  monitor->userData = nullptr;
  monitor->manager = globalManager;
  monitor->node = nullptr;
  monitor->pollInterval = kPollInterval;
  monitor->reportNow = false;
  monitor->activeOnly = true;
  monitor->deferLinkLocal = true;
  return true;
}

void QelNetworkInterfaceMonitorDestruct(QelNetworkInterfaceMonitor* monitor) {
  QelNetworkInterfaceMonitorStop(monitor);
  qel::MutexLock lock(&globalLock);
  QelNetworkInterfaceManager* manager = monitor->manager;
  monitor->manager = nullptr;
  if (--manager->references > 0) return;
  if (globalManager == manager) globalManager = nullptr;
  if (OnManagerThread(manager)) {
    // Its own thread cannot join itself: the next monitor call or the module's stop does.
    QelMutexLock(&manager->lock);
    manager->state = QEL_NETWORKINTERFACEMANAGER_STATE_Stopping;
    QelMutexUnlock(&manager->lock);
    releasedOnItsThread = manager;
    return;
  }
  DestructManager(manager);
}

QelBool QelNetworkInterfaceMonitorStart(QelNetworkInterfaceMonitor* monitor,
                                        QelNetworkInterfaceMonitorCallback callback, void* userData) {
  QelNetworkInterfaceManager* manager = monitor->manager;
  qel::MutexLock lock(&manager->lock);
  if (monitor->node != nullptr || callback == nullptr) return false;
  monitor->callback = callback;
  monitor->userData = userData;
  monitor->reportNow = true;
  const bool first = QelList_QelNetworkInterfaceMonitorPtrBegin(&manager->monitors) ==
                     QelList_QelNetworkInterfaceMonitorPtrEnd(&manager->monitors);
  QelNetworkInterfaceMonitorPtr element = monitor;
  monitor->node = QelList_QelNetworkInterfaceMonitorPtrInsert(
      &manager->monitors, QelList_QelNetworkInterfaceMonitorPtrEnd(&manager->monitors), &element);
  if (monitor->node == nullptr) return false;
  if (!first) {
    QelBinarySemaphorePost(&manager->wake);
    return true;
  }
  UpdateInterfaces(manager);
  if (StartThread(manager)) return true;
  QelList_QelNetworkInterfaceMonitorPtrErase(&manager->monitors, monitor->node);
  monitor->node = nullptr;
  return false;
}

void QelNetworkInterfaceMonitorStop(QelNetworkInterfaceMonitor* monitor) {
  QelNetworkInterfaceManager* manager = monitor->manager;
  qel::MutexLock lock(&manager->lock);
  if (monitor->node == nullptr) return;
  while (manager->dispatching && manager->dispatchingThread != QelThreadGetCurrentId_() &&
         manager->currentNode == monitor->node) {
    QelConditionWait(&manager->condition);
  }
  if (manager->nextNode == monitor->node) manager->nextNode = QelList_QelNetworkInterfaceMonitorPtrNext(monitor->node);
  if (manager->currentNode == monitor->node) manager->currentNode = nullptr;
  QelList_QelNetworkInterfaceMonitorPtrErase(&manager->monitors, monitor->node);
  monitor->node = nullptr;
  const bool empty = QelList_QelNetworkInterfaceMonitorPtrBegin(&manager->monitors) ==
                     QelList_QelNetworkInterfaceMonitorPtrEnd(&manager->monitors);
  // On the manager thread itself the thread keeps running, idle.
  if (empty && manager->state == QEL_NETWORKINTERFACEMANAGER_STATE_Running && !OnManagerThread(manager)) {
    StopThread(manager);
  }
}

QelBool QelNetworkInterfaceMonitorIsStarted(const QelNetworkInterfaceMonitor* monitor) {
  return monitor->node != nullptr;
}

QelBool QelNetworkInterfaceMonitorGetInterfaces(QelNetworkInterfaceMonitor* monitor,
                                                QelVector_QelNetworkInterface* interfaces) {
  QelNetworkInterfaceManager* manager = monitor->manager;
  qel::MutexLock lock(&manager->lock);
  if (monitor->node == nullptr) return false;
  return QelVector_QelNetworkInterfaceAssign(interfaces, &manager->interfaces) != nullptr;
}

QelBool QelNetworkInterfaceMonitorCheckNow(QelNetworkInterfaceMonitor* monitor) {
  return QelBinarySemaphorePost(&monitor->manager->wake);
}

QelBool QelNetworkInterfaceMonitorGetActiveOnly(const QelNetworkInterfaceMonitor* monitor) {
  return monitor->activeOnly;
}

void QelNetworkInterfaceMonitorSetActiveOnly(QelNetworkInterfaceMonitor* monitor, QelBool activeOnly) {
  monitor->activeOnly = activeOnly;
}

QelBool QelNetworkInterfaceMonitorGetDeferLinkLocal(const QelNetworkInterfaceMonitor* monitor) {
  return monitor->deferLinkLocal;
}

void QelNetworkInterfaceMonitorSetDeferLinkLocal(QelNetworkInterfaceMonitor* monitor, QelBool deferLinkLocal) {
  monitor->deferLinkLocal = deferLinkLocal;
}

QelBool QelNetworkInterfaceMonitorIsInsideCallback(const QelNetworkInterfaceMonitor* monitor) {
  const QelNetworkInterfaceManager* manager = monitor->manager;
  return manager->dispatching && manager->dispatchingThread == QelThreadGetCurrentId_() &&
         manager->currentNode == monitor->node && monitor->node != nullptr;
}
