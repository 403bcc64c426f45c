// The endpoint's release of a client connection against the network thread's
// connect completion, over an in-memory transport whose calls the test
// orders. Meant for ThreadSanitizer: the release must read the transport
// connection under the lock that its completion writes it under, and the
// report of a failed connect the handle under the lock its release clears it
// under.
#include "Http/QelHttp.h"
#include "Net/QelNetModule.h"
#include "Net/QelTransportPlugIn.h"
#include "Os/QelMallocAllocator.h"
#include "Support/QelStubTransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// One connection at a time; its send and destruction are the test's hooks.
struct MemoryConnection {
  QelTransportConnection base;
  void* userData;
  std::atomic<bool> requestSent{false};     // set inside the connect completion, lock held
  std::atomic<bool> completionDone{false};  // the completion callback has returned
  std::atomic<bool> destroyAsked{false};    // a release has reached the transport
};

MemoryConnection* memoryConnection;

QelTransportConnection* CreateConnection(QelTransportSocketBase*, const QelTransportAddress*, void* userData,
                                         QelInt* state, QelInt*) {
  memoryConnection->userData = userData;
  *state = 2;  // connecting: the completion comes later, from the "network thread"
  return &memoryConnection->base;
}
// As a real transport does, destruction waits for a callback still running.
void DestroyConnection(QelTransportSocketBase*, QelTransportConnection*) {
  memoryConnection->destroyAsked.store(true, std::memory_order_relaxed);
  while (!memoryConnection->completionDone.load(std::memory_order_acquire)) std::this_thread::yield();
}
QelInt ConnectionGetState(QelTransportConnection*) { return 1; }
// The delay only orders the threads: the completion keeps the connection's
// lock a while, so that the release comes while it runs.
QelBool ConnectionSend(QelTransportConnection*, const void*, QelSizeT) {
  memoryConnection->requestSent.store(true, std::memory_order_relaxed);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return true;
}

void IgnoreResponse(QelHttpClient*, QelHttpRequest*, QelHttpResponse*, QelHttpConnectionHandle, void*) {}

// What the owner was told of its exchange, and when (relaxed: it orders
// nothing). The report lasts until a release reaches the transport, which
// is after the release took the record out of the endpoint's list.
std::atomic<QelHttpConnectionHandle> reportedHandle{nullptr};
std::atomic<QelInt> reportedStatus{0};
std::atomic<bool> reported{false};
void RecordResponse(QelHttpClient*, QelHttpRequest*, QelHttpResponse* response, QelHttpConnectionHandle handle, void*) {
  reportedHandle.store(handle, std::memory_order_relaxed);
  reportedStatus.store(response != nullptr ? response->statusCode : 0, std::memory_order_relaxed);
  reported.store(true, std::memory_order_relaxed);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!memoryConnection->destroyAsked.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
}

// A client with one connection over the memory transport and one exchange
// waiting for its connect.
class HttpEndpoint : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QelTransportInitialize());
    QelStubTransportConstruct(&memoryTransport, "MEMORY", true,
                              {CreateConnection, DestroyConnection, ConnectionSend, ConnectionGetState});
    connection.base.table = &memoryTransport.connectionTable;
    memoryConnection = &connection;
    ASSERT_NE(QelHttpRequestConstruct(&request, "http://server.test/servers.json", "GET", QelAllocatorGetDefault()),
              nullptr);
    QelHttpResponseConstruct(&response, QelAllocatorGetDefault());
  }
  void TearDown() override {
    if (clientBuilt_) QelHttpClientDestruct(&client);
    QelHttpRequestDestruct(&request);
    QelHttpResponseDestruct(&response);
    memoryConnection = nullptr;
    QelTransportUninitialize();
  }

  // Opens the connection with `callback` as the owner's and sends the
  // request, which waits for the connect and leaves from its completion.
  void Open(QelHttpClientResponseCallback callback) {
    ASSERT_NE(QelHttpClientConstruct(&client, &memoryTransport.transport, nullptr, callback, nullptr,
                                     QelAllocatorGetDefault()),
              nullptr);
    clientBuilt_ = true;
    ASSERT_TRUE(QelHttpClientOpenConnection(&client, "server.test", 80, &handle));
    ASSERT_TRUE(QelHttpClientSendRequest(&client, handle, &request, &response));
  }
  // The connect completion, on a thread of its own as on the network thread.
  std::thread Complete(bool connected) {
    QelTransportReceiver* receiver = &client.endpoint.receiver;
    void* userData = connection.userData;
    return std::thread([this, receiver, userData, connected] {
      receiver->table->ConnectComplete(receiver, &connection.base, userData, connected, 0);
      connection.completionDone.store(true, std::memory_order_release);
    });
  }

  QelStubTransport memoryTransport;
  MemoryConnection connection;
  QelHttpClient client{};
  QelHttpRequest request{};
  QelHttpResponse response{};
  QelHttpConnectionHandle handle = nullptr;

 private:
  bool clientBuilt_ = false;
};

TEST_F(HttpEndpoint, CloseWhileTheConnectCompletesConcurrency) {
  ASSERT_NO_FATAL_FAILURE(Open(IgnoreResponse));
  std::thread network = Complete(true);
  while (!connection.requestSent.load(std::memory_order_relaxed)) std::this_thread::yield();
  QelHttpClientCloseConnection(&client, handle);
  network.join();
}

// The connect fails; while its report goes to the owner, the owner's thread
// closes the connection, taking it out of the endpoint's list.
TEST_F(HttpEndpoint, CloseWhileAFailedConnectIsReportedConcurrency) {
  reported.store(false);
  ASSERT_NO_FATAL_FAILURE(Open(RecordResponse));
  std::thread network = Complete(false);
  while (!reported.load(std::memory_order_relaxed)) std::this_thread::yield();
  QelHttpClientCloseConnection(&client, handle);
  network.join();
  EXPECT_EQ(handle, reportedHandle.load(std::memory_order_relaxed));
  EXPECT_EQ(503, reportedStatus.load(std::memory_order_relaxed));
}

}  // namespace
