// The relayed sockets of the TURN transports.
#pragma once

#include "Turn/QelTurnTransport.h"

namespace qel::turn {

// `other` is the first socket of a pair when this is the second (TURN UDP).
QelTransportSocketBase* CreateSocket(QelTurnTransport* transport, const QelTransportAddress* local, QelBool evenPort,
                                     QelTurnSocket* other, QelInt* status);
QelBool CreateSocketPair(QelTurnTransport* transport, const QelTransportAddress* first,
                         const QelTransportAddress* second, QelTransportSocketBase** socket1,
                         QelTransportSocketBase** socket2, QelInt* status1, QelInt* status2);
void DestroySocket(QelTransportSocketBase* socket);

}  // namespace qel::turn
