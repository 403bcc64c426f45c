#include "Os/Tests/QelOsTestRuntime.h"
#include "Support/QelTestAllocators.h"
#include "Utils/QelBase64.h"
#include "Xmpp/Private/QelXmppSasl.h"
#include "Xmpp/QelPbkdf2.h"
#include "Xmpp/QelXmppJid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;

std::string SaslEncode(const std::string& text) {
  std::string out(QelBase64EncodedLength(text.size()) + 1, '\0');
  out.resize(QelBase64Encode(text.data(), text.size(), out.data(), false));
  return out;
}

std::string SaslDecode(const QelString* text) {
  std::string out(3 * (QelStringLength(text) / 4) + 1, '\0');
  QelSizeT length = 0;
  if (QelStringLength(text) != 0 && !QelBase64Decode(QelStringCStr(text), out.data(), &length)) return "<bad>";
  out.resize(length);
  return out;
}

// One negotiation with its credentials and last output.
class QelXmppSaslTest : public qel::test::OsRuntimeTest {
 protected:
  void SetUp() override {
    OsRuntimeTest::SetUp();
    ASSERT_TRUE(QelXmppJidInitialize());
    QelXmppSaslConstruct(&sasl_, allocator_);
    QelStringConstructDefault(&out_, allocator_);
    QelLoginCredentialsConstructDefault(&credentials_, allocator_);
  }
  void TearDown() override {
    QelLoginCredentialsDestruct(&credentials_);
    QelStringDestruct(&out_);
    QelXmppSaslDestruct(&sasl_);
    QelXmppJidUninitialize();
    OsRuntimeTest::TearDown();
  }

  QelXmppSaslStep Start(QelInt kind, const char* identity, const char* secret, std::vector<const char*> offered,
                        bool secure = true, const char* nonce = nullptr) {
    QelLoginCredentialsDestruct(&credentials_);
    QelLoginCredentialsConstruct(&credentials_, identity, secret, static_cast<QelLoginCredentialsType>(kind), "app",
                                 allocator_);
    return QelXmppSaslStartWithNonce_(&sasl_, &credentials_, offered.data(), offered.size(), secure, nonce, &out_);
  }
  QelXmppSaslStep Challenge(const std::string& decoded) {
    return QelXmppSaslChallenge(&sasl_, SaslEncode(decoded).c_str(), &out_);
  }
  QelXmppSaslStep Success(const std::string& decoded) {
    return QelXmppSaslSuccess(&sasl_, SaslEncode(decoded).c_str());
  }
  std::string Out() { return SaslDecode(&out_); }

  CountingAllocator allocator_;
  QelXmppSasl sasl_;
  QelString out_;
  QelLoginCredentials credentials_;
};

TEST_F(QelXmppSaslTest, ChoosesByCredentialKindOfferAndSecurity) {
  const struct {
    QelInt kind;
    std::vector<const char*> offered;
    bool secure;
    const char* chosen;
  } cases[] = {
      {1, {"PLAIN", "DIGEST-MD5", "SCRAM-SHA-1"}, true, QelXmppSaslScramSha1},
      {1, {"PLAIN", "DIGEST-MD5"}, true, QelXmppSaslDigestMd5},
      {1, {"PLAIN"}, true, QelXmppSaslPlain},
      {1, {"PLAIN"}, false, nullptr},
      {1, {"PLAIN", "SCRAM-SHA-1"}, false, QelXmppSaslScramSha1},
      {1, {"X-OAUTH2"}, true, nullptr},
      {1, {"scram-sha-1"}, true, nullptr},
      {0, {"PLAIN", "ANONYMOUS"}, false, QelXmppSaslAnonymous},
      {3, {"X-OAUTH", "X-OAUTH2"}, true, QelXmppSaslOAuth2},
      {2, {"X-OAUTH"}, true, QelXmppSaslOAuth},
      {4, {"X-OAUTH2"}, false, nullptr},
      {5, {"X-FACEBOOK-PLATFORM"}, true, QelXmppSaslFacebookPlatform},
      {6, {"PLAIN", "ANONYMOUS"}, true, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QelXmppSaslChoose(c.kind, c.offered.data(), c.offered.size(), c.secure), c.chosen)
        << c.kind << " " << c.offered[0] << " " << c.secure;
  }
  EXPECT_EQ(Start(1, "al@x", "pw", {"X-OAUTH2"}), QEL_XMPPSASLSTEP_Refused);
  EXPECT_STREQ(sasl_.error, "Bad credentials. No matching authentication method offered.");
}

