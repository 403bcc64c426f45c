// The module's log categories, valid while the module is started.
#pragma once

#include "Os/QelLog.h"
#include "Types/QelTypes.h"

namespace qel::net {

QelInt TransportCategory();
QelInt SocketEngineCategory();
QelInt AsyncSenderCategory();
QelInt NetworkInterfaceCategory();

}  // namespace qel::net

#define QEL_NET_LOG(level, category, ...) QEL_LOG((level), ::qel::net::category(), __VA_ARGS__)
