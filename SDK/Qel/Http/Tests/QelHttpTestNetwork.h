// Helpers of the HTTP tests that use sockets: a network thread with the TCP
// transport, a client that records its responses, a watch on the module's
// warnings, and peer processes started and stopped by the test.
#pragma once

#include "Support/QelLoopbackPeers.h"
#include "Support/QelPeerProcess.h"
#include "Support/QelRequirePeer.h"

#include "Http/QelHttp.h"
#include "Net/QelNetModule.h"
#include "Net/QelSocketTimerLoop.h"
#include "Net/QelTcpTransport.h"
#include "Net/QelTransportCalls.h"
#include "Net/QelTransportManager.h"
#include "Os/QelLogConsumer.h"
#include "Os/QelLogRecord.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelThread.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qel::test {

// Waits up to 10 s for a condition guarded by a mutex.
class Waiter {
 public:
  template <class Change>
  void Update(Change change) {
    std::lock_guard<std::mutex> lock(mutex_);
    change();
    changed_.notify_all();
  }
  bool Wait(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), done);
  }
  std::mutex& mutex() { return mutex_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

// A network thread running the TCP transport, registered as "TCP".
class HttpNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QelTransportInitialize());
    ASSERT_NE(QelSocketTimerLoopConstruct(&loop_, "Sockets-0", QelThreadGetNormalPriority(), QelAllocatorGetDefault()),
              nullptr);
    ASSERT_NE(
        QelTcpTransportConstructSingle(&tcp_, QelSocketTimerLoopGetSocketEngine(&loop_), QelAllocatorGetDefault()),
        nullptr);
    ASSERT_TRUE(QelTransportManagerRegisterTransport(QelTransportManagerGetDefault(), QelTcpTransportGetBase(&tcp_)));
    transport_ = QelTransportManagerGetTransport(QelTransportManagerGetDefault(), "TCP");
    ASSERT_NE(transport_, nullptr);
  }
  void TearDown() override {
    QelSocketTimerLoopStop(&loop_);
    QelTransportManagerUnregisterTransport(QelTransportManagerGetDefault(), QelTcpTransportGetBase(&tcp_));
    QelTcpTransportDestruct(&tcp_);
    QelSocketTimerLoopDestruct(&loop_);
    QelTransportUninitialize();
  }

  QelSocketTimerLoop loop_;
  QelTcpTransport tcp_;
  QelTransport* transport_ = nullptr;
};

// A local address of the transport: loopback, the given port (0: any).
inline bool LoopbackAddress(QelTransport* transport, unsigned port, QelTransportAddress* address) {
  const std::string text = "127.0.0.1:" + std::to_string(port);
  return QelTransportAddressConstructFromString(address, transport, text.c_str(), text.size()) != nullptr;
}

// The port a server's socket listens on.
inline unsigned ListeningPort(QelHttpEndpoint* endpoint) {
  QelTransportAddress local;
  if (!QelTransportSocketGetLocalAddress(endpoint->socket, &local)) return 0;
  const unsigned port = QelTransportAddressGetSocketAddress(&local)->port;
  QelTransportAddressDestruct(&local);
  return port;
}

// A client whose callback records every exchange.
class RecordingClient {
 public:
  struct Exchange {
    QelHttpRequest* request;
    int status;
    std::string body;
    std::string contentType;
  };

  explicit RecordingClient(QelTransport* transport) {
    constructed_ =
        QelHttpClientConstruct(&client_, transport, nullptr, OnResponse, this, QelAllocatorGetDefault()) != nullptr;
  }
  ~RecordingClient() {
    if (constructed_) QelHttpClientDestruct(&client_);
  }
  RecordingClient(const RecordingClient&) = delete;
  RecordingClient& operator=(const RecordingClient&) = delete;

  bool constructed() const { return constructed_; }
  QelHttpClient* get() { return &client_; }
  bool WaitFor(size_t count) {
    return waiter_.Wait([&] { return exchanges_.size() >= count; });
  }
  Exchange exchange(size_t index) {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return exchanges_.at(index);
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return exchanges_.size();
  }

 private:
  static void OnResponse(QelHttpClient*, QelHttpRequest* request, QelHttpResponse* response, QelHttpConnectionHandle,
                         void* userData) {
    auto* self = static_cast<RecordingClient*>(userData);
    Exchange exchange{request, response != nullptr ? QelHttpResponseGetStatusCode(response) : -1, "", ""};
    if (response != nullptr) {
      exchange.body.assign(reinterpret_cast<const char*>(QelHttpResponseGetBody(response)),
                           QelHttpResponseGetBodySize(response));
      exchange.contentType = QelStringCStr(&response->contentType);
    }
    self->waiter_.Update([&] { self->exchanges_.push_back(exchange); });
  }

  QelHttpClient client_;
  bool constructed_ = false;
  Waiter waiter_;
  std::vector<Exchange> exchanges_;
};

// A request and an empty response for one exchange.
struct Exchange {
  QelHttpRequest request;
  QelHttpResponse response;
  explicit Exchange(const std::string& uri, const char* method = "GET") {
    QelHttpRequestConstruct(&request, uri.c_str(), method, QelAllocatorGetDefault());
    QelHttpResponseConstruct(&response, QelAllocatorGetDefault());
  }
  ~Exchange() {
    QelHttpRequestDestruct(&request);
    QelHttpResponseDestruct(&response);
  }
  std::string body() const {
    return std::string(reinterpret_cast<const char*>(QelHttpResponseGetBody(&response)),
                       QelHttpResponseGetBodySize(&response));
  }
};

// Collects the warnings of the module's connection category.
class WarningWatch {
 public:
  WarningWatch() {
    QelLogConsumerConstruct(&consumer_, OnRecord, this, QelAllocatorGetDefault());
    QelLogConsumerSetEnabled(&consumer_, QEL_LOGLEVEL_Warning, QelLogRegisterCategory("HTTP Server", ""), true);
    QelLogAddConsumer(&consumer_);
  }
  ~WarningWatch() {
    QelLogRemoveConsumer(&consumer_);
    QelLogConsumerDestruct(&consumer_);
  }
  WarningWatch(const WarningWatch&) = delete;
  WarningWatch& operator=(const WarningWatch&) = delete;
  bool WaitFor(const std::string& text) {
    return waiter_.Wait([&] {
      for (const std::string& message : messages_) {
        if (message.find(text) != std::string::npos) return true;
      }
      return false;
    });
  }

 private:
  static QelBool OnRecord(QelLogConsumer* consumer, const QelLogRecord* record) {
    auto* self = static_cast<WarningWatch*>(consumer->userData);
    self->waiter_.Update([&] { self->messages_.push_back(record->message); });
    return true;
  }
  QelLogConsumer consumer_;
  Waiter waiter_;
  std::vector<std::string> messages_;
};

}  // namespace qel::test

#define QEL_HTTP_REQUIRE_PEER(path) QEL_REQUIRE_PEER(path)
