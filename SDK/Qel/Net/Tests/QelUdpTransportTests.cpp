// The UDP transport reached through the transport manager, on a network
// thread: datagrams both ways over IPv4 and IPv6, the largest datagram, port
// ranges and pairs, a busy port, and a Python socket as the far end.
#include "Net/QelSocketTimerLoop.h"
#include "Net/QelTransportCalls.h"
#include "Net/QelTransportManager.h"
#include "Net/QelUdpTransport.h"
#include "Net/Tests/QelNetTestSupport.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelThread.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <condition_variable>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Packet {
  std::string data;
  QelSocketAddress source;
  bool terminated;
  QelThread* thread;
};

// Collects what a socket receives.
struct Receiver {
  QelTransportReceiver base;
  QelTransportReceiverPlugIn table{};
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<Packet> packets;

  Receiver() {
    table.ProcessPacket = OnPacket;
    base.table = &table;
  }
  static void OnPacket(QelTransportReceiver* receiver, QelTransportSocketBase*, const void* data, QelSizeT length,
                       QelTransport*, const QelTransportAddress* source, const QelSocketPacketInfo*) {
    Receiver* self = reinterpret_cast<Receiver*>(receiver);
    const char* bytes = static_cast<const char*>(data);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->packets.push_back({std::string(bytes, length), *QelTransportAddressGetSocketAddress(source),
                             bytes[length] == 0, QelThreadGetCurrent()});
    self->arrived.notify_all();
  }
  bool WaitFor(QelSizeT count) {
    std::unique_lock<std::mutex> lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(10), [&] { return packets.size() >= count; });
  }
};

class UdpTransportTest : public qel::test::NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    ASSERT_NE(QelSocketTimerLoopConstruct(&loop_, "Sockets-0", QelThreadGetNormalPriority(), QelAllocatorGetDefault()),
              nullptr);
    ASSERT_NE(
        QelUdpTransportConstructSingle(&udp_, QelSocketTimerLoopGetSocketEngine(&loop_), QelAllocatorGetDefault()),
        nullptr);
    ASSERT_TRUE(QelTransportManagerRegisterTransport(QelTransportManagerGetDefault(), QelUdpTransportGetBase(&udp_)));
    transport_ = QelTransportManagerGetTransport(QelTransportManagerGetDefault(), "UDP");
    ASSERT_NE(transport_, nullptr);
  }
  void TearDown() override {
    for (QelTransportSocketBase* socket : sockets_) QelTransportDestroySocket(transport_, socket);
    QelSocketTimerLoopStop(&loop_);  // no callback runs while the transport goes
    QelTransportManagerUnregisterTransport(QelTransportManagerGetDefault(), QelUdpTransportGetBase(&udp_));
    QelUdpTransportDestruct(&udp_);
    QelSocketTimerLoopDestruct(&loop_);
    NetTest::TearDown();
  }

  QelTransportAddress Address(const char* text) {
    QelTransportAddress address;
    EXPECT_NE(QelTransportAddressConstructFromString(&address, transport_, text, std::strlen(text)), nullptr) << text;
    return address;
  }

  QelTransportSocketBase* Open(const char* text, QelInt* status = nullptr) {
    QelTransportAddress address = Address(text);
    QelInt scratch = 0;
    QelTransportSocketBase* socket = QelTransportCreateSocket(transport_, &address, status ? status : &scratch);
    QelTransportAddressDestruct(&address);
    if (socket != nullptr) sockets_.push_back(socket);
    return socket;
  }

  void Forget(QelTransportSocketBase* socket) {
    std::erase(sockets_, socket);
    QelTransportDestroySocket(transport_, socket);
  }

  static QelSocketAddress LocalOf(QelTransportSocketBase* socket) {
    QelTransportAddress local;
    EXPECT_TRUE(QelTransportSocketGetLocalAddress(socket, &local));
    const QelSocketAddress address = *QelTransportAddressGetSocketAddress(&local);
    QelTransportAddressDestruct(&local);
    return address;
  }

  bool SendTo(QelTransportSocketBase* socket, const QelSocketAddress& target, const std::string& data) {
    QelTransportAddress remote;
    QelTransportAddressConstructFromSocketAddress(&remote, transport_, &target);
    QelInt state = 0;
    QelTransportConnection* connection = QelTransportSocketCreateConnection(socket, &remote, nullptr, &state, nullptr);
    QelTransportAddressDestruct(&remote);
    if (connection == nullptr || state != 1) return false;
    const bool sent = QelTransportConnectionSend(connection, data.data(), data.size());
    QelTransportSocketDestroyConnection(socket, connection);
    return sent;
  }

  QelSocketTimerLoop loop_;
  QelUdpTransport udp_;
  QelTransport* transport_ = nullptr;
  std::vector<QelTransportSocketBase*> sockets_;
};

