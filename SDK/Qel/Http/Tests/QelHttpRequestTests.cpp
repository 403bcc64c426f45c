// Requests: the wire text a client writes, the server's parser, copies, and
// allocation failures undone.
#include "Http/QelHttpRequest.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;

std::string Format(const QelHttpRequest* request) {
  QelString out;
  QelStringConstructDefault(&out, request->allocator);
  EXPECT_TRUE(QelHttpRequestFormat(request, &out));
  std::string text(QelStringCStr(&out), QelStringLength(&out));
  QelStringDestruct(&out);
  return text;
}

TEST(HttpRequestFormat, BareRequestHasHostWithoutPortAndBlankLine) {
  CountingAllocator allocator;
  QelHttpRequest request;
  ASSERT_NE(QelHttpRequestConstruct(&request, "http://example.test:8080/a/servers.json", "GET", allocator), nullptr);
  EXPECT_EQ(Format(&request), "GET /a/servers.json HTTP/1.1\r\nHost: example.test\r\n\r\n");
  EXPECT_STREQ(QelStringCStr(&request.version), "1.1");
  QelHttpRequestDestruct(&request);
}

TEST(HttpRequestFormat, PostWithQueryHeaderAndBody) {
  CountingAllocator allocator;
  QelHttpRequest request;
  ASSERT_NE(QelHttpRequestConstruct(&request, "https://h.test/a/b?x=1", "POST", allocator), nullptr);
  ASSERT_NE(QelHttpRequestAddHeader(&request, "SOAPAction", "logIn"), nullptr);
  QelString body;
  QelStringConstructCStr(&body, "B", allocator);
  ASSERT_NE(QelHttpRequestSetBody(&request, &body), nullptr);
  QelStringDestruct(&body);
  EXPECT_EQ(Format(&request),
            "POST /a/b?x=1 HTTP/1.1\r\nHost: h.test\r\nSOAPAction: logIn\r\nContent-Length: 1\r\n\r\nB");
  // A length the caller gave is not written twice.
  ASSERT_NE(QelHttpRequestAddHeader(&request, "content-length", "1"), nullptr);
  EXPECT_EQ(Format(&request),
            "POST /a/b?x=1 HTTP/1.1\r\nHost: h.test\r\nSOAPAction: logIn\r\ncontent-length: 1\r\n\r\nB");
  QelHttpRequestDestruct(&request);
}

TEST(HttpRequestFormat, BlankInPathIsPercentEncodedAndEmptyPathIsSlash) {
  CountingAllocator allocator;
  QelHttpRequest request;
  ASSERT_NE(QelHttpRequestConstruct(&request, "http://h.test/a%20b", "GET", allocator), nullptr);
  EXPECT_EQ(Format(&request), "GET /a%20b HTTP/1.1\r\nHost: h.test\r\n\r\n");
  QelHttpRequestDestruct(&request);
  ASSERT_NE(QelHttpRequestConstruct(&request, "http://h.test", "GET", allocator), nullptr);
  EXPECT_EQ(Format(&request), "GET / HTTP/1.1\r\nHost: h.test\r\n\r\n");
  QelHttpRequestDestruct(&request);
}

TEST(HttpRequestHeaders, LookupIgnoresCaseAndKeepsFirstOfDuplicates) {
  CountingAllocator allocator;
  QelHttpRequest request;
  ASSERT_NE(QelHttpRequestConstruct(&request, "http://h.test/", "GET", allocator), nullptr);
  QelHttpRequestAddHeader(&request, "X-Thing", "one");
  QelHttpRequestAddHeader(&request, "x-thing", "two");
  QelHttpRequestAddHeader(&request, "Empty", "");
  EXPECT_STREQ(QelHttpRequestGetHeader(&request, "X-THING"), "one");
  EXPECT_STREQ(QelHttpRequestGetHeader(&request, "empty"), "");
  EXPECT_EQ(QelHttpRequestGetHeader(&request, "missing"), nullptr);
  QelHttpRequestDestruct(&request);
}

TEST(HttpRequestCopy, CopyAndAssignAreIndependent) {
  CountingAllocator allocator;
  QelHttpRequest request, copy, assigned;
  ASSERT_NE(QelHttpRequestConstruct(&request, "http://h.test/p?q=1", "POST", allocator), nullptr);
  QelHttpRequestAddHeader(&request, "A", "1");
  ASSERT_NE(QelHttpRequestConstructCopy(&copy, &request), nullptr);
  ASSERT_NE(QelHttpRequestConstruct(&assigned, "http://other.test/", "GET", allocator), nullptr);
  ASSERT_NE(QelHttpRequestAssign(&assigned, &request), nullptr);
  QelHttpRequestDestruct(&request);
  EXPECT_EQ(Format(&copy), "POST /p?q=1 HTTP/1.1\r\nHost: h.test\r\nA: 1\r\n\r\n");
  EXPECT_EQ(Format(&assigned), Format(&copy));
  QelHttpRequestDestruct(&copy);
  QelHttpRequestDestruct(&assigned);
}

TEST(HttpRequestConstruct, EveryAllocationFailureIsUndone) {
  qel::test::ForEachRefusal([](QelAllocator* allocator) {
    QelHttpRequest request;
    if (QelHttpRequestConstruct(&request, "http://h.test/a/b?x=1#f", "GET", allocator) == nullptr) return;
    QelHttpRequest copy;
    if (QelHttpRequestConstructCopy(&copy, &request) != nullptr) QelHttpRequestDestruct(&copy);
    QelHttpRequestDestruct(&request);
  });
}

