// Responses: head parsing on the client side, the server's writer, bodies
// and reason phrases.
#include "Http/QelHttpResponse.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;

struct Response {
  QelHttpResponse record;
  explicit Response(QelAllocator* allocator) { QelHttpResponseConstruct(&record, allocator); }
  ~Response() { QelHttpResponseDestruct(&record); }
  bool Parse(const std::string& text) { return QelHttpResponseParseHead(&record, text.data(), text.size()); }
  std::string Format() {
    QelDataBuffer out;
    QelDataBufferConstruct(&out, 0, record.allocator);
    EXPECT_TRUE(QelHttpResponseFormat(&record, &out));
    std::string text(reinterpret_cast<const char*>(out.data), out.length);
    QelDataBufferDestruct(&out);
    return text;
  }
  std::string Body() {
    return std::string(reinterpret_cast<const char*>(QelHttpResponseGetBody(&record)),
                       QelHttpResponseGetBodySize(&record));
  }
};

TEST(HttpResponseConstruct, Defaults) {
  CountingAllocator allocator;
  Response response(allocator);
  EXPECT_EQ(QelHttpResponseGetStatusCode(&response.record), 0);
  EXPECT_STREQ(QelStringCStr(&response.record.contentType), "text/html");
  EXPECT_EQ(response.record.contentLength, 0);
  EXPECT_EQ(QelHttpResponseGetBodySize(&response.record), 0u);
}

TEST(HttpResponseParse, StatusLineAndHeadersInAnyCase) {
  CountingAllocator allocator;
  Response response(allocator);
  ASSERT_TRUE(response.Parse(
      "HTTP/1.1 200 OK\r\ncontent-length: 12\r\nCONTENT-TYPE: application/json\r\nNameOnly\r\nX: 1\r\n\r\nignored"));
  EXPECT_EQ(response.record.statusCode, 200);
  EXPECT_EQ(response.record.contentLength, 12);
  EXPECT_STREQ(QelStringCStr(&response.record.contentType), "application/json");
  EXPECT_STREQ(QelHttpResponseGetHeader(&response.record, "Content-Length"), "12");
  EXPECT_STREQ(QelHttpResponseGetHeader(&response.record, "x"), "1");
  EXPECT_EQ(QelHttpResponseGetHeader(&response.record, "NameOnly"), nullptr);
  EXPECT_EQ(response.record.headers.end - response.record.headers.begin, 3);
  EXPECT_EQ(QelHttpResponseGetBodySize(&response.record), 0u);
}

TEST(HttpResponseParse, EscapedColonsAndBlanksDoNotSplitHeaderLines) {
  CountingAllocator allocator;
  Response response(allocator);
  ASSERT_TRUE(response.Parse("HTTP/1.1 2\\00 O\\ K\r\nA\\:B: v\r\nContent\\-Length: 7\r\nC\\ D: w\r\n\r\n"));
  EXPECT_EQ(response.record.statusCode, 200);
  EXPECT_STREQ(QelHttpResponseGetHeader(&response.record, "A:B"), "v");
  EXPECT_EQ(QelHttpResponseGetHeader(&response.record, "A"), nullptr);
  EXPECT_STREQ(QelHttpResponseGetHeader(&response.record, "C D"), "w");
  EXPECT_EQ(response.record.contentLength, 7);
}

TEST(HttpResponseParse, BadStatusLinesFail) {
  CountingAllocator allocator;
  for (const char* text :
       {"HTTP/1.1 200\r\n\r\n", "", "HTTP/1.1\r\n\r\n", "HTTP/1.1 abc Fine\r\n\r\n", "HTTP/1.1 -1 Minus\r\n\r\n"}) {
    Response response(allocator);
    EXPECT_FALSE(response.Parse(text)) << text;
  }
}

TEST(HttpResponseFormat, StatusHeadersTypeAndLength) {
  CountingAllocator allocator;
  Response response(allocator);
  QelHttpResponseSetStatusCode(&response.record, 200);
  ASSERT_TRUE(QelHttpResponseAddHeader(&response.record, "A", "1"));
  EXPECT_EQ(response.Format(), "HTTP/1.1 200 OK\r\nA: 1\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n");
  QelString body;
  QelStringConstructCStr(&body, "{\"a\":1}", allocator);
  ASSERT_TRUE(QelHttpResponseSetBody(&response.record, "application/json", &body));
  QelStringDestruct(&body);
  EXPECT_EQ(response.Format(),
            "HTTP/1.1 200 OK\r\nA: 1\r\nContent-Type: application/json\r\nContent-Length: 7\r\n\r\n{\"a\":1}");
}

TEST(HttpResponseFormat, UnknownStatusesWriteTheirClassOr500) {
  CountingAllocator allocator;
  struct Case {
    QelInt code;
    const char* line;
  };
  for (const Case& c : {Case{299, "HTTP/1.1 299 Success\r\n"}, Case{600, "HTTP/1.1 500 Internal Server Error\r\n"},
                        Case{0, "HTTP/1.1 500 Internal Server Error\r\n"}, Case{404, "HTTP/1.1 404 Not Found\r\n"}}) {
    Response response(allocator);
    QelHttpResponseSetStatusCode(&response.record, c.code);
    EXPECT_EQ(response.Format().substr(0, std::string(c.line).size()), c.line) << c.code;
  }
}

TEST(HttpStatus, ReasonsAndClasses) {
  EXPECT_STREQ(QelHttpStatusGetReason(418), "I'm a teapot");
  EXPECT_STREQ(QelHttpStatusGetReason(511), "Network Authentication Required");
  EXPECT_STREQ(QelHttpStatusGetReason(199), "Informational");
  EXPECT_STREQ(QelHttpStatusGetReason(450), "Client Error");
  EXPECT_STREQ(QelHttpStatusGetReason(65536 + 200), "OK");  // compared as 16 bits
  EXPECT_EQ(QelHttpStatusGetReason(99), nullptr);
  EXPECT_EQ(QelHttpStatusGetReason(-404), nullptr);
}

TEST(HttpResponseBody, AppendUsesContentLengthOrTextLength) {
  CountingAllocator allocator;
  Response response(allocator);
  ASSERT_TRUE(QelHttpResponseAppendBody(&response.record, "abc"));
  response.record.contentLength = 2;
  ASSERT_TRUE(QelHttpResponseAppendBody(&response.record, "xyz"));
  EXPECT_EQ(response.Body(), "abcxy");
  QelString body;
  QelStringConstructCStr(&body, "new", allocator);
  ASSERT_TRUE(QelHttpResponseSetBody(&response.record, "text/plain", &body));
  QelStringDestruct(&body);
  EXPECT_EQ(response.Body(), "new");
  EXPECT_EQ(response.record.contentLength, 2);
}

}  // namespace