TEST_F(UdpTransportTest, DescribesItself) {
  EXPECT_STREQ(QelTransportGetAddressType(transport_), "UDP");
  EXPECT_FALSE(QelTransportIsReliable(transport_));
  EXPECT_TRUE(QelTransportIsDatagram(transport_));
  EXPECT_TRUE(QelTransportIsMessageOriented(transport_));
  EXPECT_FALSE(QelTransportIsRelayed(transport_));
}

class UdpFamilies : public UdpTransportTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UdpFamilies, DatagramsArriveOnTheNetworkThreadWithTheirSource) {
  QelTransportSocketBase* a = Open(GetParam());
  QelTransportSocketBase* b = Open(GetParam());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  Receiver receiverA;
  Receiver receiverB;
  ASSERT_TRUE(QelTransportSocketStart(a, &receiverA.base, nullptr));
  ASSERT_TRUE(QelTransportSocketStart(b, &receiverB.base, nullptr));
  ASSERT_TRUE(SendTo(b, LocalOf(a), "hello"));
  ASSERT_TRUE(receiverA.WaitFor(1));
  EXPECT_EQ(receiverA.packets[0].data, "hello");
  EXPECT_TRUE(receiverA.packets[0].terminated);
  EXPECT_EQ(receiverA.packets[0].thread, &loop_.thread);
  const QelSocketAddress fromB = LocalOf(b);
  EXPECT_EQ(receiverA.packets[0].source.port, fromB.port);
  ASSERT_TRUE(SendTo(a, receiverA.packets[0].source, "back"));
  ASSERT_TRUE(receiverB.WaitFor(1));
  EXPECT_EQ(receiverB.packets[0].data, "back");
  EXPECT_TRUE(QelTransportSocketStop(a));
  EXPECT_TRUE(QelTransportSocketStop(b));
}

INSTANTIATE_TEST_SUITE_P(Loopback, UdpFamilies, ::testing::Values("127.0.0.1:0", "[::1]:0"));

TEST_F(UdpTransportTest, LargestDatagramArrivesWholeAndTerminated) {
  QelTransportSocketBase* a = Open("127.0.0.1:0");
  QelTransportSocketBase* b = Open("127.0.0.1:0");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  Receiver receiver;
  ASSERT_TRUE(QelTransportSocketStart(a, &receiver.base, nullptr));
  const std::string big(65507, 'x');  // the largest IPv4 payload
  ASSERT_TRUE(SendTo(b, LocalOf(a), big));
  ASSERT_TRUE(receiver.WaitFor(1));
  EXPECT_EQ(receiver.packets[0].data.size(), big.size());
  EXPECT_TRUE(receiver.packets[0].terminated);
}

TEST_F(UdpTransportTest, BusyPortIsRefused) {
  QelTransportSocketBase* first = Open("127.0.0.1:0");
  ASSERT_NE(first, nullptr);
  const std::string taken = "127.0.0.1:" + std::to_string(LocalOf(first).port);
  QelInt status = 0;
  EXPECT_EQ(Open(taken.c_str(), &status), nullptr);
  EXPECT_EQ(status, QEL_SOCKETSTATUS_AddressInUse);
}

TEST_F(UdpTransportTest, PortComesFromTheAddressRange) {
  QelTransportAddress address = Address("127.0.0.1:0");
  QelTransportAddressSetMinPort(&address, 40000);
  QelTransportAddressSetMaxPort(&address, 40009);
  QelInt status = 0;
  QelTransportSocketBase* socket = QelTransportCreateSocket(transport_, &address, &status);
  ASSERT_NE(socket, nullptr) << status;
  sockets_.push_back(socket);
  const QelUint16 port = LocalOf(socket).port;
  EXPECT_GE(port, 40000);
  EXPECT_LE(port, 40009);
  QelTransportAddressDestruct(&address);
}

struct PairResult {
  bool opened;
  QelUint16 first;
  QelUint16 second;
};

class UdpPairs : public UdpTransportTest {
 protected:
  PairResult OpenPair(QelUint16 low, QelUint16 high) {
    QelTransportAddress address = Address("127.0.0.1:0");
    QelTransportAddressSetMinPort(&address, low);
    QelTransportAddressSetMaxPort(&address, high);
    QelTransportSocketBase* one = nullptr;
    QelTransportSocketBase* two = nullptr;
    QelInt status1 = 0, status2 = 0;
    const bool opened = QelTransportCreateSocketPair(transport_, &address, nullptr, &one, &two, &status1, &status2);
    QelTransportAddressDestruct(&address);
    if (!opened) return {false, 0, 0};
    PairResult result{true, LocalOf(one).port, LocalOf(two).port};
    sockets_.push_back(one);
    sockets_.push_back(two);
    return result;
  }
};