TEST_F(QelXmppSaslTest, InitialTexts) {
  ASSERT_EQ(Start(1, "al@example.org", "pw", {"PLAIN"}), QEL_XMPPSASLSTEP_Send);
  EXPECT_EQ(Out(), std::string("\0al\0pw", 6));  // the localpart, not the bare address
  ASSERT_EQ(Start(3, "al@example.org", "tok", {"X-OAUTH2"}), QEL_XMPPSASLSTEP_Send);
  EXPECT_EQ(Out(), std::string("\0al@example.org\0tok", 19));
  ASSERT_EQ(Start(3, "al@example.org", "tok", {"X-OAUTH"}), QEL_XMPPSASLSTEP_Send);
  EXPECT_STREQ(QelStringCStr(&out_), "tok");
  ASSERT_EQ(Start(0, "", "", {"ANONYMOUS"}), QEL_XMPPSASLSTEP_Send);
  EXPECT_TRUE(QelStringIsEmpty(&out_));
  EXPECT_EQ(QelXmppSaslSuccess(&sasl_, ""), QEL_XMPPSASLSTEP_Accepted);
}

// RFC 5802, section 5.
constexpr const char* kRfcNonce = "fyko+d2lbbFgONRv9qkxdawL";
constexpr const char* kRfcServerFirst = "r=fyko+d2lbbFgONRv9qkxdawL3rfcNHYJY1ZVvWVs7j,s=QSXCR+Q6sek8bf92,i=4096";
constexpr const char* kRfcServerFinal = "v=rmF9pqV8S7suAoZWja4dJRkFsKQ=";

TEST_F(QelXmppSaslTest, ScramMatchesTheRfcExample) {
  ASSERT_EQ(Start(1, "user@example.org", "pencil", {"SCRAM-SHA-1"}, false, kRfcNonce), QEL_XMPPSASLSTEP_Send);
  EXPECT_EQ(Out(), "n,,n=user,r=fyko+d2lbbFgONRv9qkxdawL");
  ASSERT_EQ(Challenge(kRfcServerFirst), QEL_XMPPSASLSTEP_Send);
  EXPECT_EQ(Out(), "c=biws,r=fyko+d2lbbFgONRv9qkxdawL3rfcNHYJY1ZVvWVs7j,p=v0X8v3Bz2T0CJGbJQyF0X+HI4Ts=");
  EXPECT_EQ(Success(kRfcServerFinal), QEL_XMPPSASLSTEP_Accepted);
}

TEST_F(QelXmppSaslTest, ScramRandomNonceAndEscapedUserName) {
  ASSERT_EQ(Start(1, "a=b,c@x", "pw", {"SCRAM-SHA-1"}), QEL_XMPPSASLSTEP_Send);
  const std::string prefix = "n,,n=a=3Db=2Cc,r=";
  const std::string first = Out();
  ASSERT_EQ(first.size(), prefix.size() + 64);
  EXPECT_EQ(first.substr(0, prefix.size()), prefix);
  EXPECT_EQ(first.find_first_not_of("0123456789ABCDEF", prefix.size()), std::string::npos);
  ASSERT_EQ(Start(1, "a@x", "pw", {"SCRAM-SHA-1"}), QEL_XMPPSASLSTEP_Send);
  EXPECT_NE(Out().substr(std::string("n,,n=a,r=").size()), first.substr(prefix.size()));
}

