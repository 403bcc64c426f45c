// The socket an HTTP or WebSocket client opens its connections from.
#pragma once

#include "Net/QelTransportPlugIn.h"

namespace qel::http {

// On `local` when given, else on the transport's default address in active
// mode; null when the transport refuses.
QelTransportSocketBase* CreateOutgoingSocket(QelTransport* transport, const QelTransportAddress* local);

}  // namespace qel::http
