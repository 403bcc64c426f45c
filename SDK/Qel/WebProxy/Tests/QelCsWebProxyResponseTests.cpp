#include "Support/QelTestAllocators.h"
#include "WebProxy/QelCsWebProxyResponse.h"
#include "WebProxy/QelWebProxyModule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;

class QelCsWebProxyResponse : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QelWebProxyInitialize());
    QelCsWebProxyResponseScannerConstruct(&scanner_, allocator_);
    QelStringConstructDefault(&response_, allocator_);
  }
  void TearDown() override {
    QelStringDestruct(&response_);
    QelCsWebProxyResponseScannerDestruct(&scanner_);
    QelWebProxyUninitialize();
    allocator_.ExpectNoLeaks();
  }

  // Feeds the chunks; the header found and what followed it in its chunk, or
  // "incomplete" / "failed".
  std::string Scan(const std::vector<std::string>& chunks, std::string* after = nullptr) {
    for (const std::string& chunk : chunks) {
      QelSizeT consumed = 0;
      switch (QelCsWebProxyTransportRecvConnectResponse(&scanner_, chunk.data(), chunk.size(), &response_, &consumed)) {
        case QEL_CSWEBPROXY_RESPONSE_Failed: return "failed";
        case QEL_CSWEBPROXY_RESPONSE_Complete:
          if (after != nullptr) *after = chunk.substr(consumed);
          return QelStringCStr(&response_);
        case QEL_CSWEBPROXY_RESPONSE_Incomplete: break;
      }
    }
    return "incomplete";
  }

  CountingAllocator allocator_;
  QelCsWebProxyResponseScanner scanner_;
  QelString response_;
};

TEST_F(QelCsWebProxyResponse, TheHeaderIsFoundInAnySplitAndTunnelBytesStayBehind) {
  const std::string answer = "HTTP/1.1 200 Connection established\r\nVia: p\r\n\r\n";
  const std::string stream = "garbage HTT " + answer + "tunnel";
  const std::size_t headerEnd = stream.size() - 6;
  for (std::size_t split = 0; split <= stream.size(); ++split) {
    QelCsWebProxyResponseScannerReset(&scanner_, 0);
    std::string after;
    const std::string first = stream.substr(0, split), second = stream.substr(split);
    EXPECT_EQ(Scan({first, second}, &after), answer) << split;
    // The tunnel's bytes of the chunk that ends the header.
    EXPECT_EQ(after, split < headerEnd ? "tunnel" : stream.substr(headerEnd, split - headerEnd)) << split;
  }
}

TEST_F(QelCsWebProxyResponse, AnAnswerThatNeverEndsFailsAfter65536Bytes) {
  EXPECT_EQ(Scan({"HTTP/1.1 200 OK\r\n", std::string(65000, 'x')}), "incomplete");
  EXPECT_EQ(Scan({std::string(600, 'x')}), "failed");
}

TEST_F(QelCsWebProxyResponse, TheBodyOfA407IsSkippedEvenWhenItMentionsHttp) {
  const std::string body = "<html>HTTP/1.1 200 OK\r\n\r\n</html>";
  QelCsWebProxyResponseScannerReset(&scanner_, body.size());
  std::string after;
  EXPECT_EQ(Scan({body.substr(0, 10), body.substr(10) + "HTTP/1.1 200 OK\r\n\r\nx"}, &after),
            "HTTP/1.1 200 OK\r\n\r\n");
  EXPECT_EQ(after, "x");
}

struct Parsed {
  bool ok;
  QelCsWebProxyConnectAnswer answer;
  std::string challenge;
};

Parsed Parse(const std::string& text, QelCsWebProxySchemePermissions permissions, QelAllocator* allocator) {
  QelString response, challenge;
  QelStringConstructCStrLen(&response, text.data(), text.size(), allocator);
  QelStringConstructDefault(&challenge, allocator);
  Parsed parsed;
  parsed.ok = QelCsWebProxyTransportParseConnectResponse(&response, &permissions, &parsed.answer, &challenge);
  parsed.challenge.assign(QelStringCStr(&challenge), QelStringLength(&challenge));
  QelStringDestruct(&challenge);
  QelStringDestruct(&response);
  return parsed;
}

