// Start and stop of the network layer: its log categories and the process-wide
// state of name resolution. Every user of sockets, engines and transports
// starts it first.
#pragma once

#include "Types/QelTypes.h"

// Use-counted; the first start registers the categories "QelTransport",
// "QelSocketEngine", "QelAsyncSender" and "QelNetworkInterface", and builds the default
// transport manager.
QelBool QelTransportInitialize(void);
// The last stop stops and destroys the default host service.
void QelTransportUninitialize(void);
