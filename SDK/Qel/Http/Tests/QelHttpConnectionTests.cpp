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
      {"no length ends with the head", "HTTP/1.1 404 Not Found\r\n\r\n", 404, ""},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 200, "hello"},
      {"chunk extension and trailer",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\nA\r\n 012345678\r\n0\r\nT: x\r\n\r\n",
       200, "hello 012345678"},
      {"upper-case hex size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nB\r\nhello world\r\n0\r\n\r\n", 200,
       "hello world"},
      {"empty chunked body", "HTTP/1.1 204 No Content\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 204, ""},
      {"capital Chunked is not chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\nContent-Length: 3\r\n\r\n3\r\nabc", 200, "3\r\n"},
  };
}

// Every message delivered whole and once, however its bytes are split in two.
TEST(HttpConnectionFraming, EveryCaseAtEverySplit) {
  for (const FramingCase& c : FramingCases()) {
    for (size_t split = 0; split <= c.message.size(); ++split) {
      CountingAllocator allocator;
      HttpTestConnection test(allocator);
      ASSERT_TRUE(test.SendRequest());
      test.Receive(c.message.substr(0, split));
      test.Receive(c.message.substr(split));
      ASSERT_EQ(test.deliveries(), 1) << c.name << " split " << split;
      EXPECT_EQ(QelHttpResponseGetStatusCode(test.response()), c.status) << c.name;
      EXPECT_EQ(test.body(), c.body) << c.name << " split " << split;
      EXPECT_EQ(test.connection()->state, QEL_HTTPMESSAGE_STATE_Idle);
    }
  }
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
