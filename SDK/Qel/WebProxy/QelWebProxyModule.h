// Start and stop of the web-proxy client: its log categories. Start it before
// constructing a resolver or authenticating to a proxy.
#pragma once

#include "Types/QelTypes.h"

// Use-counted; the first start registers the categories "QelWebProxyResolver"
// and "QelCsWebProxy".
QelBool QelWebProxyInitialize(void);
void QelWebProxyUninitialize(void);
