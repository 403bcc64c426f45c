#pragma once

#include "Os/QelTypes.h"

namespace qel::webproxy {

// The category "QelWebProxyResolver"; -1 while the module is stopped.
QelInt ResolverCategory();

}  // namespace qel::webproxy
