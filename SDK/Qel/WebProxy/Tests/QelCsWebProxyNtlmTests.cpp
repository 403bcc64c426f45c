#include "Support/QelTestAllocators.h"
#include "WebProxy/Private/QelCsWebProxyNtlmSteps.h"
#include "WebProxy/QelCsWebProxyNtlm.h"
#include "WebProxy/QelWebProxyModule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using Bytes = std::vector<QelUint8>;

// The published NTLM version 1 examples: user "User" of "Domain", password
// "Password", these two challenges.
const QelUint8 kServerChallenge[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
const QelUint8 kClientChallenge[8] = {0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa};

Bytes Hex(const std::string& text) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(std::stoi(text.substr(i, 2), nullptr, 16));
  return bytes;
}

struct Text {
  Text(const char* text, QelAllocator* allocator) { QelStringConstructCStr(&string, text, allocator); }
  ~Text() { QelStringDestruct(&string); }
  operator const QelString*() const { return &string; }
  QelString string;
};

class QelCsWebProxyNtlm : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QelWebProxyInitialize()); }
  void TearDown() override {
    QelWebProxyUninitialize();
    allocator_.ExpectNoLeaks();
  }

  // A challenge message of `size` bytes with the given flags and type.
  Bytes Challenge(QelUint flags, QelUint type = 2, std::size_t size = 48) {
    Bytes bytes(size, 0);
    const char signature[] = "NTLMSSP";
    std::copy(signature, signature + 8, bytes.begin());
    for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<QelUint8>(type >> (8 * i));
    for (int i = 0; i < 4; ++i) bytes[20 + i] = static_cast<QelUint8>(flags >> (8 * i));
    std::copy(kServerChallenge, kServerChallenge + 8, bytes.begin() + 24);
    return bytes;
  }

  CountingAllocator allocator_;
};

TEST_F(QelCsWebProxyNtlm, OneWayFunctionsAndResponsesMatchThePublishedExamples) {
  Text password("Password", allocator_);
  QelUint8 ntowf[16];
  ASSERT_TRUE(QelCsWebProxyNtlmGetNTOWFv1(password, ntowf));
  EXPECT_EQ(Bytes(ntowf, ntowf + 16), Hex("a4f49c406510bdcab6824ee7c30fd852"));

  QelUint8 lm[24], nt[24];
  ASSERT_TRUE(QelCsWebProxyNtlmGetLMV1Resp(password, kServerChallenge, lm, nt));
  EXPECT_EQ(Bytes(lm, lm + 24), Hex("98def7b87f88aa5dafe2df779688a172def11c7d5ccdef13"));
  EXPECT_EQ(Bytes(nt, nt + 24), Hex("67c43011f30298a2ad35ece64f16331c44bdbed927841f94"));

  ASSERT_TRUE(QelCsWebProxyNtlmGetV1ExtendedResp(password, kServerChallenge, kClientChallenge, lm, nt));
  EXPECT_EQ(Bytes(lm, lm + 24), Hex("aaaaaaaaaaaaaaaa00000000000000000000000000000000"));
  EXPECT_EQ(Bytes(nt, nt + 24), Hex("7537f803ae367128ca458204bde7caf81e97ed2683267232"));
}

TEST_F(QelCsWebProxyNtlm, CredentialsTravelAsUtf16) {
  // "ä" is one UTF-16 unit, "😀" two; widening byte by byte would give 2 and 4.
  Text text("ä😀", allocator_);
  QelUint8 buffer[16];
  ASSERT_EQ(QelStrToUnicode(text, buffer, sizeof buffer), 6u);
  EXPECT_EQ(Bytes(buffer, buffer + 6), Hex("e4003dd800de"));
  EXPECT_EQ(QelStrToUnicode(text, buffer, 4), 0u);  // does not fit
  Text empty("", allocator_);
  EXPECT_EQ(QelStrToUnicode(empty, buffer, sizeof buffer), 0u);
  // For ASCII the UTF-16 form is the old widened one, so hashes stay the same.
  Text ascii("Pw", allocator_);
  ASSERT_EQ(QelStrToUnicode(ascii, buffer, sizeof buffer), 4u);
  EXPECT_EQ(Bytes(buffer, buffer + 4), Hex("50007700"));
}

TEST_F(QelCsWebProxyNtlm, DeslAndKeysFollowTheirLayout) {
  const QelUint8 seven[7] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  QelUint8 key[8];
  QelCreateDESKey(seven, key);
  EXPECT_EQ(Bytes(key, key + 8), Hex("fefefefefefefefe"));
  const QelUint8 mixed[7] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd};
  QelCreateDESKey(mixed, key);
  EXPECT_EQ(Bytes(key, key + 8), Hex("0191d0ad794cae9b"));  // 7 bits each from the top, odd parity

  QelUint8 ntowf[16];
  Text password("Password", allocator_);
  ASSERT_TRUE(QelCsWebProxyNtlmGetNTOWFv1(password, ntowf));
  QelUint8 out[24];
  EXPECT_FALSE(QelDESLEncrypt(ntowf, kServerChallenge, out, 8));
  ASSERT_TRUE(QelDESLEncrypt(ntowf, kServerChallenge, out, 16));
  EXPECT_EQ(Bytes(out, out + 16), Hex("67c43011f30298a2ad35ece64f16331c"));  // the first two thirds
  const QelUint8 zeros[16] = {};
  EXPECT_FALSE(QelDESLEncrypt(zeros, kServerChallenge, out, 24));  // a weak first key is refused
}