TEST_F(QelXmppSaslTest, ScramRefusesUnsafeServerFirstMessages) {
  const struct {
    const char* serverFirst;
    const char* error;
  } cases[] = {
      {"r=someoneelse,s=QSXCR+Q6sek8bf92,i=4096", "Server nonce does not extend ours"},
      {"r=fyko+d2lbbFgONRv9qkxdawL,s=QSXCR+Q6sek8bf92,i=4096", "Server nonce does not extend ours"},
      {"s=QSXCR+Q6sek8bf92,i=4096", "Server nonce does not extend ours"},
      {"r=fyko+d2lbbFgONRv9qkxdawLx,s=QSXCR+Q6sek8bf92,i=4095", "Iteration count missing or out of range"},
      {"r=fyko+d2lbbFgONRv9qkxdawLx,s=QSXCR+Q6sek8bf92,i=100001", "Iteration count missing or out of range"},
      {"r=fyko+d2lbbFgONRv9qkxdawLx,s=QSXCR+Q6sek8bf92,i=2147483648", "Iteration count missing or out of range"},
      {"r=fyko+d2lbbFgONRv9qkxdawLx,s=QSXCR+Q6sek8bf92,i=4096x", "Iteration count missing or out of range"},
      {"r=fyko+d2lbbFgONRv9qkxdawLx,s=QSXCR+Q6sek8bf92", "Iteration count missing or out of range"},
      {"r=fyko+d2lbbFgONRv9qkxdawLx,s=!!!!,i=4096", "Salt missing or not Base64"},
      {"r=fyko+d2lbbFgONRv9qkxdawLx,i=4096", "Salt missing or not Base64"},
      {"m=ext,r=fyko+d2lbbFgONRv9qkxdawLx,s=QSXCR+Q6sek8bf92,i=4096", "Unsupported mandatory SCRAM extension"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Start(1, "user@x", "pencil", {"SCRAM-SHA-1"}, true, kRfcNonce), QEL_XMPPSASLSTEP_Send);
    EXPECT_EQ(Challenge(c.serverFirst), QEL_XMPPSASLSTEP_Refused) << c.serverFirst;
    EXPECT_STREQ(sasl_.error, c.error) << c.serverFirst;
    // Nothing follows a refusal.
    EXPECT_EQ(Success(kRfcServerFinal), QEL_XMPPSASLSTEP_Refused);
  }
}

// The log-in as a table of server answers after the auth, and the outcome.
struct SaslScript {
  const char* name;
  std::vector<std::pair<char, std::string>> answers;  // 'c' challenge (decoded), 's' success, 'b' raw challenge
  QelXmppSaslStep last;
};

TEST_F(QelXmppSaslTest, ScramExchangeOutcomes) {
  const SaslScript scripts[] = {
      {"rfc", {{'c', kRfcServerFirst}, {'s', kRfcServerFinal}}, QEL_XMPPSASLSTEP_Accepted},
      {"final as challenge", {{'c', kRfcServerFirst}, {'c', kRfcServerFinal}, {'s', ""}}, QEL_XMPPSASLSTEP_Accepted},
      {"wrong final challenge", {{'c', kRfcServerFirst}, {'c', "v=AAAA"}}, QEL_XMPPSASLSTEP_Refused},
      {"wrong signature", {{'c', kRfcServerFirst}, {'s', "v=rmF9pqV8S7suAoZWja4dJRkFsKQ"}}, QEL_XMPPSASLSTEP_Refused},
      {"empty signature", {{'c', kRfcServerFirst}, {'s', "v="}}, QEL_XMPPSASLSTEP_Refused},
      {"no data", {{'c', kRfcServerFirst}, {'s', ""}}, QEL_XMPPSASLSTEP_Refused},
      {"server error", {{'c', kRfcServerFirst}, {'s', "e=other-error"}}, QEL_XMPPSASLSTEP_Refused},
      {"early success", {{'s', kRfcServerFinal}}, QEL_XMPPSASLSTEP_Refused},
      {"bad base64 challenge", {{'b', "%%%"}}, QEL_XMPPSASLSTEP_Refused},
      {"bad base64 success", {{'c', kRfcServerFirst}, {'t', "abc"}}, QEL_XMPPSASLSTEP_Refused},
      {"third challenge",
       {{'c', kRfcServerFirst}, {'c', kRfcServerFinal}, {'c', kRfcServerFinal}},
       QEL_XMPPSASLSTEP_Refused},
  };
  for (const SaslScript& script : scripts) {
    ASSERT_EQ(Start(1, "user@x", "pencil", {"SCRAM-SHA-1"}, true, kRfcNonce), QEL_XMPPSASLSTEP_Send);
    QelXmppSaslStep step = QEL_XMPPSASLSTEP_Send;
    for (const auto& [kind, text] : script.answers) {
      if (kind == 'c') step = Challenge(text);
      if (kind == 's') step = Success(text);
      if (kind == 'b') step = QelXmppSaslChallenge(&sasl_, text.c_str(), &out_);
      if (kind == 't') step = QelXmppSaslSuccess(&sasl_, text.c_str());
      if (step != QEL_XMPPSASLSTEP_Send) break;
    }
    EXPECT_EQ(step, script.last) << script.name;
  }
}

