// Subscriptions to changes of the machine's interfaces. One process-wide
// manager thread, "Network Interface Manager", polls the interface list
// (every second while anybody subscribes), classifies each change and calls
// its subscribers one at a time, in subscription order, without its lock.
#pragma once

#include "Net/QelNetworkInterface.h"
#include "Os/QelBinarySemaphore.h"
#include "Os/QelConditionInline.h"
#include "Os/QelList.h"
#include "Os/QelMutex.h"
#include "Os/QelThread.h"
#include "Os/QelThreadId.h"
#include "Os/QelTime.h"
#include "Types/QelTypes.h"

struct QelNetworkInterfaceMonitor;
struct QelNetworkInterfaceManager;

typedef void (*QelNetworkInterfaceMonitorCallback)(QelNetworkInterfaceMonitor* monitor,
                                                   const QelVector_QelNetworkInterface* interfaces, void* userData);

typedef QelNetworkInterfaceMonitor* QelNetworkInterfaceMonitorPtr;
QEL_LIST_DECLARE(QelNetworkInterfaceMonitorPtr)

enum QelNetworkInterfaceManagerState : QelInt {
  QEL_NETWORKINTERFACEMANAGER_STATE_Running = 0,
  QEL_NETWORKINTERFACEMANAGER_STATE_Stopping = 1,
  QEL_NETWORKINTERFACEMANAGER_STATE_Stopped = 2,
};

struct QelNetworkInterfaceManager {
  QelThread thread;
  QelBinarySemaphore wake;
  QelInt state;  // a QelNetworkInterfaceManagerState
  QelMutex lock;
  QelCondition condition;  // signalled after each callback and when the thread stops
  QelVector_QelNetworkInterface interfaces;
  QelList_QelNetworkInterfaceMonitorPtr monitors;
  QelListNode_QelNetworkInterfaceMonitorPtr* currentNode;
  QelListNode_QelNetworkInterfaceMonitorPtr* nextNode;
  QelThreadId dispatchingThread;
  QelUint8 dispatching;
  QelUint8 linkLocalOnlyChange;        // carried from the previous check
  QelUint8 activeLinkLocalOnlyChange;  // carried from the previous check
  QelInt references;                   // monitors holding the manager
  QelAllocator* allocator;
};

struct QelNetworkInterfaceMonitor {
  QelNetworkInterfaceMonitorCallback callback;
  void* userData;
  QelNetworkInterfaceManager* manager;
  QelListNode_QelNetworkInterfaceMonitorPtr* node;  // null when not subscribed
  QelTime pollInterval;
  QelUint8 reportNow;
  QelUint8 activeOnly;
  QelUint8 deferLinkLocal;
};

// Obtains (making on first use) the process-wide manager, which allocates
// from a malloc allocator of its own, never from `allocator`: it outlives the
// monitor that made it while others hold it.
QelBool QelNetworkInterfaceMonitorConstruct(QelNetworkInterfaceMonitor* monitor, QelAllocator* allocator);
// Stops and releases the manager; the last release destroys it.
void QelNetworkInterfaceMonitorDestruct(QelNetworkInterfaceMonitor* monitor);
// The first call back comes at the next check, changed or not.
QelBool QelNetworkInterfaceMonitorStart(QelNetworkInterfaceMonitor* monitor,
                                        QelNetworkInterfaceMonitorCallback callback, void* userData);
// From another thread it returns after this monitor's running callback.
void QelNetworkInterfaceMonitorStop(QelNetworkInterfaceMonitor* monitor);
QelBool QelNetworkInterfaceMonitorIsStarted(const QelNetworkInterfaceMonitor* monitor);
QelBool QelNetworkInterfaceMonitorGetInterfaces(QelNetworkInterfaceMonitor* monitor,
                                                QelVector_QelNetworkInterface* interfaces);
// Wakes the manager thread for a check now.
QelBool QelNetworkInterfaceMonitorCheckNow(QelNetworkInterfaceMonitor* monitor);
QelBool QelNetworkInterfaceMonitorGetActiveOnly(const QelNetworkInterfaceMonitor* monitor);
void QelNetworkInterfaceMonitorSetActiveOnly(QelNetworkInterfaceMonitor* monitor, QelBool activeOnly);
QelBool QelNetworkInterfaceMonitorGetDeferLinkLocal(const QelNetworkInterfaceMonitor* monitor);
void QelNetworkInterfaceMonitorSetDeferLinkLocal(QelNetworkInterfaceMonitor* monitor, QelBool deferLinkLocal);
QelBool QelNetworkInterfaceMonitorIsInsideCallback(const QelNetworkInterfaceMonitor* monitor);
