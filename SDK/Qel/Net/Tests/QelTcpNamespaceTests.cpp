// In a network namespace the test makes (needs root): when the local address
// of TCP sockets and connections goes away, the listening socket is reported
// closed, connected connections closed and a connecting one failed, each with
// status 9 ("Network down").
#include "Net/QelSocketTimerLoop.h"
#include "Net/QelTcpTransport.h"
#include "Net/QelTransportCalls.h"
#include "Net/Tests/QelNetTestSupport.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelThread.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {

class TcpNamespaceInterop : public qel::test::NamespaceTest {};

using qel::test::Ip;

// Counts what a socket and its connections report.
struct Events {
  QelTransportReceiver base;
  QelTransportReceiverPlugIn table{};
  std::atomic<QelTransportConnection*> accepted{nullptr};
  std::atomic<int> socketClosed{0};
  std::atomic<int> connectCompletes{0};
  std::atomic<int> connected{0};
  std::atomic<int> closes{0};
  std::atomic<QelInt> lastStatus{-1};

  Events() {
    table.NewConnection = [](QelTransportReceiver* r, QelTransportSocketBase*, QelTransportConnection* connection,
                             QelTransport*) -> void* {
      Of(r)->accepted = connection;
      return r;
    };
    table.SocketClosed = [](QelTransportReceiver* r, QelTransportSocketBase*, QelInt status) {
      Of(r)->lastStatus = status;
      ++Of(r)->socketClosed;
    };
    table.ConnectComplete = [](QelTransportReceiver* r, QelTransportConnection*, void*, QelUint8 success,
                               QelInt status) {
      Of(r)->lastStatus = status;
      Of(r)->connected += success ? 1 : 0;
      ++Of(r)->connectCompletes;
    };
    table.ConnectionClosed = [](QelTransportReceiver* r, QelTransportConnection*, void*, QelInt status) {
      Of(r)->lastStatus = status;
      ++Of(r)->closes;
    };
    table.ProcessData = [](QelTransportReceiver*, QelTransportConnection*, void*, const void*, QelSizeT, QelUint8,
                           const QelSocketPacketInfo*) {};
    base.table = &table;
  }
  static Events* Of(QelTransportReceiver* receiver) { return reinterpret_cast<Events*>(receiver); }
};

template <class Condition>
bool TcpNamespaceEventually(Condition condition) {
  for (int i = 0; i < 1000 && !condition(); ++i) QelThreadSleep(10000000);
  return condition();
}

QelTransportConnection* Connect(QelTransport* transport, QelTransportSocketBase* socket, QelSocketAddress target) {
  QelTransportAddress remote;
  QelTransportAddressConstructFromSocketAddress(&remote, transport, &target);
  QelInt state = 0;
  QelInt status = 0;
  QelTransportConnection* connection = QelTransportSocketCreateConnection(socket, &remote, nullptr, &state, &status);
  QelTransportAddressDestruct(&remote);
  return connection;
}

