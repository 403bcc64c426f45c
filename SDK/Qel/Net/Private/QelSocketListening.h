// Opening a listening TCP socket with the socket layer's own status, which
// the transport reports when no listener can be made.
#pragma once

#include "Net/QelSocket.h"

namespace qel::net {

// Bound to the address and listening (backlog 64); on failure the socket is
// closed and the status says why (the port taken, the address not local...).
QelSocketStatus OpenTcpListening(QelSocket* socket, const QelSocketAddress* address);

}  // namespace qel::net
