// The relayed sockets of the TURN UDP transport.
#pragma once

#include "Turn/QelTurnUdpTransport.h"

namespace qel::turn {

// `other` is the first socket of a pair when this is the second.
QelTransportSocketBase* CreateUdpSocket(QelTurnUdpTransport* transport, const QelTransportAddress* local,
                                        QelBool evenPort, QelTurnSocket* other, QelInt* status);
QelBool CreateUdpSocketPair(QelTurnUdpTransport* transport, const QelTransportAddress* first,
                            const QelTransportAddress* second, QelTransportSocketBase** socket1,
                            QelTransportSocketBase** socket2, QelInt* status1, QelInt* status2);
void DestroyUdpSocket(QelTransportSocketBase* socket);

}  // namespace qel::turn
