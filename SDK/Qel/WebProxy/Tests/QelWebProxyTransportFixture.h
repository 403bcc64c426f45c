// The web-proxy transport over TCP opened against a proxy on loopback, and
// what its connection reports: the fixture the proxy interop suites share.
#pragma once

#include "Net/QelSocketTimerLoop.h"
#include "Net/QelTcpTransport.h"
#include "Net/QelTransportCalls.h"
#include "Net/Tests/QelNetTestSupport.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelThread.h"
#include "WebProxy/QelCsWebProxyTransport.h"
#include "WebProxy/QelWebProxyModule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace qel::test {

// What a connection of the transport reports.
struct ProxyReceiver {
  QelTransportReceiver base;
  QelTransportReceiverPlugIn table{};
  std::mutex mutex;
  std::condition_variable changed;
  int connectCompletes = 0;
  bool connected = false;
  QelInt connectStatus = -1;
  std::string data;
  std::string dataAtConnect;  // what had arrived when the connection completed

  ProxyReceiver() {
    table.ConnectComplete = OnConnect;
    table.ConnectionClosed = [](QelTransportReceiver*, QelTransportConnection*, void*, QelInt) {};
    table.ProcessData = OnData;
    base.table = &table;
  }
  static ProxyReceiver* Of(QelTransportReceiver* receiver) { return reinterpret_cast<ProxyReceiver*>(receiver); }
  static void OnConnect(QelTransportReceiver* receiver, QelTransportConnection*, void*, QelUint8 success,
                        QelInt status) {
    ProxyReceiver* self = Of(receiver);
    std::lock_guard<std::mutex> lock(self->mutex);
    ++self->connectCompletes;
    self->connected = success;
    self->connectStatus = status;
    self->dataAtConnect = self->data;
    self->changed.notify_all();
  }
  static void OnData(QelTransportReceiver* receiver, QelTransportConnection*, void*, const void* bytes, QelSizeT length,
                     QelUint8, const QelSocketPacketInfo*) {
    ProxyReceiver* self = Of(receiver);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->data.append(static_cast<const char*>(bytes), length);
    self->changed.notify_all();
  }
  template <class Done>
  bool Wait(Done done) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), done);
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex);
    connectCompletes = 0;
    connected = false;
    connectStatus = -1;
    data.clear();
    dataAtConnect.clear();
  }
};

// One transport (made by the first Open) with one socket and at most one
// connection at a time.
class WebProxyTransportTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    started_ = true;
    ASSERT_TRUE(QelWebProxyInitialize());
    ASSERT_NE(QelSocketTimerLoopConstruct(&loop_, "Sockets-0", QelThreadGetNormalPriority(), QelAllocatorGetDefault()),
              nullptr);
    ASSERT_NE(
        QelTcpTransportConstructSingle(&tcp_, QelSocketTimerLoopGetSocketEngine(&loop_), QelAllocatorGetDefault()),
        nullptr);
  }
  void TearDown() override {
    if (!started_) return;
    DestroyTransport();
    QelSocketTimerLoopStop(&loop_);
    QelTcpTransportDestruct(&tcp_);
    QelSocketTimerLoopDestruct(&loop_);
    QelWebProxyUninitialize();
    NetTest::TearDown();
  }

  // Opens a connection to `target` ("host:port") through the proxy on
  // 127.0.0.1:`proxyPort`, the proxy reached over TLS when `caList` is given.
  void Open(int proxyPort, const char* authInfo, const std::string& target, const char* caList = nullptr) {
    ASSERT_NE(proxyPort, 0);
    const std::string proxy = "127.0.0.1:" + std::to_string(proxyPort);
    if (!constructed_) {
      ASSERT_NE(
          QelCsWebProxyTransportConstruct(&proxy_, "WEBPROXY", QelTcpTransportGetBase(&tcp_), caList != nullptr, false,
                                          caList, nullptr, proxy.c_str(), authInfo, QelAllocatorGetDefault()),
          nullptr);
      constructed_ = true;
      QelTransportAddress local;
      QelTransportAddressConstruct(&local, &proxy_.base);
      QelInt status = 0;
      socket_ = QelTransportCreateSocket(&proxy_.base, &local, &status);
      QelTransportAddressDestruct(&local);
      ASSERT_NE(socket_, nullptr) << status;
      ASSERT_TRUE(QelTransportSocketStart(socket_, &receiver_.base, nullptr));
    }
    QelTransportAddress remote;
    ASSERT_NE(QelTransportAddressConstructFromString(&remote, &proxy_.base, target.c_str(), target.size()), nullptr);
    QelInt state = 0, status = 0;
    connection_ = QelTransportSocketCreateConnection(socket_, &remote, nullptr, &state, &status);
    QelTransportAddressDestruct(&remote);
    ASSERT_NE(connection_, nullptr) << status;
    EXPECT_EQ(state, 2);
  }

  // Drops the connection; the transport and its socket stay.
  void Reconnect() {
    QelTransportSocketDestroyConnection(socket_, connection_);
    connection_ = nullptr;
    receiver_.Reset();
  }

  // Drops the transport, so the next Open makes one with new settings.
  void DestroyTransport() {
    if (connection_ != nullptr) QelTransportSocketDestroyConnection(socket_, connection_);
    if (socket_ != nullptr) QelTransportDestroySocket(&proxy_.base, socket_);
    if (constructed_) QelCsWebProxyTransportDestruct(&proxy_);
    connection_ = nullptr;
    socket_ = nullptr;
    constructed_ = false;
    receiver_.Reset();
  }

  // Waits for the connection's completion; false when none came.
  bool WaitForCompletion() {
    return receiver_.Wait([&] { return receiver_.connectCompletes == 1; });
  }

  bool started_ = false;
  QelSocketTimerLoop loop_;
  QelTcpTransport tcp_;
  QelCsWebProxyTransport proxy_;
  bool constructed_ = false;
  ProxyReceiver receiver_;
  QelTransportSocketBase* socket_ = nullptr;
  QelTransportConnection* connection_ = nullptr;
};

}  // namespace qel::test
