// The message assembler of a connection: heads split anywhere, bodies framed
// by length or chunks, malformed and oversized messages, and the client's
// send and failure paths.
#include "Http/Tests/QelHttpTestConnection.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::HttpTestConnection;

struct FramingCase {
  const char* name;
  std::string message;
  int status;
  std::string body;
};

std::vector<FramingCase> FramingCases() {
  return {
      {"content length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, "hello"},
      {"zero length", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", 404, ""},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 200, "hello"},
      {"chunk extension and trailer",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\nA\r\n 012345678\r\n0\r\nT: x\r\n\r\n",
       200, "hello 012345678"},
      {"upper-case hex size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nB\r\nhello world\r\n0\r\n\r\n", 200,
       "hello world"},
      {"empty chunked body", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 200, ""},
      {"trailer fields", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\nA: 1\r\nB: 2\r\n\r\n",
       200, "ok"},
      {"unasked 100 Continue", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 200,
       "ok"},
      {"interim answers with headers",
       "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n"
       "HTTP/1.1 201 Created\r\nContent-Length: 3\r\n\r\nnew",
       201, "new"},
      {"101 without an upgrade asked for",
       "HTTP/1.1 101 Switching Protocols\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx", 200, "x"},
      {"capital Chunked is not chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\nContent-Length: 3\r\n\r\n3\r\n", 200, "3\r\n"},
  };
}

// Every message delivered whole and once, not before its last byte, however
// its bytes are split in two; the connection then carries the next exchange.
TEST(HttpConnectionFraming, EveryCaseAtEverySplit) {
  for (const FramingCase& c : FramingCases()) {
    for (size_t split = 0; split <= c.message.size(); ++split) {
      CountingAllocator allocator;
      HttpTestConnection test(allocator);
      ASSERT_TRUE(test.SendRequest());
      test.Receive(c.message.substr(0, split));
      if (split < c.message.size()) {
        ASSERT_EQ(test.deliveries(), 0) << c.name << " split " << split;
      }
      test.Receive(c.message.substr(split));
      ASSERT_EQ(test.deliveries(), 1) << c.name << " split " << split;
      EXPECT_EQ(QelHttpResponseGetStatusCode(test.response()), c.status) << c.name;
      EXPECT_EQ(test.body(), c.body) << c.name << " split " << split;
      EXPECT_EQ(test.connection()->state, QEL_HTTPMESSAGE_STATE_Idle);
      ASSERT_TRUE(test.SendNextRequest()) << c.name << " split " << split;
      test.Receive("HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n\r\n");
      EXPECT_EQ(test.deliveries(), 2) << c.name << " split " << split;
      EXPECT_EQ(QelHttpResponseGetStatusCode(test.response()), 202) << c.name << " split " << split;
    }
  }
}

// Without a length or chunks, an answer's body runs until the server closes
// the connection; the connection then takes no further exchange.
TEST(HttpConnectionFraming, BodyWithoutLengthEndsWithTheConnection) {
  const std::string payload(5000, 'p');
  for (const std::string& body : {payload, std::string()}) {
    CountingAllocator allocator;
    HttpTestConnection test(allocator);
    ASSERT_TRUE(test.SendRequest());
    test.Receive("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body.substr(0, 100));
    test.Receive(body.substr(100 < body.size() ? 100 : body.size()));
    EXPECT_EQ(test.deliveries(), 0);
    test.PeerCloses();
    ASSERT_EQ(test.deliveries(), 1);
    EXPECT_EQ(QelHttpResponseGetStatusCode(test.response()), 200);
    EXPECT_EQ(test.body(), body);
    EXPECT_EQ(test.response()->contentLength, static_cast<QelInt>(body.size()));
    EXPECT_FALSE(test.SendRequest());
  }
}

struct BodilessCase {
  const char* method;
  std::string head;
  int status;
};

// HEAD answers, 204 and 304 end with their head whatever it announces, and
// so does a 101 to a request that asked for an upgrade.
TEST(HttpConnectionFraming, AnswersWithoutBodyEndAtTheirHead) {
  const BodilessCase cases[] = {
      {"HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 37\r\n\r\n", 200},
      {"HEAD", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", 200},
      {"HEAD", "HTTP/1.1 404 Not Found\r\n\r\n", 404},
      {"GET", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", 204},
      {"GET", "HTTP/1.1 304 Not Modified\r\nContent-Length: 37\r\nETag: \"1\"\r\n\r\n", 304},
      {"GET", "HTTP/1.1 304 Not Modified\r\n\r\n", 304},
  };
  for (const BodilessCase& c : cases) {
    CountingAllocator allocator;
    HttpTestConnection test(allocator, QEL_HTTPCONNECTION_ROLE_Client, c.method);
    ASSERT_TRUE(test.SendRequest());
    test.Receive(c.head);
    ASSERT_EQ(test.deliveries(), 1) << c.method << " " << c.head;
    EXPECT_EQ(QelHttpResponseGetStatusCode(test.response()), c.status) << c.head;
    EXPECT_EQ(test.body(), "") << c.head;
    ASSERT_TRUE(test.SendNextRequest()) << c.head;
    test.Receive("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    EXPECT_EQ(test.deliveries(), 2) << c.head;
  }
  CountingAllocator allocator;
  HttpTestConnection upgrade(allocator);
  QelHttpRequestAddHeader(upgrade.request(), "Upgrade", "websocket");
  ASSERT_TRUE(upgrade.SendRequest());
  upgrade.Receive("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n");
  ASSERT_EQ(upgrade.deliveries(), 1);
  EXPECT_EQ(QelHttpResponseGetStatusCode(upgrade.response()), 101);
}

TEST(HttpConnectionFraming, ByteByByteChunkedSetsContentLengthToTheSum) {
  CountingAllocator allocator;
  HttpTestConnection test(allocator);
  ASSERT_TRUE(test.SendRequest());
  const std::string message = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n";
  for (char c : message) test.Receive(std::string(1, c));
  ASSERT_EQ(test.deliveries(), 1);
  EXPECT_EQ(test.body(), "abcde");
  EXPECT_EQ(test.response()->contentLength, 5);
}

TEST(HttpConnectionFraming, RequestLeavesOnceAndSecondRequestWaits) {
  CountingAllocator allocator;
  HttpTestConnection test(allocator);
  ASSERT_TRUE(test.SendRequest());
  EXPECT_EQ(test.sent(), "GET /servers.json HTTP/1.1\r\nHost: peer.test\r\n\r\n");
  EXPECT_FALSE(test.SendRequest());
  test.Receive("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(test.deliveries(), 1);
}

// Sizes that are no hex number, that overflow or exceed the message limit,
// and chunk data not followed by CR LF: refused, nothing delivered, and the
// client forgets the exchange and ignores what else arrives.
TEST(HttpConnectionFraming, MalformedChunksAreRefused) {
  const char* head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (const char* chunks :
       {"zz\r\nabc\r\n0\r\n\r\n", "\r\n", "-5\r\nabc\r\n", "5x\r\nhello\r\n", "ffffffffffffffffffffffff\r\n",
        "10000000000000002\r\nab\r\n", "FA000\r\n", "3\r\nabcXY0\r\n\r\n"}) {
    CountingAllocator allocator;
    HttpTestConnection test(allocator);
    ASSERT_TRUE(test.SendRequest());
    test.Receive(std::string(head) + chunks);
    test.Receive("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(test.deliveries(), 0) << chunks;
    EXPECT_EQ(test.connection()->state, QEL_HTTPMESSAGE_STATE_Idle) << chunks;
    EXPECT_EQ(QelStringLength(&test.connection()->receiveBuffer), 0u) << chunks;
  }
}

TEST(HttpConnectionFraming, ChunksSummingBeyondTheLimitAreRefused) {
  CountingAllocator allocator;
  HttpTestConnection test(allocator);
  ASSERT_TRUE(test.SendRequest());
  test.Receive("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
  const std::string chunk(0x80000, 'x');
  test.Receive("80000\r\n" + chunk + "\r\n");
  test.Receive("80000\r\n");
  EXPECT_EQ(test.deliveries(), 0);
  EXPECT_EQ(test.connection()->state, QEL_HTTPMESSAGE_STATE_Idle);
}

TEST(HttpConnectionFraming, OversizedMessageIsDroppedAndTheConnectionStaysSilent) {
  CountingAllocator allocator;
  HttpTestConnection test(allocator);
  ASSERT_TRUE(test.SendRequest());
  test.Receive("HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n");
  test.Receive(std::string(QEL_HTTP_MAX_MESSAGE_SIZE, 'x'));
  EXPECT_EQ(test.connection()->state, QEL_HTTPMESSAGE_STATE_Complete);
  test.Receive(std::string(1000, 'y'));
  EXPECT_EQ(QelStringLength(&test.connection()->receiveBuffer), 0u);
  EXPECT_EQ(test.deliveries(), 0);
  EXPECT_FALSE(test.SendRequest());
}

TEST(HttpConnectionFraming, UnparseableHeadForgetsTheExchangeSilently) {
  CountingAllocator allocator;
  HttpTestConnection test(allocator);
  ASSERT_TRUE(test.SendRequest());
  test.Receive("HTTP/1.1 200\r\nContent-Length: 1\r\n\r\nx");
  EXPECT_EQ(test.deliveries(), 0);
  EXPECT_EQ(test.connection()->request, nullptr);
  ASSERT_TRUE(test.SendRequest());  // the connection takes a new exchange
  test.Receive("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\ny");
  EXPECT_EQ(test.deliveries(), 1);
  EXPECT_EQ(test.body(), "y");
}

TEST(HttpConnectionFraming, UnaskedBytesOnAnIdleClientAreIgnored) {
  CountingAllocator allocator;
  HttpTestConnection test(allocator);
  test.Receive("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(test.deliveries(), 0);
  EXPECT_EQ(QelStringLength(&test.connection()->receiveBuffer), 0u);
}

TEST(HttpConnectionSend, FailedSendReports503AtOnceAndFreesTheConnection) {
  CountingAllocator allocator;
  HttpTestConnection test(allocator);
  test.FailSends();
  EXPECT_TRUE(test.SendRequest());
  EXPECT_EQ(test.deliveries(), 1);
  EXPECT_EQ(QelHttpResponseGetStatusCode(test.response()), 503);
  EXPECT_EQ(test.connection()->request, nullptr);
}

TEST(HttpConnectionFailure, FailureAfterSendReports503Once) {
  CountingAllocator allocator;
  HttpTestConnection test(allocator);
  ASSERT_TRUE(test.SendRequest());
  QelHttpConnectionFailed_(test.connection());
  EXPECT_EQ(test.deliveries(), 1);
  EXPECT_EQ(QelHttpResponseGetStatusCode(test.response()), 503);
  EXPECT_EQ(test.connection()->state, QEL_HTTPMESSAGE_STATE_Closing);
  EXPECT_FALSE(test.SendRequest());
}

// The owner, told of an answer that ran until the close, asks at once for
// another exchange: the closed connection refuses it instead of taking it
// and answering 503 later.
TEST(HttpConnectionFailure, ExchangeAskedForOnAnAnswerEndingWithTheCloseIsRefused) {
  CountingAllocator allocator;
  HttpTestConnection test(allocator);
  ASSERT_TRUE(test.SendRequest());
  test.Receive("HTTP/1.1 200 OK\r\n\r\nabc");
  QelHttpRequest next;
  QelHttpResponse nextResponse;
  ASSERT_NE(QelHttpRequestConstruct(&next, "http://peer.test/ext", "GET", allocator), nullptr);
  QelHttpResponseConstruct(&nextResponse, allocator);
  bool nextTaken = true;
  test.onDelivered = [&] { nextTaken = QelHttpConnectionSetExchange_(test.connection(), &next, &nextResponse); };
  test.PeerCloses();
  EXPECT_EQ(test.body(), "abc");
  EXPECT_FALSE(nextTaken);
  EXPECT_EQ(test.deliveries(), 1);
  QelHttpRequestDestruct(&next);
  QelHttpResponseDestruct(&nextResponse);
}

TEST(HttpConnectionFailure, FailureWhileReadingTheBodyIsNotReported) {
  CountingAllocator allocator;
  HttpTestConnection test(allocator);
  ASSERT_TRUE(test.SendRequest());
  test.Receive("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
  QelHttpConnectionFailed_(test.connection());
  EXPECT_EQ(test.deliveries(), 0);
}

TEST(HttpConnectionServer, RequestBodyByLengthGoesToTheRequest) {
  CountingAllocator allocator;
  HttpTestConnection test(allocator, QEL_HTTPCONNECTION_ROLE_Server);
  const std::string message = "POST /log?x=1 HTTP/1.1\r\nHost: h\r\nContent-Length: 4\r\n\r\nbody";
  for (size_t split = 0; split <= message.size(); ++split) {
    test.Receive(message.substr(0, split));
    test.Receive(message.substr(split));
  }
  EXPECT_EQ(test.deliveries(), static_cast<int>(message.size() + 1));
  EXPECT_EQ(test.deliveredRequestBody, "body");
  EXPECT_EQ(test.deliveredRequestTarget, "/log?x=1");
}

// Requests that arrive together are framed one by one: a body only by its
// length or chunks, and what follows it is the next request.
TEST(HttpConnectionServer, PipelinedRequestsAreDeliveredInTurn) {
  const std::string requests =
      "POST /a HTTP/1.1\r\nHost: h\r\nContent-Length: 4\r\n\r\ndata"
      "GET /b HTTP/1.1\r\nHost: h\r\n\r\n"
      "POST /c HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nxyz\r\n0\r\nT: 1\r\n\r\n"
      "GET /d HTTP/1.1\r\nHost: h\r\n\r\n";
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"/a", "data"}, {"/b", ""}, {"/c", "xyz"}, {"/d", ""}};
  for (size_t split = 0; split <= requests.size(); ++split) {
    CountingAllocator allocator;
    HttpTestConnection test(allocator, QEL_HTTPCONNECTION_ROLE_Server);
    test.Receive(requests.substr(0, split));
    test.Receive(requests.substr(split));
    EXPECT_EQ(test.deliveredRequests, expected) << "split " << split;
    EXPECT_EQ(QelStringLength(&test.connection()->receiveBuffer), 0u) << "split " << split;
  }
}

TEST(HttpConnectionServer, UnparseableOrOversizedRequestsDeliverNothing) {
  CountingAllocator allocator;
  HttpTestConnection garbled(allocator, QEL_HTTPCONNECTION_ROLE_Server);
  garbled.Receive("NONSENSE\r\n\r\n");
  EXPECT_EQ(garbled.deliveries(), 0);
  EXPECT_EQ(garbled.connection()->state, QEL_HTTPMESSAGE_STATE_Idle);

  HttpTestConnection oversized(allocator, QEL_HTTPCONNECTION_ROLE_Server);
  oversized.Receive(std::string(QEL_HTTP_MAX_MESSAGE_SIZE + 1, 'x'));
  EXPECT_EQ(oversized.deliveries(), 0);
  EXPECT_EQ(oversized.connection()->state, QEL_HTTPMESSAGE_STATE_Closing);
}

}  // namespace
