#include "Net/QelNetworkInterfaceListener.h"

#include "Net/Private/QelNetLog.h"
#include "Os/QelElementTraits.h"
#include "Os/QelListDefine.h"

#include <new>

QEL_PLAIN_ELEMENT(QelNetworkInterfaceListenerPtr)
QEL_LIST_DEFINE(QelNetworkInterfaceListenerPtr)
QEL_PLAIN_ELEMENT(QelNetworkInterfaceAddressEntryPtr)
QEL_LIST_DEFINE(QelNetworkInterfaceAddressEntryPtr)

namespace {

using EntryNode = QelListNode_QelNetworkInterfaceAddressEntryPtr;

const char* Text(const QelSocketAddress* address, char* buffer, QelSizeT size) {
  return QelSocketAddressToString(address, buffer, size);
}

EntryNode* FindEntry(QelNetworkInterfaceListenerManager* manager, const QelIpAddress* ip) {
  QelList_QelNetworkInterfaceAddressEntryPtr* entries = &manager->entries;
  for (EntryNode* node = QelList_QelNetworkInterfaceAddressEntryPtrBegin(entries);
       node != QelList_QelNetworkInterfaceAddressEntryPtrEnd(entries);
       node = QelList_QelNetworkInterfaceAddressEntryPtrNext(node)) {
    if (QelIpAddressEqual(&node->element->address.address, ip)) return node;
  }
  return nullptr;
}

void FreeEntry(QelNetworkInterfaceListenerManager* manager, EntryNode* node) {
  QelNetworkInterfaceAddressEntry* entry = node->element;
  QelList_QelNetworkInterfaceAddressEntryPtrErase(&manager->entries, node);
  QelList_QelNetworkInterfaceListenerPtrDestruct(&entry->listeners);
  QelAllocatorDeallocate(manager->allocator, entry, sizeof *entry);
}

bool NoEntries(QelNetworkInterfaceListenerManager* manager) {
  return QelList_QelNetworkInterfaceAddressEntryPtrBegin(&manager->entries) ==
         QelList_QelNetworkInterfaceAddressEntryPtrEnd(&manager->entries);
}

// Lock held: the monitor leaves the manager; the caller ends it unlocked.
QelNetworkInterfaceMonitor* TakeMonitorIfIdle(QelNetworkInterfaceListenerManager* manager) {
  if (!NoEntries(manager)) return nullptr;
  QelNetworkInterfaceMonitor* monitor = manager->monitor;
  manager->monitor = nullptr;
  return monitor;
}

void EndMonitor(QelAllocator* allocator, QelNetworkInterfaceMonitor* monitor) {
  if (monitor == nullptr) return;
  QelNetworkInterfaceMonitorDestruct(monitor);
  QelAllocatorDeallocate(allocator, monitor, sizeof *monitor);
}

bool EnabledSomewhere(const QelVector_QelNetworkInterface* interfaces, const QelIpAddress* ip) {
  for (const QelNetworkInterface* entry = interfaces->begin; entry != interfaces->end; ++entry) {
    if (entry->up && QelIpAddressEqual(&entry->address.address, ip)) {
      return true;
    }
  }
  return false;
}

void Free(QelNetworkInterfaceListener* listener) {
  QelCallbackGuardDestruct(&listener->guard);
  QelAllocator* allocator = listener->allocator;
  listener->~QelNetworkInterfaceListener();
  QelAllocatorDeallocate(allocator, listener, sizeof(QelNetworkInterfaceListener));
}

// Lock held on entry and exit; released around each callback.
void ProcessRemovedAddress(QelNetworkInterfaceListenerManager* manager, QelNetworkInterfaceAddressEntry* entry) {
  char text[QEL_SOCKETADDRESS_STRING_SIZE];
  QEL_NET_LOG(QEL_LOGLEVEL_Info, NetworkInterfaceCategory,
              "Monitored address %s not in interface list; calling removal callbacks",
              Text(&entry->address, text, sizeof text));
  QelList_QelNetworkInterfaceListenerPtr* listeners = &entry->listeners;
  while (QelList_QelNetworkInterfaceListenerPtrBegin(listeners) !=
         QelList_QelNetworkInterfaceListenerPtrEnd(listeners)) {
    QelNetworkInterfaceListener* listener = QelList_QelNetworkInterfaceListenerPtrBegin(listeners)->element;
    QelList_QelNetworkInterfaceListenerPtrErase(listeners, listener->node);
    listener->node = nullptr;
    listener->entry = nullptr;
    listener->started = false;
    if (!QelCallbackGuardEnter(&listener->guard)) continue;  // being stopped
    QelMutexUnlock(&manager->lock);
    listener->callback(&listener->self, manager, listener->userData);
    QelMutexLock(&manager->lock);
    QelCallbackGuardLeave(&listener->guard);
    if (listener->releasePending) Free(listener);
  }
}

void OnInterfaces(QelNetworkInterfaceMonitor*, const QelVector_QelNetworkInterface* interfaces, void* data) {
  QelNetworkInterfaceListenerManager* manager = static_cast<QelNetworkInterfaceListenerManager*>(data);
  QelMutexLock(&manager->lock);
  for (EntryNode* node = QelList_QelNetworkInterfaceAddressEntryPtrBegin(&manager->entries);
       node != QelList_QelNetworkInterfaceAddressEntryPtrEnd(&manager->entries);
       node = QelList_QelNetworkInterfaceAddressEntryPtrNext(node)) {
    if (!EnabledSomewhere(interfaces, &node->element->address.address)) node->element->removed = true;
  }
  for (EntryNode* node = QelList_QelNetworkInterfaceAddressEntryPtrBegin(&manager->entries);
       node != QelList_QelNetworkInterfaceAddressEntryPtrEnd(&manager->entries);) {
    EntryNode* next = QelList_QelNetworkInterfaceAddressEntryPtrNext(node);
    if (node->element->removed) {
      ProcessRemovedAddress(manager, node->element);
      next = QelList_QelNetworkInterfaceAddressEntryPtrNext(node);
      FreeEntry(manager, node);
    }
    node = next;
  }
  QelNetworkInterfaceMonitor* idle = TakeMonitorIfIdle(manager);
  QelMutexUnlock(&manager->lock);
  EndMonitor(manager->allocator, idle);
}

}  // namespace

