// The module's log categories, registered on first use.
#pragma once

#include "Os/QelLog.h"
#include "Types/QelTypes.h"

namespace qel::http {

// Connections and endpoints, client side included.
QelInt ConnectionCategory();
QelInt ServerCategory();
// WebSocket connections and the WebSocket transport.
QelInt WebsocketCategory();

}  // namespace qel::http

#define QEL_HTTP_LOG(level, category, ...) QEL_LOG((level), ::qel::http::category(), __VA_ARGS__)
