// What the proxy UDP transport tests run against: a scripted proxy (Python)
// on loopback with the events it logs, a plain UDP peer, and the transport
// over TCP with a timer manager whose clock the test moves.
#pragma once

#include "Net/QelSocketTimerLoop.h"
#include "Net/QelTcpTransport.h"
#include "Net/QelTransportCalls.h"
#include "Net/Tests/QelNetTestSupport.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelThread.h"
#include "Os/QelTimer.h"
#include "Support/QelPeerProcess.h"
#include "WebProxy/QelCsZoketProxyUdpTransport.h"
#include "WebProxy/QelWebProxyModule.h"
#include "WebProxy/Tests/QelScriptedProxyStub.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qel::test {

// One line of the proxy's log: a message it read, or the end of a stream.
struct ProxyEvent {
  int stream = 0;
  bool closed = false;
  QelUint type = 0;
  QelUint value = 0;
  std::string body;
};

// The scripted proxy UDP server; its log has one event a line.
class ZoketProxyStub : public ScriptedProxyStub {
 public:
  explicit ZoketProxyStub(const char* mode, bool tls = false)
      : ScriptedProxyStub("zoket_proxy_stub.py", mode, tls, "events") {}

  std::vector<ProxyEvent> Events() const {
    std::vector<ProxyEvent> events;
    std::ifstream in(log());
    for (std::string line; std::getline(in, line);) {
      ProxyEvent event;
      event.stream = Number(line, "\"stream\": ");
      event.closed = line.find("\"closed\"") != std::string::npos;
      event.type = static_cast<QelUint>(Number(line, "\"type\": "));
      event.value = static_cast<QelUint>(Number(line, "\"value\": "));
      const std::size_t body = line.find("\"body\": \"");
      if (body != std::string::npos) {
        for (std::size_t i = body + 9; i + 1 < line.size() && line[i] != '"'; i += 2)
          event.body += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
      }
      events.push_back(event);
    }
    return events;
  }
  // The messages of one type, in order.
  std::vector<ProxyEvent> Messages(QelUint type) const {
    std::vector<ProxyEvent> found;
    for (const ProxyEvent& event : Events())
      if (!event.closed && event.type == type) found.push_back(event);
    return found;
  }
  bool WaitForMessages(QelUint type, std::size_t count) const {
    return WaitUntil([&] { return Messages(type).size() >= count; }, std::chrono::seconds(10));
  }
  bool WaitForClose(int stream) const {
    return WaitUntil(
        [&] {
          for (const ProxyEvent& event : Events())
            if (event.closed && event.stream == stream) return true;
          return false;
        },
        std::chrono::seconds(10));
  }

 private:
  static long long Number(const std::string& line, const char* key) {
    const std::size_t at = line.find(key);
    return at == std::string::npos ? 0 : std::stoll(line.substr(at + std::string(key).size()));
  }
};

// A UDP socket of the test's own on 127.0.0.1.
class UdpPeer {
 public:
  UdpPeer() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = Address(0);
    socklen_t length = sizeof address;
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~UdpPeer() { close(fd_); }
  UdpPeer(const UdpPeer&) = delete;
  UdpPeer& operator=(const UdpPeer&) = delete;

  int port() const { return port_; }
  std::string text() const { return "127.0.0.1:" + std::to_string(port_); }
  void SendTo(int port, const std::string& data) const {
    const sockaddr_in address = Address(port);
    sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
  // The next datagram, or "(none)" after ten seconds.
  std::string Receive() const {
    pollfd entry = {fd_, POLLIN, 0};
    if (poll(&entry, 1, 10000) != 1) return "(none)";
    char buffer[65536];
    const ssize_t received = recv(fd_, buffer, sizeof buffer, 0);
    return received < 0 ? "(none)" : std::string(buffer, static_cast<std::size_t>(received));
  }

 private:
  static sockaddr_in Address(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
  }
  int fd_ = -1;
  int port_ = 0;
};

// What a socket of the transport delivers.
struct DatagramReceiver {
  QelTransportReceiver base;
  QelTransportReceiverPlugIn table{};
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::string, std::string>> datagrams;  // (source, bytes)
  // Set to destroy the socket from inside the first delivery.
  QelTransport* destroyFrom = nullptr;
  QelTransportSocketBase** destroyed = nullptr;

  DatagramReceiver() {
    table.ProcessPacket = OnPacket;
    base.table = &table;
  }
  static void OnPacket(QelTransportReceiver* receiver, QelTransportSocketBase* socket, const void* data,
                       QelSizeT length, QelTransport*, const QelTransportAddress* source, const QelSocketPacketInfo*) {
    DatagramReceiver* self = reinterpret_cast<DatagramReceiver*>(receiver);
    char text[64];
    QelTransportAddressGetAddressAsStr(source, text, sizeof text);
    if (self->destroyFrom != nullptr) {
      QelTransportDestroySocket(self->destroyFrom, socket);
      *self->destroyed = nullptr;
      self->destroyFrom = nullptr;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    self->datagrams.emplace_back(text, std::string(static_cast<const char*>(data), length));
    self->changed.notify_all();
  }
  bool WaitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return datagrams.size() >= count; });
  }
};

class ZoketProxyUdpTransportTest : public NetTest {
 protected:
  static constexpr QelTime kSecond = 1000000000;