QelNetworkInterfaceListenerManager* QelNetworkInterfaceListenerManagerConstruct(
    QelNetworkInterfaceListenerManager* manager, QelAllocator* allocator) {
  QelMutexConstruct(&manager->lock);
  QelList_QelNetworkInterfaceAddressEntryPtrConstruct(&manager->entries, allocator);
  manager->monitor = nullptr;
  manager->stopped = false;
  manager->allocator = allocator;
  return manager;
}

void QelNetworkInterfaceListenerManagerStop(QelNetworkInterfaceListenerManager* manager) {
  QelMutexLock(&manager->lock);
  manager->stopped = true;
  QelNetworkInterfaceMonitor* monitor = manager->monitor;
  manager->monitor = nullptr;
  QelMutexUnlock(&manager->lock);
  EndMonitor(manager->allocator, monitor);
}

void QelNetworkInterfaceListenerManagerDestruct(QelNetworkInterfaceListenerManager* manager) {
  QelNetworkInterfaceListenerManagerStop(manager);
  while (!NoEntries(manager)) FreeEntry(manager, QelList_QelNetworkInterfaceAddressEntryPtrBegin(&manager->entries));
  QelList_QelNetworkInterfaceAddressEntryPtrDestruct(&manager->entries);
  QelMutexDestruct(&manager->lock);
}

QelNetworkInterfaceListener** QelNetworkInterfaceListenerConstruct(QelNetworkInterfaceListener** handle,
                                                                   QelNetworkInterfaceListenerManager* manager,
                                                                   QelNetworkInterfaceListenerCallback callback,
                                                                   void* userData, QelAllocator* allocator) {
  if (manager->stopped) return nullptr;
  void* block = QelAllocatorAllocate(allocator, sizeof(QelNetworkInterfaceListener));
  if (block == nullptr) return nullptr;
  QelNetworkInterfaceListener* listener = new (block) QelNetworkInterfaceListener{};
  if (QelCallbackGuardConstruct(&listener->guard, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, block, sizeof(QelNetworkInterfaceListener));
    return nullptr;
  }
  listener->self = listener;
  listener->callback = callback;
  listener->userData = userData;
  listener->manager = manager;
  listener->allocator = allocator;
  *handle = listener;
  return handle;
}

