#pragma once

#include "Types/QelTypes.h"

namespace qel::webproxy {

// The category "QelWebProxyResolver"; -1 while the module is stopped.
QelInt ResolverCategory();
// The category "QelCsWebProxy" of proxy authentication and the proxy client.
QelInt ClientCategory();
// The category "QelCsZoketProxyUdp" of the proxy UDP transport.
QelInt ProxyUdpCategory();

}  // namespace qel::webproxy