  void SetUp() override {
    if (access("/usr/bin/python3", X_OK) != 0) {
      if (RunningInCi()) FAIL() << "python3 missing";
      GTEST_SKIP() << "python3 missing";
    }
    NetTest::SetUp();
    started_ = true;
    ASSERT_TRUE(QelWebProxyInitialize());
    ASSERT_NE(QelSocketTimerLoopConstruct(&loop_, "Sockets-0", QelThreadGetNormalPriority(), QelAllocatorGetDefault()),
              nullptr);
    ASSERT_NE(
        QelTcpTransportConstructSingle(&tcp_, QelSocketTimerLoopGetSocketEngine(&loop_), QelAllocatorGetDefault()),
        nullptr);
    ASSERT_NE(QelTimerManagerConstruct(&timers_, 16, 1, QelAllocatorGetDefault()), nullptr);
    QelTimerManagerSetClock(&timers_, &Clock, &now_);
  }
  void TearDown() override {
    if (!started_) return;
    for (const auto& [socket, connection] : connections_) QelTransportSocketDestroyConnection(socket, connection);
    for (QelTransportSocketBase* socket : sockets_)
      if (socket != nullptr) QelTransportDestroySocket(&proxy_.base, socket);
    if (constructed_) QelCsZoketProxyUdpTransportDestruct(&proxy_);
    QelSocketTimerLoopStop(&loop_);
    QelTcpTransportDestruct(&tcp_);
    QelSocketTimerLoopDestruct(&loop_);
    QelTimerManagerDestruct(&timers_);
    QelWebProxyUninitialize();
    NetTest::TearDown();
  }

  static QelTime Clock(void* data) { return static_cast<std::atomic<QelTime>*>(data)->load(); }

  // The transport, towards a proxy on 127.0.0.1:`port`, over TLS when
  // `useTls`, checked against `caList` when given.
  void Construct(int port, bool useTls = false, const char* caList = nullptr) {
    ASSERT_NE(port, 0);
    const std::string proxy = "127.0.0.1:" + std::to_string(port);
    ASSERT_NE(QelCsZoketProxyUdpTransportConstruct(&proxy_, "PROXY", QelTcpTransportGetBase(&tcp_), useTls, false,
                                                   caList, proxy.c_str(), &timers_, QelAllocatorGetDefault()),
              nullptr);
    constructed_ = true;
  }

  // A socket on the address text (the transport's default when empty); kept
  // for TearDown. Null with *status on failure.
  QelTransportSocketBase* Create(const std::string& text, QelInt* status) {
    QelTransportAddress local;
    QelTransportAddressConstructFromString(&local, &proxy_.base, text.c_str(), text.size());
    QelTransportSocketBase* socket = QelTransportCreateSocket(&proxy_.base, &local, status);
    QelTransportAddressDestruct(&local);
    if (socket != nullptr) sockets_.push_back(socket);
    return socket;
  }
  // A started socket with a connection to `peer`, both kept for TearDown.
  QelTransportSocketBase* Open(const UdpPeer& peer, QelTransportConnection** connection) {
    QelInt status = 0;
    QelTransportSocketBase* socket = Create("", &status);
    EXPECT_NE(socket, nullptr) << std::hex << status;
    if (socket == nullptr) return nullptr;
    EXPECT_TRUE(QelTransportSocketStart(socket, &receiver_.base, &status));
    QelTransportAddress remote;
    const std::string text = peer.text();
    QelTransportAddressConstructFromString(&remote, &proxy_.base, text.c_str(), text.size());
    QelInt state = 0;
    *connection = QelTransportSocketCreateConnection(socket, &remote, nullptr, &state, &status);
    QelTransportAddressDestruct(&remote);
    EXPECT_NE(*connection, nullptr);
    EXPECT_EQ(state, 1);
    if (*connection != nullptr) connections_.emplace_back(socket, *connection);
    return socket;
  }
  void DestroyConnections() {
    for (const auto& [socket, connection] : connections_) QelTransportSocketDestroyConnection(socket, connection);
    connections_.clear();
  }
  void Forget(QelTransportSocketBase* socket) {
    for (QelTransportSocketBase*& kept : sockets_)
      if (kept == socket) kept = nullptr;
  }

  // The proxy-side address of a socket ("" when it has none).
  static std::string LocalText(QelTransportSocketBase* socket) {
    QelTransportAddress address;
    if (!QelTransportSocketGetLocalAddress(socket, &address)) return "";
    char text[64];
    QelTransportAddressGetAddressAsStr(&address, text, sizeof text);
    QelTransportAddressDestruct(&address);
    return text;
  }
  static int PortOf(const std::string& text) { return std::atoi(text.substr(text.rfind(':') + 1).c_str()); }

  // Whether the socket has a stream to the proxy right now.
  static bool HasStream(QelTransportSocketBase* socket) {
    auto* record = reinterpret_cast<QelCsZoketProxyUdpTransportSocket*>(socket);
    MutexLock lock(&record->lock);
    return record->current.connection != nullptr;
  }
  static QelInt PingState(QelTransportSocketBase* socket) {
    auto* record = reinterpret_cast<QelCsZoketProxyUdpTransportSocket*>(socket);
    MutexLock lock(&record->lock);
    return record->pingState;
  }

  // Moves the clock on and runs the timers due.
  void Advance(QelTime delay) {
    now_ += delay;
    QelTimerManagerExecute(&timers_, 0);
  }

  bool started_ = false;
  QelSocketTimerLoop loop_;
  QelTcpTransport tcp_;
  QelTimerManager timers_;
  std::atomic<QelTime> now_{1000 * kSecond};
  QelCsZoketProxyUdpTransport proxy_;
  bool constructed_ = false;
  DatagramReceiver receiver_;
  std::vector<QelTransportSocketBase*> sockets_;
  std::vector<std::pair<QelTransportSocketBase*, QelTransportConnection*>> connections_;
};

}  // namespace qel::test
