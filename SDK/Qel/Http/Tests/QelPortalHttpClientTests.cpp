// The blocking portal call against our own server over loopback TCP: answers,
// the response body logged in pieces, a host that cannot be reached, the
// secure switch, and secrets masked in what is logged.
#include "Http/Private/QelPortalHttpLogText.h"
#include "Http/QelPortalHttpClient.h"
#include "Http/Tests/QelHttpTestNetwork.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Records the portal's log lines of one level.
class PortalLog {
 public:
  explicit PortalLog(QelLogLevel level) {
    QelLogConsumerConstruct(&consumer_, OnRecord, this, QelAllocatorGetDefault());
    QelLogConsumerSetEnabled(&consumer_, level, QelLogRegisterCategory("QelPortalSession", ""), true);
    QelLogAddConsumer(&consumer_);
  }
  ~PortalLog() {
    QelLogRemoveConsumer(&consumer_);
    QelLogConsumerDestruct(&consumer_);
  }
  PortalLog(const PortalLog&) = delete;
  PortalLog& operator=(const PortalLog&) = delete;
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(*mutex_);
    return lines_;
  }

 private:
  static QelBool OnRecord(QelLogConsumer* consumer, const QelLogRecord* record) {
    auto* self = static_cast<PortalLog*>(consumer->userData);
    std::lock_guard<std::mutex> lock(*self->mutex_);
    self->lines_.push_back(record->message);
    return true;
  }
  QelLogConsumer consumer_;
  // On the heap, as the recording consumer's: taken under the log's lock, a
  // std::mutex left on the stack would lend that lock order to the next
  // mutex ThreadSanitizer sees at its address.
  const std::unique_ptr<std::mutex> mutex_ = std::make_unique<std::mutex>();
  std::vector<std::string> lines_;
};

class PortalHttpClientTest : public qel::test::HttpNetworkTest {
 protected:
  void SetUp() override {
    HttpNetworkTest::SetUp();
    ASSERT_NE(QelTimerManagerConstructThreaded(&timers_, "PortalTimers", QelThreadGetNormalPriority(), 1,
                                               QelAllocatorGetDefault()),
              nullptr);
    QelTransportAddress local;
    ASSERT_TRUE(qel::test::LoopbackAddress(transport_, 0, &local));
    ASSERT_NE(QelHttpServerConstruct(&server_, transport_, &local, Answer, this, QelAllocatorGetDefault()), nullptr);
    QelTransportAddressDestruct(&local);
    ASSERT_NE(QelPortalHttpClientConstruct(&portal_, this, nullptr, false, QelAllocatorGetDefault()), nullptr);
    QelStringConstructCStr(&host_, "127.0.0.1", QelAllocatorGetDefault());
    target_ = {&host_, static_cast<QelInt>(qel::test::ListeningPort(&server_.endpoint)),
               QelTimerManagerThreadedGetManager(&timers_), QelAllocatorGetDefault()};
  }
  void TearDown() override {
    QelStringDestruct(&host_);
    QelPortalHttpClientDestruct(&portal_);
    QelHttpServerDestruct(&server_);
    QelTimerManagerThreadedStop(&timers_);
    QelTimerManagerDestructThreaded(&timers_);
    HttpNetworkTest::TearDown();
  }
  static void Answer(QelHttpServer*, QelHttpRequest* request, QelHttpResponse* response, void* data) {
    auto* self = static_cast<PortalHttpClientTest*>(data);
    QelHttpResponseSetStatusCode(response, 200);
    QelString body;
    QelStringConstructCStr(&body, self->answer_.c_str(), QelAllocatorGetDefault());
    QelHttpResponseSetBody(response, "text/xml", &body);
    QelStringDestruct(&body);
    self->received_ = QelStringCStr(&request->body);
  }

  QelTimerManagerThreaded timers_;
  QelHttpServer server_;
  QelPortalHttpClient portal_;
  QelString host_;
  QelPortalHttpTarget target_;
  std::string answer_ = "<ok/>";
  std::string received_;
};

TEST_F(PortalHttpClientTest, AnswerArrivesAndTheBodyIsLoggedInPieces) {
  answer_ = std::string(3000, 'a');
  PortalLog log(QEL_LOGLEVEL_Received);
  qel::test::Exchange exchange("http://127.0.0.1/portal/service", "POST");
  QelString body;
  QelStringConstructCStr(&body, "<logIn><user>u</user><password>hunter2</password></logIn>", QelAllocatorGetDefault());
  QelHttpRequestSetBody(&exchange.request, &body);
  QelStringDestruct(&body);
  EXPECT_EQ(QelPortalHttpClientSendRequestSync(&portal_, &target_, &exchange.request, &exchange.response),
            QEL_PORTALHTTP_RESULT_Ok);
  EXPECT_EQ(QelHttpResponseGetStatusCode(&exchange.response), 200);
  EXPECT_EQ(exchange.body(), answer_);
  EXPECT_EQ(received_, "<logIn><user>u</user><password>hunter2</password></logIn>");
  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 1023u);
  EXPECT_EQ(lines[1].size(), 1023u);
  EXPECT_EQ(lines[2].size(), 954u);
}

