#include "Os/Tests/QelOsTestRuntime.h"
#include "WebProxy/QelCsWebProxyNegotiate.h"
#include "WebProxy/QelWebProxyModule.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

namespace {

using qel::test::RecordingConsumer;

// Tokens "t1", "t2", ... each answering the proxy's previous token; the last
// step completes.
struct ScriptedTokens {
  int steps = 2;
  bool credentials = true;
  std::vector<std::string> targets;
  std::vector<std::string> inputs;
  int contextsDeleted = 0;
  int credentialsReleased = 0;
  int context = 0;  // the one security context
};

ScriptedTokens* Script(void* context) { return static_cast<ScriptedTokens*>(context); }

QelBool Start(void*) { return true; }
void* Acquire(void* context) { return Script(context)->credentials ? context : nullptr; }
void Release(void* context, void*) { ++Script(context)->credentialsReleased; }
QelInt Step(void* context, void*, void** securityContext, const QelString* target, const QelString* input,
            QelString* output) {
  ScriptedTokens* script = Script(context);
  script->targets.push_back(QelStringCStr(target));
  script->inputs.push_back(input == nullptr ? "<none>" : QelStringCStr(input));
  *securityContext = &script->context;
  const int step = static_cast<int>(script->inputs.size());
  if (step > script->steps) return -2146893044;  // the provider's own refusal code
  QelStringAssignCStr(output, ("t" + std::to_string(step)).c_str());
  return step == script->steps ? QEL_NEGOTIATE_OK : QEL_NEGOTIATE_CONTINUE_NEEDED;
}
void Delete(void* context, void*) { ++Script(context)->contextsDeleted; }

class QelCsWebProxyNegotiate : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QelWebProxyInitialize());
    QelCsWebProxyNegotiateSetProvider(&provider_);
  }
  void TearDown() override {
    QelCsWebProxyNegotiateSetProvider(nullptr);
    QelWebProxyUninitialize();
  }

  std::string Token(QelCsWebProxyNegotiateSession* session, const char* challenge, QelBool* complete) {
    QelString proxyToken, token;
    QelStringConstructCStr(&proxyToken, challenge == nullptr ? "" : challenge, QelAllocatorGetDefault());
    std::string result = "failed";
    if (QelCsWebProxyNegotiateSessionConstructToken(session, &token, challenge == nullptr ? nullptr : &proxyToken,
                                                    complete)) {
      result = QelStringCStr(&token);
      QelStringDestruct(&token);
    }
    QelStringDestruct(&proxyToken);
    return result;
  }

  ScriptedTokens script_;
  QelCsWebProxyNegotiateProvider provider_ = {&Start, &Acquire, &Release, &Step, &Delete, &script_};
};

TEST_F(QelCsWebProxyNegotiate, TokensAnswerTheProxyUntilTheExchangeCompletes) {
  QelCsWebProxyNegotiateSession session;
  ASSERT_NE(QelCsWebProxyNegotiateSessionConstruct(&session, "proxy.example.net:3128", QelAllocatorGetDefault()),
            nullptr);
  EXPECT_EQ(std::string(QelStringCStr(&session.targetName)), "HTTP/proxy.example.net");
  QelBool complete = true;
  EXPECT_EQ(Token(&session, nullptr, &complete), "t1");
  EXPECT_FALSE(complete);
  EXPECT_EQ(Token(&session, nullptr, &complete), "failed");  // a second token needs the proxy's
  EXPECT_EQ(Token(&session, "p1", &complete), "t2");
  EXPECT_TRUE(complete);
  EXPECT_EQ(Token(&session, "p2", &complete), "failed");  // the provider refuses a third step
  QelCsWebProxyNegotiateSessionDestruct(&session);
  EXPECT_EQ(script_.inputs, (std::vector<std::string>{"<none>", "p1", "p2"}));
  EXPECT_EQ(script_.targets.front(), "HTTP/proxy.example.net");
  EXPECT_EQ(script_.contextsDeleted, 1);
  EXPECT_EQ(script_.credentialsReleased, 1);
}

TEST_F(QelCsWebProxyNegotiate, SessionsNeedANamedProxyAndCredentials) {
  RecordingConsumer recording("error@QelCsWebProxy");
  QelCsWebProxyNegotiateSession session;
  EXPECT_EQ(QelCsWebProxyNegotiateSessionConstruct(&session, "[2001:db8::1]:8080", QelAllocatorGetDefault()), nullptr);
  script_.credentials = false;
  EXPECT_EQ(QelCsWebProxyNegotiateSessionConstruct(&session, "proxy", QelAllocatorGetDefault()), nullptr);
  EXPECT_EQ(
      recording.messages(),
      (std::vector<std::string>{"WebProxyNegotiateSessionConstruct: webProxyAddress is an IP address, not a name.",
                                "WebProxyNegotiateSessionConstruct: pAcquireCredentialsHandle failed."}));
  script_.credentials = true;
  ASSERT_NE(QelCsWebProxyNegotiateSessionConstruct(&session, "proxy", QelAllocatorGetDefault()), nullptr);
  EXPECT_EQ(std::string(QelStringCStr(&session.targetName)), "HTTP/proxy");
  QelCsWebProxyNegotiateSessionDestruct(&session);
  EXPECT_EQ(script_.contextsDeleted, 0);  // no context was made
}

TEST_F(QelCsWebProxyNegotiate, WithoutATicketTheSystemProviderMakesNoSession) {
  QelCsWebProxyNegotiateSetProvider(nullptr);
  const char* previous = getenv("KRB5CCNAME");
  const std::string saved = previous != nullptr ? previous : "";
  setenv("KRB5CCNAME", "FILE:/nonexistent/qel-no-ticket", 1);
  QelCsWebProxyNegotiateSession session;
  EXPECT_EQ(QelCsWebProxyNegotiateSessionConstruct(&session, "proxy.example.net", QelAllocatorGetDefault()), nullptr);
  if (previous != nullptr) {
    setenv("KRB5CCNAME", saved.c_str(), 1);
  } else {
    unsetenv("KRB5CCNAME");
  }
}

}  // namespace
