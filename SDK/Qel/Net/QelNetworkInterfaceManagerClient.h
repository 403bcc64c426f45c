// One object's subscription to the process-wide network interface manager, in
// the form the client objects use: a change function with a context of their
// own over a monitor.
#pragma once

#include "Net/QelNetworkInterfaceMonitor.h"

typedef void (*QelNetworkInterfaceManagerClientChange)(void* context, const QelVector_QelNetworkInterface* interfaces);

struct QelNetworkInterfaceManagerClient {
  QelNetworkInterfaceMonitor monitor;
  QelNetworkInterfaceManagerClientChange change;
  void* context;
};

// Null when the manager cannot be had.
QelNetworkInterfaceManagerClient* QelNetworkInterfaceManagerClientConstruct(QelNetworkInterfaceManagerClient* client,
                                                                            QelAllocator* allocator);
void QelNetworkInterfaceManagerClientDestruct(QelNetworkInterfaceManagerClient* client);
// The first change comes at the manager's next check, changed or not.
QelBool QelNetworkInterfaceManagerClientStart(QelNetworkInterfaceManagerClient* client,
                                              QelNetworkInterfaceManagerClientChange change, void* context);
// Returns after a change function running on the manager's thread.
void QelNetworkInterfaceManagerClientStop(QelNetworkInterfaceManagerClient* client);
// False while the manager has no list yet.
QelBool QelNetworkInterfaceManagerClientGetInterfaces(QelNetworkInterfaceManagerClient* client,
                                                      QelVector_QelNetworkInterface* interfaces);
