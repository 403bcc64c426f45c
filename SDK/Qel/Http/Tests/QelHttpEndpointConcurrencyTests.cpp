// The endpoint's release of a client connection against the network thread's
// connect completion, over an in-memory transport whose calls the test
// orders. Meant for ThreadSanitizer: the release must read the transport
// connection under the lock that its completion writes it under.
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

TEST(HttpEndpoint, CloseWhileTheConnectCompletesConcurrency) {
  ASSERT_TRUE(QelTransportInitialize());
  QelStubTransport memoryTransport;
  QelStubTransportConstruct(&memoryTransport, "MEMORY", true,
                            {CreateConnection, DestroyConnection, ConnectionSend, ConnectionGetState});
  MemoryConnection connection;
  connection.base.table = &memoryTransport.connectionTable;
  memoryConnection = &connection;
  QelHttpClient client;
  ASSERT_NE(QelHttpClientConstruct(&client, &memoryTransport.transport, nullptr, IgnoreResponse, nullptr,
                                   QelAllocatorGetDefault()),
            nullptr);
  QelHttpConnectionHandle handle = nullptr;
  ASSERT_TRUE(QelHttpClientOpenConnection(&client, "server.test", 80, &handle));
  QelHttpRequest request;
  QelHttpResponse response;
  ASSERT_NE(QelHttpRequestConstruct(&request, "http://server.test/servers.json", "GET", QelAllocatorGetDefault()),
            nullptr);
  QelHttpResponseConstruct(&response, QelAllocatorGetDefault());
  // Waits for the connect; it leaves from the completion.
  ASSERT_TRUE(QelHttpClientSendRequest(&client, handle, &request, &response));

  QelTransportReceiver* receiver = &client.endpoint.receiver;
  void* userData = connection.userData;
  std::thread network([&] {
    receiver->table->ConnectComplete(receiver, &connection.base, userData, true, 0);
    connection.completionDone.store(true, std::memory_order_release);
  });
  while (!connection.requestSent.load(std::memory_order_relaxed)) std::this_thread::yield();
  QelHttpClientCloseConnection(&client, handle);
  network.join();

  QelHttpClientDestruct(&client);
  QelHttpRequestDestruct(&request);
  QelHttpResponseDestruct(&response);
  memoryConnection = nullptr;
  QelTransportUninitialize();
}

}  // namespace