TEST_F(UdpPairs, WholeRangeGivesAnEvenPortAndTheNext) {
  const PairResult pair = OpenPair(0, 65535);
  ASSERT_TRUE(pair.opened);
  EXPECT_EQ(pair.first % 2, 0);
  EXPECT_EQ(pair.second, pair.first + 1);
}

TEST_F(UdpPairs, RangeOfOnePairUsesIt) {
  const PairResult pair = OpenPair(41000, 41001);
  ASSERT_TRUE(pair.opened);
  EXPECT_EQ(pair.first, 41000);
  EXPECT_EQ(pair.second, 41001);
  EXPECT_FALSE(OpenPair(41000, 41001).opened);  // both ports now taken
}

TEST_F(UdpPairs, RangeWithoutAPairFails) { EXPECT_FALSE(OpenPair(41001, 41002).opened); }

TEST_F(UdpPairs, ExplicitPortsAreOpenedAsGiven) {
  QelTransportAddress first = Address("127.0.0.1:41010");
  QelTransportSocketBase* one = nullptr;
  QelTransportSocketBase* two = nullptr;
  QelInt status1 = 0, status2 = 0;
  ASSERT_TRUE(QelTransportCreateSocketPair(transport_, &first, nullptr, &one, &two, &status1, &status2));
  sockets_.push_back(one);
  sockets_.push_back(two);
  EXPECT_EQ(LocalOf(one).port, 41010);
  EXPECT_EQ(LocalOf(two).port, 41011);
  QelTransportAddressDestruct(&first);
}

// A receiver may destroy its socket from its own callback while more
// datagrams wait: the burst ends there.
TEST_F(UdpTransportTest, ReceiverDestroysItsSocketWhileDatagramsWait) {
  QelTransportSocketBase* a = Open("127.0.0.1:0");
  QelTransportSocketBase* b = Open("127.0.0.1:0");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  struct Destroyer {
    QelTransportReceiver base;
    QelTransportReceiverPlugIn table{};
    QelTransport* transport;
    std::atomic<int> calls{0};
    static void OnPacket(QelTransportReceiver* receiver, QelTransportSocketBase* socket, const void*, QelSizeT,
                         QelTransport*, const QelTransportAddress*, const QelSocketPacketInfo*) {
      Destroyer* self = reinterpret_cast<Destroyer*>(receiver);
      if (self->calls++ == 0) QelTransportDestroySocket(self->transport, socket);
    }
  } destroyer;
  destroyer.table.ProcessPacket = Destroyer::OnPacket;
  destroyer.base.table = &destroyer.table;
  destroyer.transport = transport_;
  std::erase(sockets_, a);
  const QelSocketAddress target = LocalOf(a);
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(SendTo(b, target, "x"));
  ASSERT_TRUE(QelTransportSocketStart(a, &destroyer.base, nullptr));
  for (int i = 0; i < 1000 && destroyer.calls == 0; ++i) QelThreadSleep(1000000);
  EXPECT_EQ(destroyer.calls, 1);
}

// A Python socket answers every datagram with "echo:" and the datagram.
class UdpPythonInterop : public UdpTransportTest {};

TEST_F(UdpPythonInterop, PythonSocketEchoes) {
  if (access("/usr/bin/python3", X_OK) != 0) {
    if (std::getenv("CI") != nullptr && std::string(std::getenv("CI")) == "true") FAIL() << "python3 missing";
    GTEST_SKIP() << "python3 missing";
  }
  const char* script =
      "/usr/bin/python3 -c \"import socket,sys\n"
      "s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
      "s.bind(('127.0.0.1',0)); s.settimeout(10)\n"
      "print(s.getsockname()[1], flush=True)\n"
      "d,a=s.recvfrom(2000); s.sendto(b'echo:'+d,a)\"";
  FILE* peer = popen(script, "r");
  ASSERT_NE(peer, nullptr);
  unsigned port = 0;
  ASSERT_EQ(std::fscanf(peer, "%u", &port), 1);
  QelTransportSocketBase* socket = Open("127.0.0.1:0");
  ASSERT_NE(socket, nullptr);
  Receiver receiver;
  ASSERT_TRUE(QelTransportSocketStart(socket, &receiver.base, nullptr));
  QelSocketAddress target = qel::test::Loopback(QEL_ADDRESSFAMILY_IPv4, static_cast<QelUint16>(port));
  ASSERT_TRUE(SendTo(socket, target, "ping"));
  ASSERT_TRUE(receiver.WaitFor(1));
  EXPECT_EQ(receiver.packets[0].data, "echo:ping");
  EXPECT_EQ(receiver.packets[0].source.port, port);
  EXPECT_EQ(pclose(peer), 0);
}

}  // namespace