QelBool QelNetworkInterfaceListenerStart(QelNetworkInterfaceListener** handle, const QelSocketAddress* address) {
  QelNetworkInterfaceListener* listener = *handle;
  QelNetworkInterfaceListenerManager* manager = listener->manager;
  qel::MutexLock lock(&manager->lock);
  if (listener->started || manager->stopped) return false;
  EntryNode* node = FindEntry(manager, &address->address);
  bool created = false;
  if (node == nullptr) {
    void* block = QelAllocatorAllocate(manager->allocator, sizeof(QelNetworkInterfaceAddressEntry));
    if (block == nullptr) return false;
    QelNetworkInterfaceAddressEntry* entry = new (block) QelNetworkInterfaceAddressEntry{};
    entry->address = *address;
    QelList_QelNetworkInterfaceListenerPtrConstruct(&entry->listeners, manager->allocator);
    QelNetworkInterfaceAddressEntryPtr element = entry;
    node = QelList_QelNetworkInterfaceAddressEntryPtrInsert(
        &manager->entries, QelList_QelNetworkInterfaceAddressEntryPtrEnd(&manager->entries), &element);
    if (node == nullptr) {
      QelList_QelNetworkInterfaceListenerPtrDestruct(&entry->listeners);
      QelAllocatorDeallocate(manager->allocator, block, sizeof(QelNetworkInterfaceAddressEntry));
      return false;
    }
    created = true;
  } else if (node->element->removed) {
    return false;
  }
  QelNetworkInterfaceAddressEntry* entry = node->element;
  char text[QEL_SOCKETADDRESS_STRING_SIZE];
  QEL_NET_LOG(QEL_LOGLEVEL_Debug, NetworkInterfaceCategory,
              "Inserting listener %p into manager %p's list for address %s", static_cast<void*>(listener),
              static_cast<void*>(manager), Text(address, text, sizeof text));
  QelNetworkInterfaceListenerPtr element = listener;
  listener->node = QelList_QelNetworkInterfaceListenerPtrInsert(
      &entry->listeners, QelList_QelNetworkInterfaceListenerPtrEnd(&entry->listeners), &element);
  bool ok = listener->node != nullptr;
  if (ok && manager->monitor == nullptr) {
    void* block = QelAllocatorAllocate(manager->allocator, sizeof(QelNetworkInterfaceMonitor));
    QelNetworkInterfaceMonitor* monitor = static_cast<QelNetworkInterfaceMonitor*>(block);
    ok = block != nullptr && QelNetworkInterfaceMonitorConstruct(monitor, manager->allocator);
    if (ok && !QelNetworkInterfaceMonitorStart(monitor, OnInterfaces, manager)) {
      QelNetworkInterfaceMonitorDestruct(monitor);
      ok = false;
    }
    if (ok) {
      manager->monitor = monitor;
    } else if (block != nullptr) {
      QelAllocatorDeallocate(manager->allocator, block, sizeof(QelNetworkInterfaceMonitor));
    }
    if (!ok && listener->node != nullptr) {
      QelList_QelNetworkInterfaceListenerPtrErase(&entry->listeners, listener->node);
      listener->node = nullptr;
    }
  }
  if (!ok) {
    if (created) FreeEntry(manager, node);
    return false;
  }
  listener->entry = entry;
  listener->started = true;
  return true;
}

QelBool QelNetworkInterfaceListenerImplStop(QelNetworkInterfaceListener* listener) {
  QelNetworkInterfaceListenerManager* manager = listener->manager;
  // A removal callback running on another thread finishes first.
  QelCallbackGuardDisable(&listener->guard);
  QelMutexLock(&manager->lock);
  QelNetworkInterfaceMonitor* idle = nullptr;
  if (listener->started && listener->entry != nullptr) {
    QelNetworkInterfaceAddressEntry* entry = listener->entry;
    char text[QEL_SOCKETADDRESS_STRING_SIZE];
    QEL_NET_LOG(QEL_LOGLEVEL_Debug, NetworkInterfaceCategory,
                entry->removed ? "Resetting entry for listener %p from list for address %s: address being removed"
                               : "Removing listener %p from list for address %s",
                static_cast<void*>(listener), Text(&entry->address, text, sizeof text));
    QelList_QelNetworkInterfaceListenerPtrErase(&entry->listeners, listener->node);
    if (!entry->removed && QelList_QelNetworkInterfaceListenerPtrBegin(&entry->listeners) ==
                               QelList_QelNetworkInterfaceListenerPtrEnd(&entry->listeners)) {
      FreeEntry(manager, FindEntry(manager, &entry->address.address));
      idle = TakeMonitorIfIdle(manager);
    }
  }
  listener->entry = nullptr;
  listener->node = nullptr;
  listener->started = false;
  QelMutexUnlock(&manager->lock);
  QelCallbackGuardEnable(&listener->guard);
  EndMonitor(manager->allocator, idle);
  return true;
}

QelBool QelNetworkInterfaceListenerStop(QelNetworkInterfaceListener** handle) {
  return QelNetworkInterfaceListenerImplStop(*handle);
}

void QelNetworkInterfaceListenerDestruct(QelNetworkInterfaceListener** handle) {
  QelNetworkInterfaceListener* listener = *handle;
  *handle = nullptr;
  QelNetworkInterfaceListenerImplStop(listener);
  if (QelCallbackGuardIsEnteredByCurrentThread(&listener->guard)) {
    // The manager's thread still leaves the guard after the callback.
    QelMutexLock(&listener->manager->lock);
    listener->releasePending = true;
    QelMutexUnlock(&listener->manager->lock);
    return;
  }
  Free(listener);
}
