// Our client against our server over loopback TCP: keep-alive and closing
// connections, default status, connect failure, closing a connection from
// inside its own callback, and teardown with exchanges in flight. A plain
// socket client reads our server's answers to the end of the stream.
#include "Http/Tests/QelHttpTestNetwork.h"

#include <poll.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

using qel::test::Exchange;
using qel::test::RecordingClient;

// Serves the request target back as JSON, or nothing at all for "/silent".
class EchoServer {
 public:
  explicit EchoServer(QelTransport* transport) {
    QelTransportAddress local;
    if (!qel::test::LoopbackAddress(transport, 0, &local)) return;
    constructed_ =
        QelHttpServerConstruct(&server_, transport, &local, Handle, this, QelAllocatorGetDefault()) != nullptr;
    QelTransportAddressDestruct(&local);
  }
  ~EchoServer() {
    if (constructed_) QelHttpServerDestruct(&server_);
  }
  EchoServer(const EchoServer&) = delete;
  EchoServer& operator=(const EchoServer&) = delete;
  bool constructed() const { return constructed_; }
  unsigned port() { return qel::test::ListeningPort(&server_.endpoint); }
  size_t liveConnections() {
    qel::MutexLock lock(&server_.endpoint.lock);
    size_t count = 0;
    for (auto* node = QelList_QelVoidPtrBegin(&server_.endpoint.connections);
         node != QelList_QelVoidPtrEnd(&server_.endpoint.connections); node = QelList_QelVoidPtrNext(node)) {
      ++count;
    }
    return count;
  }
  std::atomic<int> requests{0};
  std::string lastBody;

 private:
  static void Handle(QelHttpServer*, QelHttpRequest* request, QelHttpResponse* response, void* userData) {
    auto* self = static_cast<EchoServer*>(userData);
    ++self->requests;
    self->lastBody = QelStringCStr(&request->body);
    if (QelStringEqualCStr(&request->target, "/silent")) return;
    QelHttpResponseSetStatusCode(response, 200);
    QelString body;
    QelStringConstructFormat(&body, QelAllocatorGetDefault(), "{\"target\":\"%s\"}", QelStringCStr(&request->target));
    QelHttpResponseSetBody(response, "application/json", &body);
    QelStringDestruct(&body);
  }

  QelHttpServer server_;
  bool constructed_ = false;
};

class HttpClientServerTest : public qel::test::HttpNetworkTest {};

