// A component discovery found, as the service registers it: the registry's
// record with a connectivity monitor that pings the component's address
// once monitoring is started. The service's operations below find the
// monitor through the registry.
#pragma once

#include "Os/QelTime.h"
#include "Xmpp/QelXmppComponentManagement.h"
#include "Xmpp/QelXmppConnectivityMonitor.h"

struct QelXmppService;

struct QelXmppRemoteComponent {
  QelXmppComponentInfo info;  // first: what the registry shares
  QelXmppConnectivityMonitor monitor;
  QelXmppService* service;
};

// A new component in `out` (one use), or null with nothing kept.
QelSharedPtr_QelXmppComponentInfo* QelXmppRemoteComponentCreate(QelSharedPtr_QelXmppComponentInfo* out,
                                                                const QelString* address,
                                                                const QelVector_QelString* features,
                                                                QelXmppService* service);

// Each looks the address up; an unknown address (or a record registered
// without a monitor) is logged and changes nothing. The intervals go to the
// monitor unchanged: its retry and its steady period.
QelBool QelXmppServiceStartComponentMonitoring(QelXmppService* service, const char* address, QelTime shortestInterval,
                                               QelTime longestInterval);
void QelXmppServiceStopComponentMonitoring(QelXmppService* service, const char* address);
// Traffic with the component: QEL_XMPPCONNECTIVITY_Success or _Error.
QelBool QelXmppServiceComponentConnectivityUpdate(QelXmppService* service, const char* address, QelInt status);
