// In a network namespace the test makes (needs root): a UDP socket bound to a
// veth address is reported closed once that address is removed.
#include "Net/QelSocketTimerLoop.h"
#include "Net/QelTransportCalls.h"
#include "Net/QelUdpTransport.h"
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

class UdpNamespaceInterop : public qel::test::NamespaceTest {};

using qel::test::Ip;

struct ClosedReceiver {
  QelTransportReceiver base;
  QelTransportReceiverPlugIn table{};
  std::atomic<int> closed{0};
  std::atomic<QelInt> status{-1};
  static void OnClosed(QelTransportReceiver* receiver, QelTransportSocketBase*, QelInt status) {
    ClosedReceiver* self = reinterpret_cast<ClosedReceiver*>(receiver);
    self->status = status;
    ++self->closed;
  }
  static void OnPacket(QelTransportReceiver*, QelTransportSocketBase*, const void*, QelSizeT, QelTransport*,
                       const QelTransportAddress*, const QelSocketPacketInfo*) {}
  ClosedReceiver() {
    table.SocketClosed = OnClosed;
    table.ProcessPacket = OnPacket;
    base.table = &table;
  }
};

template <class Condition>
bool Eventually(Condition condition) {
  for (int i = 0; i < 1000 && !condition(); ++i) QelThreadSleep(10000000);
  return condition();
}

TEST_F(UdpNamespaceInterop, SocketIsReportedClosedWhenItsAddressGoes) {
  InNamespace([] {
    ASSERT_EQ(Ip("link add qel0 type veth peer name qel1"), 0);
    ASSERT_EQ(Ip("addr add 192.0.2.1/24 dev qel0"), 0);
    ASSERT_EQ(Ip("link set qel0 up"), 0);
    ASSERT_EQ(Ip("link set qel1 up"), 0);
    ASSERT_TRUE(qel::test::WaitUntilInterfaceRuns("qel0"));
    QelSocketTimerLoop loop;
    ASSERT_NE(QelSocketTimerLoopConstruct(&loop, "Sockets-0", QelThreadGetNormalPriority(), QelAllocatorGetDefault()),
              nullptr);
    QelUdpTransport udp;
    ASSERT_NE(QelUdpTransportConstructSingle(&udp, QelSocketTimerLoopGetSocketEngine(&loop), QelAllocatorGetDefault()),
              nullptr);
    QelTransport* transport = QelUdpTransportGetBase(&udp);
    QelTransportAddress local;
    ASSERT_NE(QelTransportAddressConstructFromString(&local, transport, "192.0.2.1:0", 11), nullptr);
    QelInt status = 0;
    QelTransportSocketBase* socket = QelTransportCreateSocket(transport, &local, &status);
    ASSERT_NE(socket, nullptr) << status;
    ClosedReceiver receiver;
    ASSERT_TRUE(QelTransportSocketStart(socket, &receiver.base, &status));
    EXPECT_EQ(receiver.closed, 0);

    ASSERT_EQ(Ip("addr del 192.0.2.1/24 dev qel0"), 0);
    EXPECT_TRUE(Eventually([&] { return receiver.closed == 1; }));
    EXPECT_EQ(receiver.status, QEL_SOCKETSTATUS_NetworkDown);

    QelTransportSocketStop(socket);
    QelTransportDestroySocket(transport, socket);
    QelTransportAddressDestruct(&local);
    QelUdpTransportDestruct(&udp);
    QelSocketTimerLoopDestruct(&loop);
  });
}

// The watch of the address is freed once its callback has returned.
TEST_F(UdpNamespaceInterop, ASocketMayBeDestroyedFromInsideItsClosedReport) {
  InNamespace([] {
    ASSERT_EQ(Ip("link add qel0 type veth peer name qel1"), 0);
    ASSERT_EQ(Ip("addr add 192.0.2.1/24 dev qel0"), 0);
    ASSERT_EQ(Ip("link set qel0 up"), 0);
    ASSERT_EQ(Ip("link set qel1 up"), 0);
    ASSERT_TRUE(qel::test::WaitUntilInterfaceRuns("qel0"));
    QelSocketTimerLoop loop;
    ASSERT_NE(QelSocketTimerLoopConstruct(&loop, "Sockets-0", QelThreadGetNormalPriority(), QelAllocatorGetDefault()),
              nullptr);
    QelUdpTransport udp;
    ASSERT_NE(QelUdpTransportConstructSingle(&udp, QelSocketTimerLoopGetSocketEngine(&loop), QelAllocatorGetDefault()),
              nullptr);
    struct Destroyer {
      QelTransportReceiver base;
      QelTransportReceiverPlugIn table{};
      QelTransport* transport;
      std::atomic<int> closed{0};
    } destroyer;
    destroyer.transport = QelUdpTransportGetBase(&udp);
    destroyer.table.SocketClosed = [](QelTransportReceiver* receiver, QelTransportSocketBase* socket, QelInt) {
      Destroyer* self = reinterpret_cast<Destroyer*>(receiver);
      QelTransportSocketStop(socket);
      QelTransportDestroySocket(self->transport, socket);
      ++self->closed;
    };
    destroyer.table.ProcessPacket = ClosedReceiver::OnPacket;
    destroyer.base.table = &destroyer.table;
    QelTransportAddress local;
    ASSERT_NE(QelTransportAddressConstructFromString(&local, destroyer.transport, "192.0.2.1:0", 11), nullptr);
    QelInt status = 0;
    QelTransportSocketBase* socket = QelTransportCreateSocket(destroyer.transport, &local, &status);
    QelTransportAddressDestruct(&local);
    ASSERT_NE(socket, nullptr) << status;
    ASSERT_TRUE(QelTransportSocketStart(socket, &destroyer.base, &status));
    ASSERT_EQ(Ip("addr del 192.0.2.1/24 dev qel0"), 0);
    EXPECT_TRUE(Eventually([&] { return destroyer.closed == 1; }));
    QelUdpTransportDestruct(&udp);
    QelSocketTimerLoopDestruct(&loop);
  });
}

}  // namespace
