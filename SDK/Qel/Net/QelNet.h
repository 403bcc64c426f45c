// The network layer: sockets and the socket engine, the transport plug-in
// interface, stream framers, the asynchronous sender, host-name resolution and
// network-interface monitoring.
#pragma once

#include "Net/QelAsyncSender.h"
#include "Net/QelHost.h"
#include "Net/QelHostService.h"
#include "Net/QelIpAddress.h"
#include "Net/QelNetModule.h"
#include "Net/QelNetworkInterface.h"
#include "Net/QelNetworkInterfaceListener.h"
#include "Net/QelNetworkInterfaceMonitor.h"
#include "Net/QelPacketStreamFramer.h"
#include "Net/QelRtpStreamFramer.h"
#include "Net/QelSocket.h"
#include "Net/QelSocketAddress.h"
#include "Net/QelSocketEngine.h"
#include "Net/QelSocketListener.h"
#include "Net/QelSocketStatus.h"
#include "Net/QelSocketTimerLoop.h"
#include "Net/QelStreamFramer.h"
#include "Net/QelTcpTransport.h"
#include "Net/QelTransportAddress.h"
#include "Net/QelTransportBuffer.h"
#include "Net/QelTransportCalls.h"
#include "Net/QelTransportManager.h"
#include "Net/QelTransportPlugIn.h"
#include "Net/QelUdpTransport.h"