TEST_F(QelCsWebProxyResponse, TheStatusCodeAndTheFirstUsableSchemeDecide) {
  const QelCsWebProxySchemePermissions credentials = {1, 1, 0};
  const QelCsWebProxySchemePermissions none = {0, 0, 1};
  const struct {
    const char* name;
    std::string text;
    QelCsWebProxySchemePermissions permissions;
    bool ok;
    bool success;
    QelInt scheme;
    QelInt status;
    std::string challenge;
    QelSizeT bodyLength;
  } cases[] = {
      {"200", "HTTP/1.1 200 Connection established\r\n\r\n", none, true, true, 1, 0, "", 0},
      {"204 is a 2xx", "HTTP/1.0 204 No Content\r\n\r\n", none, true, true, 1, 0, "", 0},
      {"200 inside the reason", "HTTP/1.1 403 Forbidden 200\r\n\r\n", none, false, false, 1, 0x100000a, "", 0},
      {"407 inside the reason", "HTTP/1.1 502 Bad 407\r\n\r\n", none, false, false, 1, 0x100000a, "", 0},
      {"401", "HTTP/1.1 401 Unauthorized\r\n\r\n", none, false, false, 1, 0x100000e, "", 0},
      {"no status code", "HTTP/1.1 OK\r\n\r\n", none, false, false, 1, 0x1000009, "", 0},
      {"code of two digits", "HTTP/1.1 20 x\r\n\r\n", none, false, false, 1, 0x1000009, "", 0},
      {"no line end", "HTTP/1.1 200 OK", none, false, false, 1, 0x1000009, "", 0},
      {"negotiate then ntlm with credentials",
       "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Negotiate\r\n"
       "Proxy-Authenticate: NTLM\r\nContent-Length: 1234\r\n\r\n",
       credentials, true, false, 3, 0, "", 1234},
      {"negotiate without credentials",
       "HTTP/1.1 407 x\r\nProxy-Authenticate: Negotiate YWJj\r\nProxy-Authenticate: NTLM\r\n\r\n", none, true, false, 4,
       0, "abc", 0},
      {"ntlm challenge", "HTTP/1.1 407 x\r\nProxy-Authenticate: NTLM \tTlRMTVNTUAAC\r\n\r\n", credentials, true, false,
       3, 0, std::string("NTLMSSP\0\x02", 9), 0},
      {"basic without credentials", "HTTP/1.1 407 x\r\nProxy-Authenticate: Basic realm=\"p\"\r\n\r\n", none, false,
       false, 1, 0x100000d, "", 0},
      {"basic with credentials",
       "HTTP/1.1 407 x\r\nproxy-authenticate: NTLM\r\nProxy-Authenticate: BASIC realm=x\r\n\r\n", credentials, true,
       false, 2, 0, "", 0},
      {"only unsupported schemes", "HTTP/1.1 407 x\r\nProxy-Authenticate: Digest realm=x\r\n\r\n", credentials, false,
       false, 1, 0x100000f, "", 0},
      {"a scheme word must end", "HTTP/1.1 407 x\r\nProxy-Authenticate: Basically\r\n\r\n", credentials, false, false,
       1, 0x100000f, "", 0},
      {"empty header", "HTTP/1.1 407 x\r\nProxy-Authenticate:  \r\n\r\n", credentials, false, false, 1, 0x1000009, "",
       0},
      {"bad challenge", "HTTP/1.1 407 x\r\nProxy-Authenticate: NTLM !!!!\r\n\r\n", credentials, false, false, 3,
       0x1000009, "", 0},
  };
  for (const auto& c : cases) {
    const Parsed parsed = Parse(c.text, c.permissions, allocator_);
    EXPECT_EQ(parsed.ok, c.ok) << c.name;
    EXPECT_EQ(parsed.answer.success, c.success) << c.name;
    EXPECT_EQ(parsed.answer.scheme, c.scheme) << c.name;
    if (!c.ok) {
      EXPECT_EQ(parsed.answer.status, c.status) << c.name;
    }
    EXPECT_EQ(parsed.challenge, c.challenge) << c.name;
    EXPECT_EQ(parsed.answer.bodyLength, c.bodyLength) << c.name;
  }
}

}  // namespace