struct ParsedRequest {
  QelHttpRequest request;
  bool ok;
  ParsedRequest(const std::string& text, QelAllocator* allocator)
      : ok(QelHttpRequestConstructFromText(&request, text.data(), text.size(), allocator) != nullptr) {}
  ~ParsedRequest() {
    if (ok) QelHttpRequestDestruct(&request);
  }
};

TEST(HttpRequestParse, RequestLineHeadersUriAndBody) {
  CountingAllocator allocator;
  ParsedRequest parsed(
      "GET /logs/today?level=2&x=y#end HTTP/1.1\r\nHost: a.test:8080\r\nConnection: keep-alive\r\n\r\nBODY", allocator);
  ASSERT_TRUE(parsed.ok);
  QelHttpRequest* request = &parsed.request;
  EXPECT_STREQ(QelStringCStr(&request->method), "GET");
  EXPECT_STREQ(QelStringCStr(&request->target), "/logs/today?level=2&x=y#end");
  EXPECT_STREQ(QelStringCStr(&request->version), "1.1");
  EXPECT_STREQ(QelHttpRequestGetHeader(request, "HOST"), "a.test:8080");
  EXPECT_STREQ(QelHttpRequestGetHeader(request, "connection"), "keep-alive");
  EXPECT_STREQ(QelStringCStr(&request->body), "BODY");
  QelUri* uri = QelHttpRequestGetUri(request);
  EXPECT_STREQ(QelStringCStr(&uri->host), "a.test");
  EXPECT_EQ(uri->port, 8080u);
  EXPECT_STREQ(QelUriGetQueryParameterCStr(uri, "level"), "2");
  EXPECT_STREQ(QelStringCStr(&uri->fragment), "end");
  ASSERT_EQ(QelUriGetPathSegmentCount(uri), 2u);
  EXPECT_STREQ(QelUriGetPathSegmentCStr(uri, 1), "today");
}

TEST(HttpRequestParse, LineBreaksEscapesAndOddHeaderLines) {
  CountingAllocator allocator;
  // Bare LF breaks, a blank run, an escaped CR kept in a value, a line with
  // only a name, a value with inner colons, an IPv6 host.
  ParsedRequest parsed("GET / HTTP/1.1\n\n\nX-Escaped: a\\\rb\r\nNameOnly\r\nHost: [::1]:81\r\nV: a:b:c\r\n\r\n",
                       allocator);
  ASSERT_TRUE(parsed.ok);
  EXPECT_STREQ(QelHttpRequestGetHeader(&parsed.request, "X-Escaped"), "a\rb");
  EXPECT_EQ(QelHttpRequestGetHeader(&parsed.request, "NameOnly"), nullptr);
  EXPECT_STREQ(QelHttpRequestGetHeader(&parsed.request, "v"), "a:b:c");
  EXPECT_STREQ(QelStringCStr(&parsed.request.uri.host), "::1");
  EXPECT_EQ(parsed.request.uri.port, 81u);
}

// An escaped separator is part of the name or value: lines split before
// their escapes are removed.
TEST(HttpRequestParse, EscapedColonsAndBlanksDoNotSplitHeaderLines) {
  CountingAllocator allocator;
  ParsedRequest parsed("GET /a\\ b HTTP/1.1\r\nA\\:B: v\r\nC\\ D: w\r\nE:\\ lead\r\nF\\\\: back\r\nHost: h\r\n\r\n",
                       allocator);
  ASSERT_TRUE(parsed.ok);
  EXPECT_STREQ(QelStringCStr(&parsed.request.target), "/a b");
  EXPECT_STREQ(QelHttpRequestGetHeader(&parsed.request, "A:B"), "v");
  EXPECT_EQ(QelHttpRequestGetHeader(&parsed.request, "A"), nullptr);
  EXPECT_STREQ(QelHttpRequestGetHeader(&parsed.request, "C D"), "w");
  EXPECT_STREQ(QelHttpRequestGetHeader(&parsed.request, "E"), " lead");
  EXPECT_STREQ(QelHttpRequestGetHeader(&parsed.request, "F\\"), "back");
}

TEST(HttpRequestParse, WithoutHostTheUriHasNoHost) {
  CountingAllocator allocator;
  ParsedRequest parsed("GET /x HTTP/1.1\r\n\r\n", allocator);
  ASSERT_TRUE(parsed.ok);
  EXPECT_STREQ(QelStringCStr(&parsed.request.uri.host), "");
  EXPECT_EQ(parsed.request.uri.port, 0u);
  EXPECT_STREQ(QelStringCStr(&parsed.request.target), "/x");
}

TEST(HttpRequestParse, MissingRequestLineTokensFail) {
  CountingAllocator allocator;
  for (const char* text : {"", "\r\n\r\n", "GET\r\n\r\n", "GET /\r\n\r\n", "GET  \r\n\r\n"}) {
    ParsedRequest parsed(text, allocator);
    EXPECT_FALSE(parsed.ok) << text;
  }
  allocator.ExpectNoLeaks();
}

TEST(HttpRequestParse, EveryAllocationFailureIsUndone) {
  qel::test::ForEachRefusal([](QelAllocator* allocator) {
    const std::string text = "POST /a/b?c=d HTTP/1.1\r\nHost: h:1\r\nX: \\y\r\n\r\nbody";
    QelHttpRequest request;
    if (QelHttpRequestConstructFromText(&request, text.data(), text.size(), allocator) != nullptr) {
      QelHttpRequestDestruct(&request);
    }
  });
}

}  // namespace