TEST_F(QelCsWebProxyNtlm, TheNegotiateMessageIsFixed) {
  QelString message;
  ASSERT_TRUE(QelCsWebProxyNtlmConstructNegotiate(&message, allocator_));
  EXPECT_EQ(Bytes(QelStringCStr(&message), QelStringCStr(&message) + QelStringLength(&message)),
            Hex("4e544c4d53535000010000000782080000000000200000000000000020000000"));
  QelStringDestruct(&message);
}

TEST_F(QelCsWebProxyNtlm, ChallengesAreCheckedBeforeTheyAreRead) {
  const struct {
    const char* name;
    Bytes bytes;
    bool accepted;
  } cases[] = {
      {"valid", Challenge(0x80000), true},
      {"47 bytes", Challenge(0x80000, 2, 47), false},
      {"type 3", Challenge(0x80000, 3), false},
      {"no signature", Bytes(48, 0x41), false},
  };
  for (const auto& c : cases) {
    QelCsWebProxyNtlmChallenge challenge;
    EXPECT_EQ(QelCsWebProxyNtlmGetChallenge(c.bytes.data(), c.bytes.size(), &challenge), c.accepted) << c.name;
    if (c.accepted) {
      EXPECT_EQ(challenge.flags, 0x80000u);
      EXPECT_EQ(Bytes(challenge.serverChallenge, challenge.serverChallenge + 8),
                Bytes(kServerChallenge, kServerChallenge + 8));
    }
  }
}

// The authenticate message for a challenge with these flags, or empty.
Bytes Authenticate(const Bytes& challenge, const char* user, const char* password, const char* domain,
                   QelAllocator* allocator) {
  Text challengeText("", allocator), userText(user, allocator), passwordText(password, allocator),
      domainText(domain, allocator);
  QelStringAssignCStrLen(&challengeText.string, reinterpret_cast<const char*>(challenge.data()), challenge.size());
  QelString out;
  if (!QelCsWebProxyNtlmConstructAuthenticate(&out, challengeText, userText, passwordText, domainText, allocator))
    return {};
  Bytes bytes(QelStringCStr(&out), QelStringCStr(&out) + QelStringLength(&out));
  QelStringDestruct(&out);
  return bytes;
}

QelUint Field(const Bytes& message, std::size_t at) {
  return message[at] | message[at + 1] << 8 | message[at + 2] << 16 | static_cast<QelUint>(message[at + 3]) << 24;
}

TEST_F(QelCsWebProxyNtlm, TheAuthenticateMessageCarriesResponsesDomainAndUser) {
  const Bytes plain = Authenticate(Challenge(0), "User", "Password", "Domain", allocator_);
  ASSERT_EQ(plain.size(), 64u + 48 + 12 + 8);
  EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 12), Hex("4e544c4d5353500003000000"));
  EXPECT_EQ(Field(plain, 12), 0x00180018u);  // LM response: 24, 24 at 64
  EXPECT_EQ(Field(plain, 16), 64u);
  EXPECT_EQ(Field(plain, 24), 88u);
  EXPECT_EQ(Field(plain, 28), 0x000c000cu);  // domain: 12 bytes at 112
  EXPECT_EQ(Field(plain, 32), 112u);
  EXPECT_EQ(Field(plain, 36), 0x00080008u);  // user: 8 bytes behind the domain
  EXPECT_EQ(Field(plain, 40), 124u);
  EXPECT_EQ(Field(plain, 48), 132u);  // workstation and session key: empty, at the end
  EXPECT_EQ(Field(plain, 56), 132u);
  EXPECT_EQ(Field(plain, 60), 0x00088205u);
  EXPECT_EQ(Bytes(plain.begin() + 64, plain.begin() + 88), Hex("98def7b87f88aa5dafe2df779688a172def11c7d5ccdef13"));
  EXPECT_EQ(Bytes(plain.begin() + 88, plain.begin() + 112), Hex("67c43011f30298a2ad35ece64f16331c44bdbed927841f94"));
  EXPECT_EQ(Bytes(plain.begin() + 112, plain.end()), Hex("44006f006d00610069006e005500730065007200"));

  const Bytes noDomain = Authenticate(Challenge(0x80000), "User", "Password", "", allocator_);
  ASSERT_EQ(noDomain.size(), 64u + 48 + 8);
  EXPECT_EQ(Field(noDomain, 28), 0u);
  EXPECT_EQ(Field(noDomain, 32), 112u);
  EXPECT_EQ(Field(noDomain, 40), 112u);  // the user right behind the responses
}

TEST_F(QelCsWebProxyNtlm, LongPasswordsNeedExtendedSessionSecurity) {
  EXPECT_TRUE(Authenticate(Challenge(0), "u", "fifteen-bytes!!", "", allocator_).empty());
  EXPECT_FALSE(Authenticate(Challenge(0x80000), "u", "fifteen-bytes!!", "", allocator_).empty());
  EXPECT_TRUE(Authenticate(Challenge(0x80000, 3), "u", "pw", "", allocator_).empty());
  EXPECT_TRUE(Authenticate(Challenge(0x80000), std::string(600, 'u').c_str(), "pw", "", allocator_).empty());
}

}  // namespace
