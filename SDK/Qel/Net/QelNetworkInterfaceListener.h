// Watches of local addresses for sockets bound to one interface address: a
// transport keeps one listener manager, each socket starts a listener on its
// address, and when a check of the interface list no longer finds the address
// enabled, the listeners' removal callbacks run once, on the interface
// manager's thread, without the listener manager's lock.
#pragma once

#include "Net/QelNetworkInterfaceMonitor.h"
#include "Net/QelSocketAddress.h"
#include "Os/QelCallbackGuard.h"
#include "Os/QelList.h"
#include "Os/QelMutex.h"
#include "Types/QelTypes.h"

struct QelNetworkInterfaceListener;
struct QelNetworkInterfaceListenerManager;

// (listener handle, the listener manager, user data).
typedef void (*QelNetworkInterfaceListenerCallback)(QelNetworkInterfaceListener** listener,
                                                    QelNetworkInterfaceListenerManager* manager, void* userData);

typedef QelNetworkInterfaceListener* QelNetworkInterfaceListenerPtr;
QEL_LIST_DECLARE(QelNetworkInterfaceListenerPtr)

// The listeners of one watched address.
struct QelNetworkInterfaceAddressEntry {
  QelSocketAddress address;
  QelList_QelNetworkInterfaceListenerPtr listeners;
  QelUint8 removed;
};
typedef QelNetworkInterfaceAddressEntry* QelNetworkInterfaceAddressEntryPtr;
QEL_LIST_DECLARE(QelNetworkInterfaceAddressEntryPtr)

struct QelNetworkInterfaceListenerManager {
  QelMutex lock;
  QelList_QelNetworkInterfaceAddressEntryPtr entries;  // few per transport: searched in order
  QelNetworkInterfaceMonitor* monitor;                 // while any address is watched
  QelUint8 stopped;
  QelAllocator* allocator;
};

struct QelNetworkInterfaceListener {
  QelNetworkInterfaceListener* self;  // what the handle points at
  QelNetworkInterfaceListenerCallback callback;
  void* userData;
  QelNetworkInterfaceListenerManager* manager;
  QelNetworkInterfaceAddressEntry* entry;            // while started
  QelListNode_QelNetworkInterfaceListenerPtr* node;  // in the entry's list
  QelCallbackGuard guard;
  QelUint8 started;
  QelUint8 releasePending;  // destructed from inside its own callback: freed when that returns
  QelAllocator* allocator;
};

QelNetworkInterfaceListenerManager* QelNetworkInterfaceListenerManagerConstruct(
    QelNetworkInterfaceListenerManager* manager, QelAllocator* allocator);
// Refuses new listeners and ends the manager's watch.
void QelNetworkInterfaceListenerManagerStop(QelNetworkInterfaceListenerManager* manager);
// After every listener was destroyed.
void QelNetworkInterfaceListenerManagerDestruct(QelNetworkInterfaceListenerManager* manager);

// A new listener; null once the manager is stopped.
QelNetworkInterfaceListener** QelNetworkInterfaceListenerConstruct(QelNetworkInterfaceListener** listener,
                                                                   QelNetworkInterfaceListenerManager* manager,
                                                                   QelNetworkInterfaceListenerCallback callback,
                                                                   void* userData, QelAllocator* allocator);
// Watches the IP address of the socket address.
QelBool QelNetworkInterfaceListenerStart(QelNetworkInterfaceListener** listener, const QelSocketAddress* address);
// No removal callback runs after it returns (it waits for one running on another thread).
QelBool QelNetworkInterfaceListenerStop(QelNetworkInterfaceListener** listener);
QelBool QelNetworkInterfaceListenerImplStop(QelNetworkInterfaceListener* listener);
// Stops and frees the listener; from inside its own removal callback, the
// listener is freed once that callback has returned.
void QelNetworkInterfaceListenerDestruct(QelNetworkInterfaceListener** listener);