TEST_F(PortalHttpClientTest, SentRequestIsLoggedWithSecretsMasked) {
  PortalLog log(QEL_LOGLEVEL_Sent);
  qel::test::Exchange exchange("http://127.0.0.1/portal/service", "POST");
  QelString body;
  QelStringConstructCStr(&body, "<s:logIn><s:password>hunter2</s:password></s:logIn>", QelAllocatorGetDefault());
  QelHttpRequestSetBody(&exchange.request, &body);
  QelStringDestruct(&body);
  EXPECT_EQ(QelPortalHttpClientSendRequestSync(&portal_, &target_, &exchange.request, &exchange.response),
            QEL_PORTALHTTP_RESULT_Ok);
  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "SOAP request URI: http://127.0.0.1/portal/service");
  EXPECT_EQ(lines[1], "SOAP request Message:\n<s:logIn><s:password>******</s:password></s:logIn>");
}

TEST_F(PortalHttpClientTest, UnreachableHostIsNotSent) {
  QelStringAssignCStr(&host_, "");
  qel::test::Exchange exchange("http://127.0.0.1/x", "POST");
  EXPECT_EQ(QelPortalHttpClientSendRequestSync(&portal_, &target_, &exchange.request, &exchange.response),
            QEL_PORTALHTTP_RESULT_NotSent);
}

TEST_F(PortalHttpClientTest, RefusedConnectionAnswers503) {
  target_.port = static_cast<QelInt>(qel::test::FreePort());
  qel::test::Exchange exchange("http://127.0.0.1/x", "POST");
  const QelInt result = QelPortalHttpClientSendRequestSync(&portal_, &target_, &exchange.request, &exchange.response);
  // Refused at once (not sent) or while connecting (503 through the callback).
  if (result == QEL_PORTALHTTP_RESULT_Ok) {
    EXPECT_EQ(QelHttpResponseGetStatusCode(&exchange.response), 503);
  } else {
    EXPECT_EQ(result, QEL_PORTALHTTP_RESULT_NotSent);
  }
}

TEST_F(PortalHttpClientTest, SecureSwitchNeedsTheSecureTransport) {
  EXPECT_TRUE(QelPortalHttpClientSetSecure(&portal_, false));  // unchanged
  // No "TLS" transport is registered here: the client stays on TCP.
  EXPECT_FALSE(QelPortalHttpClientSetSecure(&portal_, true));
  EXPECT_EQ(portal_.secure, 0);
  qel::test::Exchange exchange("http://127.0.0.1/x", "POST");
  EXPECT_EQ(QelPortalHttpClientSendRequestSync(&portal_, &target_, &exchange.request, &exchange.response),
            QEL_PORTALHTTP_RESULT_Ok);
}

std::string Masked(const std::string& text) {
  qel::test::CountingAllocator allocator;
  QelString out;
  QelStringConstructDefault(&out, allocator);
  EXPECT_TRUE(qel::http::MaskSecrets(text, &out));
  std::string result = QelStringCStr(&out);
  QelStringDestruct(&out);
  return result;
}

TEST(PortalHttpLogText, SecretsAreMasked) {
  struct Case {
    const char* text;
    const char* masked;
  };
  const Case cases[] = {
      {"<a><Password>x</Password><b>y</b></a>", "<a><Password>******</Password><b>y</b></a>"},
      {"<ns:userPIN attr=\"1\">1234</ns:userPIN>", "<ns:userPIN attr=\"1\">******</ns:userPIN>"},
      {"<authToken/><authToken></authToken>", "<authToken/><authToken>******</authToken>"},
      {"{\"user\":\"u\", \"accessToken\" : \"abc\\\"d\", \"n\":1}",
       "{\"user\":\"u\", \"accessToken\" : \"******\", \"n\":1}"},
      {"no secrets <here>at all</here>", "no secrets <here>at all</here>"},
      {"<password>unterminated", "<password>******"},
  };
  for (const Case& c : cases) EXPECT_EQ(Masked(c.text), c.masked) << c.text;
}

}  // namespace