TEST(QelPbkdf2, MatchesTheRfc6070Vectors) {
  const struct {
    const char* password;
    const char* salt;
    QelUint iterations;
    const char* hex;
  } cases[] = {
      {"password", "salt", 1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
      {"password", "salt", 2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
      {"password", "salt", 4096, "4b007901b765489abead49d926f721d065a429c1"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
  };
  for (const auto& c : cases) {
    std::vector<QelUint8> output(std::string(c.hex).size() / 2);
    ASSERT_TRUE(QelPbkdf2HmacSha1(c.password, c.salt, c.iterations, output.data(), output.size()));
    std::string hex;
    for (QelUint8 b : output) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
    EXPECT_EQ(hex, c.hex) << c.iterations;
  }
  QelUint8 unused[20];
  EXPECT_FALSE(QelPbkdf2HmacSha1("p", "s", 0, unused, sizeof unused));
}

TEST(QelXmppSaslDigest, MatchesTheRfc2831Example) {
  CountingAllocator allocator;
  QelString password;
  QelStringConstructCStr(&password, "secret", allocator);
  char response[33], rspauth[33];
  QelXmppSaslDigestCompute("chris", "elwood.innosoft.com", &password, "OA6MG9tEQGm2hh", "OA6MHXh6VqTrRk",
                           "imap/elwood.innosoft.com", response, rspauth);
  EXPECT_STREQ(response, "d388dad90d4bbd760a152321f2143af7");
  EXPECT_STREQ(rspauth, "ea40f60335c427b5527b84dbabcdfffd");
  QelStringDestruct(&password);
}

TEST_F(QelXmppSaslTest, DigestQuotesOnceAndRequiresTheServerProof) {
  const std::string challenge =
      "realm=\"example.org\",nonce=\"OA6MG9tEQGm2hh\",qop=\"auth\",charset=utf-8,"
      "algorithm=md5-sess";
  ASSERT_EQ(Start(1, "chris@example.org", "secret", {"DIGEST-MD5"}, false, "OA6MHXh6VqTrRk"), QEL_XMPPSASLSTEP_Send);
  EXPECT_TRUE(QelStringIsEmpty(&out_));
  ASSERT_EQ(Challenge(challenge), QEL_XMPPSASLSTEP_Send);
  const std::string response = Out();
  EXPECT_EQ(response.find("charset=utf-8,username=\"chris\",realm=\"example.org\",nonce=\"OA6MG9tEQGm2hh\","
                          "cnonce=\"OA6MHXh6VqTrRk\",nc=00000001,qop=auth,maxbuf=65536,"
                          "digest-uri=\"xmpp/example.org\",response="),
            0u)
      << response;
  EXPECT_EQ(response.find("\"\""), std::string::npos);
  char expectedResponse[33], rspauth[33];
  QelXmppSaslDigestCompute("chris", "example.org", &credentials_.secret, "OA6MG9tEQGm2hh", "OA6MHXh6VqTrRk",
                           "xmpp/example.org", expectedResponse, rspauth);
  EXPECT_EQ(response.substr(response.size() - 32), expectedResponse);

  const struct {
    const char* name;
    std::vector<std::pair<char, std::string>> answers;
    QelXmppSaslStep last;
  } scripts[] = {
      {"rspauth challenge", {{'c', std::string("rspauth=") + rspauth}, {'s', ""}}, QEL_XMPPSASLSTEP_Accepted},
      {"rspauth with success", {{'s', std::string("rspauth=") + rspauth}}, QEL_XMPPSASLSTEP_Accepted},
      {"wrong rspauth", {{'c', "rspauth=00000000000000000000000000000000"}}, QEL_XMPPSASLSTEP_Refused},
      {"success without rspauth", {{'s', ""}}, QEL_XMPPSASLSTEP_Refused},
  };
  for (const auto& script : scripts) {
    ASSERT_EQ(Start(1, "chris@example.org", "secret", {"DIGEST-MD5"}, false, "OA6MHXh6VqTrRk"), QEL_XMPPSASLSTEP_Send);
    ASSERT_EQ(Challenge(challenge), QEL_XMPPSASLSTEP_Send);
    QelXmppSaslStep step = QEL_XMPPSASLSTEP_Send;
    for (const auto& [kind, text] : script.answers) {
      step = kind == 'c' ? Challenge(text) : Success(text);
      if (step != QEL_XMPPSASLSTEP_Send) break;
    }
    EXPECT_EQ(step, script.last) << script.name;
  }
}

TEST_F(QelXmppSaslTest, DigestRefusesUnusableChallenges) {
  for (const char* challenge :
       {"realm=\"x\"", "nonce=\"abc\",qop=\"auth-int\"", "nonce=\"abc", "rspauth=abc,nonce=x", "garbage"}) {
    ASSERT_EQ(Start(1, "chris@example.org", "secret", {"DIGEST-MD5"}), QEL_XMPPSASLSTEP_Send);
    EXPECT_EQ(Challenge(challenge), QEL_XMPPSASLSTEP_Refused) << challenge;
  }
}

TEST_F(QelXmppSaslTest, FacebookPlatformAndUnexpectedChallenges) {
  ASSERT_EQ(Start(5, "al@x", "tok", {"X-FACEBOOK-PLATFORM"}), QEL_XMPPSASLSTEP_Send);
  ASSERT_EQ(Challenge("version=1&method=auth.xmpp_login&nonce=N1"), QEL_XMPPSASLSTEP_Send);
  EXPECT_EQ(Out(), "method=auth.xmpp_login&api_key=app&access_token=tok&call_id=1&v=1&nonce=N1");
  EXPECT_EQ(Success(""), QEL_XMPPSASLSTEP_Accepted);
  // A token's own "&" and "=" stay inside its field.
  ASSERT_EQ(Start(5, "al@x", "t&api_key=evil ~", {"X-FACEBOOK-PLATFORM"}), QEL_XMPPSASLSTEP_Send);
  ASSERT_EQ(Challenge("version=1&method=auth.xmpp_login&nonce=N2"), QEL_XMPPSASLSTEP_Send);
  EXPECT_EQ(Out(), "method=auth.xmpp_login&api_key=app&access_token=t%26api_key%3Devil%20~&call_id=1&v=1&nonce=N2");
  ASSERT_EQ(Start(5, "al@x", "tok", {"X-FACEBOOK-PLATFORM"}), QEL_XMPPSASLSTEP_Send);
  EXPECT_EQ(Challenge("version=2&method=m&nonce=N1"), QEL_XMPPSASLSTEP_Refused);
  // A challenge to a one-step mechanism would otherwise hang the log-in.
  ASSERT_EQ(Start(1, "al@x", "pw", {"PLAIN"}), QEL_XMPPSASLSTEP_Send);
  EXPECT_EQ(Challenge(""), QEL_XMPPSASLSTEP_Refused);
  EXPECT_EQ(QelXmppSaslSuccess(&sasl_, ""), QEL_XMPPSASLSTEP_Refused);
}

TEST(QelXmppSaslFailure, ConditionsMapToLogInResults) {
  const std::pair<QelInt, QelInt> cases[] = {
      {0, QEL_XMPPSASLRESULT_MiscAuthError},  {1, QEL_XMPPSASLRESULT_MiscAuthError},
      {2, QEL_XMPPSASLRESULT_InvalidUser},    {3, QEL_XMPPSASLRESULT_InvalidUser},
      {8, QEL_XMPPSASLRESULT_MiscAuthError},  {10, QEL_XMPPSASLRESULT_InvalidPassword},
      {12, QEL_XMPPSASLRESULT_MiscAuthError}, {99, QEL_XMPPSASLRESULT_MiscAuthError},
  };
  for (const auto& [condition, result] : cases) EXPECT_EQ(QelXmppSaslFailureResult(condition), result) << condition;
}

}  // namespace
