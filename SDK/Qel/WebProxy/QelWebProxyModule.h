// Start and stop of web-proxy discovery: its log category. Start it before
// constructing a resolver.
#pragma once

#include "Os/QelTypes.h"

// Use-counted; the first start registers the category "QelWebProxyResolver".
QelBool QelWebProxyInitialize(void);
void QelWebProxyUninitialize(void);