// A plain TCP client: writes raw requests and reads until the server closes.
class StreamClient {
 public:
  explicit StreamClient(unsigned port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~StreamClient() { close(fd_); }
  StreamClient(const StreamClient&) = delete;
  StreamClient& operator=(const StreamClient&) = delete;
  bool connected() const { return connected_; }
  bool Write(const std::string& text) {
    return send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
  }
  // Everything until the end of the stream; false when it has not ended
  // within 10 s.
  bool ReadToEnd(std::string* received) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd readable{fd_, POLLIN, 0};
      if (poll(&readable, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t count = recv(fd_, buffer, sizeof buffer, 0);
      if (count <= 0) return true;
      received->append(buffer, static_cast<size_t>(count));
    }
    return false;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

TEST_F(HttpClientServerTest, KeepAliveCarriesSeveralExchangesOnOneConnection) {
  EchoServer server(transport_);
  ASSERT_TRUE(server.constructed());
  RecordingClient client(transport_);
  ASSERT_TRUE(client.constructed());
  QelHttpConnectionHandle handle = nullptr;
  ASSERT_TRUE(QelHttpClientOpenConnection(client.get(), "127.0.0.1", static_cast<QelInt>(server.port()), &handle));
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  Exchange first(base + "/servers.json"), second(base + "/two?x=1", "POST");
  QelHttpRequestAddHeader(&first.request, "Connection", "keep-alive");
  QelHttpRequestAddHeader(&second.request, "Connection", "Keep-Alive");
  QelHttpRequestAddHeader(&second.request, "Content-Length", "4");
  QelString body;
  QelStringConstructCStr(&body, "data", QelAllocatorGetDefault());
  QelHttpRequestSetBody(&second.request, &body);
  QelStringDestruct(&body);

  ASSERT_TRUE(QelHttpClientSendRequest(client.get(), handle, &first.request, &first.response));
  ASSERT_TRUE(client.WaitFor(1));
  EXPECT_EQ(first.body(), "{\"target\":\"/servers.json\"}");
  EXPECT_STREQ(QelHttpResponseGetHeader(&first.response, "connection"), "Keep-Alive");
  EXPECT_STREQ(QelStringCStr(&first.response.contentType), "application/json");

  ASSERT_TRUE(QelHttpClientSendRequest(client.get(), handle, &second.request, &second.response));
  ASSERT_TRUE(client.WaitFor(2));
  EXPECT_EQ(client.exchange(1).request, &second.request);
  EXPECT_EQ(client.exchange(1).status, 200);
  EXPECT_EQ(second.body(), "{\"target\":\"/two?x=1\"}");
  EXPECT_EQ(server.lastBody, "data");
  EXPECT_EQ(server.liveConnections(), 1u);
  QelHttpClientCloseConnection(client.get(), handle);
}

TEST_F(HttpClientServerTest, WithoutKeepAliveTheServerSaysCloseAndLetsGo) {
  EchoServer server(transport_);
  ASSERT_TRUE(server.constructed());
  RecordingClient client(transport_);
  QelHttpConnectionHandle handle = nullptr;
  ASSERT_TRUE(QelHttpClientOpenConnection(client.get(), "127.0.0.1", static_cast<QelInt>(server.port()), &handle));
  Exchange exchange("http://127.0.0.1/a");
  ASSERT_TRUE(QelHttpClientSendRequest(client.get(), handle, &exchange.request, &exchange.response));
  ASSERT_TRUE(client.WaitFor(1));
  EXPECT_STREQ(QelHttpResponseGetHeader(&exchange.response, "Connection"), "close");
  // Our client closes on that answer; the server then releases its record.
  QelHttpClientCloseConnection(client.get(), handle);
  for (int i = 0; i < 500 && server.liveConnections() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(server.liveConnections(), 0u);
}

// A request that does not ask to keep the connection gets its answer and
// then the end of the stream, so that a client reading to the end finishes.
TEST_F(HttpClientServerTest, ClosingRequestsEndTheStreamAfterTheAnswer) {
  EchoServer server(transport_);
  ASSERT_TRUE(server.constructed());
  for (const char* request : {"GET /a HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n",
                              "GET /a HTTP/1.0\r\nHost: h\r\n\r\n", "GET /a HTTP/1.1\r\nHost: h\r\n\r\n"}) {
    StreamClient client(server.port());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.Write(request));
    std::string received;
    ASSERT_TRUE(client.ReadToEnd(&received)) << request << received;
    EXPECT_TRUE(received.starts_with("HTTP/1.1 200 OK\r\n")) << received;
    EXPECT_NE(received.find("\r\nConnection: close\r\n"), std::string::npos) << received;
    EXPECT_TRUE(received.ends_with("\r\n\r\n{\"target\":\"/a\"}")) << received;
  }
  EXPECT_TRUE(qel::test::WaitUntil([&] { return server.liveConnections() == 0; }, std::chrono::seconds(10)));
}

// Requests written at once are answered one by one, in order: a body is
// only what its length announces, and what follows is the next request.
TEST_F(HttpClientServerTest, PipelinedRequestsAreAnsweredInTurn) {
  EchoServer server(transport_);
  ASSERT_TRUE(server.constructed());
  StreamClient client(server.port());
  ASSERT_TRUE(client.connected());
  ASSERT_TRUE(
      client.Write("POST /one HTTP/1.1\r\nHost: h\r\nConnection: keep-alive\r\nContent-Length: 4\r\n\r\ndata"
                   "GET /two HTTP/1.1\r\nHost: h\r\nConnection: keep-alive\r\n\r\n"
                   "GET /three HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n"));
  std::string received;
  ASSERT_TRUE(client.ReadToEnd(&received)) << received;
  const size_t one = received.find("{\"target\":\"/one\"}");
  const size_t two = received.find("{\"target\":\"/two\"}");
  const size_t three = received.find("{\"target\":\"/three\"}");
  ASSERT_NE(three, std::string::npos) << received;
  EXPECT_LT(one, two);
  EXPECT_LT(two, three);
  EXPECT_EQ(server.requests, 3);
}

TEST_F(HttpClientServerTest, HandlerWithoutStatusAnswers500) {
  EchoServer server(transport_);
  RecordingClient client(transport_);
  QelHttpConnectionHandle handle = nullptr;
  ASSERT_TRUE(QelHttpClientOpenConnection(client.get(), "127.0.0.1", static_cast<QelInt>(server.port()), &handle));
  Exchange exchange("http://127.0.0.1/silent");
  ASSERT_TRUE(QelHttpClientSendRequest(client.get(), handle, &exchange.request, &exchange.response));
  ASSERT_TRUE(client.WaitFor(1));
  EXPECT_EQ(client.exchange(0).status, 500);
  QelHttpClientCloseConnection(client.get(), handle);
}

TEST_F(HttpClientServerTest, RefusedConnectReports503ForTheWaitingRequest) {
  RecordingClient client(transport_);
  QelHttpConnectionHandle handle = nullptr;
  ASSERT_TRUE(
      QelHttpClientOpenConnection(client.get(), "127.0.0.1", static_cast<QelInt>(qel::test::FreePort()), &handle));
  Exchange exchange("http://127.0.0.1/x");
  // Either still connecting (the request waits) or already failed (refused).
  if (QelHttpClientSendRequest(client.get(), handle, &exchange.request, &exchange.response)) {
    ASSERT_TRUE(client.WaitFor(1));
    EXPECT_EQ(client.exchange(client.count() - 1).status, 503);
  }
  QelHttpClientCloseConnection(client.get(), handle);
}

TEST_F(HttpClientServerTest, NullRecordsAreRefused) {
  RecordingClient client(transport_);
  Exchange exchange("http://127.0.0.1/x");
  QelHttpConnectionHandle handle = nullptr;
  ASSERT_TRUE(QelHttpClientOpenConnection(client.get(), "127.0.0.1", 9, &handle));
  EXPECT_FALSE(QelHttpClientSendRequest(client.get(), handle, &exchange.request, nullptr));
  EXPECT_FALSE(QelHttpClientSendRequest(client.get(), handle, nullptr, &exchange.response));
  QelHttpClientCloseConnection(client.get(), handle);
}

// The response callback closes its own connection; the release finishes when
// the callback returns.
TEST_F(HttpClientServerTest, ClosingInsideTheCallbackIsSafe) {
  EchoServer server(transport_);
  struct Closer {
    qel::test::Waiter waiter;
    bool done = false;
  } closer;
  QelHttpClient client;
  ASSERT_NE(QelHttpClientConstruct(
                &client, transport_, nullptr,
                [](QelHttpClient* self, QelHttpRequest*, QelHttpResponse*, QelHttpConnectionHandle handle, void* data) {
                  QelHttpClientCloseConnection(self, handle);
                  auto* closer = static_cast<Closer*>(data);
                  closer->waiter.Update([&] { closer->done = true; });
                },
                &closer, QelAllocatorGetDefault()),
            nullptr);
  QelHttpConnectionHandle handle = nullptr;
  ASSERT_TRUE(QelHttpClientOpenConnection(&client, "127.0.0.1", static_cast<QelInt>(server.port()), &handle));
  Exchange exchange("http://127.0.0.1/inside");
  ASSERT_TRUE(QelHttpClientSendRequest(&client, handle, &exchange.request, &exchange.response));
  ASSERT_TRUE(closer.waiter.Wait([&] { return closer.done; }));
  QelHttpClientDestruct(&client);
  EXPECT_EQ(exchange.body(), "{\"target\":\"/inside\"}");
}

// Destroying the client with a request in flight reports nothing afterwards.
TEST_F(HttpClientServerTest, DestructionWithAnExchangeInFlight) {
  EchoServer server(transport_);
  Exchange exchange("http://127.0.0.1/late");
  {
    RecordingClient client(transport_);
    QelHttpConnectionHandle handle = nullptr;
    ASSERT_TRUE(QelHttpClientOpenConnection(client.get(), "127.0.0.1", static_cast<QelInt>(server.port()), &handle));
    ASSERT_TRUE(QelHttpClientSendRequest(client.get(), handle, &exchange.request, &exchange.response));
  }
  SUCCEED();
}

}  // namespace