TEST_F(TcpNamespaceInterop, LosingTheLocalAddressEndsSocketsAndConnections) {
  InNamespace([] {
    ASSERT_EQ(Ip("link add qel0 type veth peer name qel1"), 0);
    ASSERT_EQ(Ip("addr add 192.0.2.1/24 dev qel0"), 0);
    ASSERT_EQ(Ip("link set qel0 up"), 0);
    ASSERT_EQ(Ip("link set qel1 up"), 0);
    // Nobody answers for .99: a connect to it stays under way.
    ASSERT_EQ(Ip("neigh add 192.0.2.99 lladdr 02:00:5e:00:00:99 dev qel0 nud permanent"), 0);
    QelSocketTimerLoop loop;
    ASSERT_NE(QelSocketTimerLoopConstruct(&loop, "Sockets-0", QelThreadGetNormalPriority(), QelAllocatorGetDefault()),
              nullptr);
    QelTcpTransport tcp;
    ASSERT_NE(QelTcpTransportConstructSingle(&tcp, QelSocketTimerLoopGetSocketEngine(&loop), QelAllocatorGetDefault()),
              nullptr);
    QelTransport* transport = QelTcpTransportGetBase(&tcp);

    QelTransportAddress local;
    ASSERT_NE(QelTransportAddressConstructFromString(&local, transport, "192.0.2.1:0", 11), nullptr);
    QelInt status = 0;
    QelTransportSocketBase* listening = QelTransportCreateSocket(transport, &local, &status);
    QelTransportAddressDestruct(&local);
    ASSERT_NE(listening, nullptr) << status;
    Events server;
    ASSERT_TRUE(QelTransportSocketStart(listening, &server.base, &status));
    QelTransportAddress bound;
    ASSERT_TRUE(QelTransportSocketGetLocalAddress(listening, &bound));
    const QelSocketAddress target = *QelTransportAddressGetSocketAddress(&bound);
    QelTransportAddressDestruct(&bound);

    QelTransportAddress none;
    QelTransportAddressConstruct(&none, transport);
    QelTransportSocketBase* client = QelTransportCreateSocket(transport, &none, &status);
    QelTransportAddressDestruct(&none);
    ASSERT_NE(client, nullptr);
    Events connectedSide;
    ASSERT_TRUE(QelTransportSocketStart(client, &connectedSide.base, &status));
    QelTransportConnection* outgoing = Connect(transport, client, target);
    ASSERT_NE(outgoing, nullptr);
    ASSERT_TRUE(TcpNamespaceEventually([&] { return connectedSide.connected == 1 && server.accepted != nullptr; }));

    QelTransportAddressConstruct(&none, transport);
    QelTransportSocketBase* pendingClient = QelTransportCreateSocket(transport, &none, &status);
    QelTransportAddressDestruct(&none);
    ASSERT_NE(pendingClient, nullptr);
    Events pendingSide;
    ASSERT_TRUE(QelTransportSocketStart(pendingClient, &pendingSide.base, &status));
    QelSocketAddress silent{};
    ASSERT_TRUE(QelSocketAddressConstructFromString(&silent, "192.0.2.99:9", 12));
    QelTransportConnection* pending = Connect(transport, pendingClient, silent);
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(QelTransportConnectionGetState(pending), QEL_TCPCONNECTION_STATE_Connecting);

    ASSERT_EQ(Ip("addr del 192.0.2.1/24 dev qel0"), 0);
    EXPECT_TRUE(TcpNamespaceEventually([&] { return server.socketClosed == 1 && server.closes == 1; }));
    EXPECT_TRUE(TcpNamespaceEventually([&] { return connectedSide.closes == 1; }));
    EXPECT_TRUE(TcpNamespaceEventually([&] { return pendingSide.connectCompletes == 1; }));
    EXPECT_EQ(server.lastStatus, QEL_SOCKETSTATUS_NetworkDown);
    EXPECT_EQ(connectedSide.lastStatus, QEL_SOCKETSTATUS_NetworkDown);
    EXPECT_EQ(pendingSide.connected, 0);
    EXPECT_EQ(pendingSide.lastStatus, QEL_SOCKETSTATUS_NetworkDown);
    EXPECT_EQ(QelTransportConnectionGetState(pending), QEL_TCPCONNECTION_STATE_Closed);

    QelTransportSocketDestroyConnection(pendingClient, pending);
    QelTransportSocketDestroyConnection(client, outgoing);
    QelTransportSocketDestroyConnection(listening, server.accepted);
    QelTransportDestroySocket(transport, pendingClient);
    QelTransportDestroySocket(transport, client);
    QelTransportSocketStop(listening);
    QelTransportDestroySocket(transport, listening);
    QelSocketTimerLoopStop(&loop);
    QelTcpTransportDestruct(&tcp);
    QelSocketTimerLoopDestruct(&loop);
  });
}

}  // namespace
