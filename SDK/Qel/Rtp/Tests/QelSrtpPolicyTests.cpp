// Which libsrtp policy each negotiated description selects, the warning for
// those without one, and the texts of libsrtp's status codes.
#include "Rtp/Tests/QelSrtpTestSupport.h"

#include <cstring>

namespace {

using qel::srtp::test::kAes128;
using qel::srtp::test::kAes256;
using qel::srtp::test::kHmac32;
using qel::srtp::test::kHmac80;

class SrtpPolicy : public qel::srtp::test::SrtpModuleTest {
 protected:
  // The policy chosen, or an all-zero one when none is.
  srtp_crypto_policy_t Choose(const QelRtpCipherDescription* cipher, const QelRtpAuthDescription* auth, bool expected) {
    srtp_crypto_policy_t policy;
    std::memset(&policy, 0, sizeof policy);
    EXPECT_EQ(SetCryptoPolicyFromCryptoData(&policy, cipher, auth), expected);
    return policy;
  }
};

srtp_crypto_policy_t Policy(void (*setter)(srtp_crypto_policy_t*)) {
  srtp_crypto_policy_t policy;
  std::memset(&policy, 0, sizeof policy);
  setter(&policy);
  return policy;
}

TEST_F(SrtpPolicy, SupportedPairsSelectTheirLibrarySetting) {
  const QelRtpCipherDescription lowerCaseAes{"aes", "cm", true, 128};
  const QelRtpAuthDescription lowerCaseHmac{"sha-1", "hmac", 160, 80};
  const struct {
    const QelRtpCipherDescription* cipher;
    const QelRtpAuthDescription* auth;
    void (*setter)(srtp_crypto_policy_t*);
    int cipherKeyLength, authKeyLength, tagLength;
    srtp_sec_serv_t services;
    QelSizeT masterKeyLength;
  } cases[] = {
      {&kAes128, &kHmac80, srtp_crypto_policy_set_rtp_default, 30, 20, 10, sec_serv_conf_and_auth, 30},
      {&lowerCaseAes, &lowerCaseHmac, srtp_crypto_policy_set_rtp_default, 30, 20, 10, sec_serv_conf_and_auth, 30},
      {&kAes128, &kHmac32, srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32, 30, 20, 4, sec_serv_conf_and_auth, 30},
      {&kAes256, &kHmac80, srtp_crypto_policy_set_aes_cm_256_hmac_sha1_80, 46, 20, 10, sec_serv_conf_and_auth, 46},
      {&kAes256, &kHmac32, srtp_crypto_policy_set_aes_cm_256_hmac_sha1_32, 46, 20, 4, sec_serv_conf_and_auth, 46},
      {&kAes128, nullptr, srtp_crypto_policy_set_aes_cm_128_null_auth, 30, 0, 0, sec_serv_conf, 30},
      {nullptr, &kHmac80, srtp_crypto_policy_set_null_cipher_hmac_sha1_80, -1, 20, 10, sec_serv_auth, 30},
  };
  for (const auto& c : cases) {
    const srtp_crypto_policy_t chosen = Choose(c.cipher, c.auth, true);
    const srtp_crypto_policy_t expected = Policy(c.setter);
    EXPECT_TRUE(SrtpCryptoPolicyEqual(&chosen, &expected));
    if (c.cipherKeyLength >= 0) {
      EXPECT_EQ(chosen.cipher_key_len, c.cipherKeyLength);
    }
    EXPECT_EQ(chosen.auth_key_len, c.authKeyLength);
    EXPECT_EQ(chosen.auth_tag_len, c.tagLength);
    EXPECT_EQ(chosen.sec_serv, c.services);
    EXPECT_EQ(SrtpPolicyMasterKeyLength(&chosen), c.masterKeyLength);
  }
  EXPECT_TRUE(Logged().empty());
}

TEST_F(SrtpPolicy, PairsWithoutAPolicyAreRefusedWithTheirDescription) {
  const QelRtpCipherDescription aes192{"AES", "CM", true, 192};
  const QelRtpCipherDescription noMode{"AES", nullptr, false, 128};
  const QelRtpCipherDescription f8{"AES", "F8", true, 128};
  const QelRtpAuthDescription sha256{"SHA-256", "HMAC", 256, 80};
  const QelRtpAuthDescription hmac64{"SHA-1", "HMAC", 160, 64};
  const struct {
    const QelRtpCipherDescription* cipher;
    const QelRtpAuthDescription* auth;
    const char* warning;
  } cases[] = {
      {&aes192, &kHmac80, "crypt=AES/CM/192, auth=SHA-1/HMAC/160/80"},
      {&noMode, &kHmac80, "crypt=AES//128, auth=SHA-1/HMAC/160/80"},
      {&f8, &kHmac80, "crypt=AES/F8/128, auth=SHA-1/HMAC/160/80"},
      {&kAes128, &sha256, "crypt=AES/CM/128, auth=SHA-256/HMAC/256/80"},
      {&kAes128, &hmac64, "crypt=AES/CM/128, auth=SHA-1/HMAC/160/64"},
      {&kAes256, nullptr, "crypt=AES/CM/256, auth=NULL"},
      {nullptr, &sha256, "crypt=NULL, auth=SHA-256/HMAC/256/80"},
      {nullptr, &kHmac32, "crypt=NULL, auth=NULL"},
      {nullptr, nullptr, "crypt=NULL, auth=NULL"},
  };
  for (const auto& c : cases) {
    ClearLog();
    const srtp_crypto_policy_t untouched = Choose(c.cipher, c.auth, false);
    EXPECT_EQ(untouched.cipher_type, 0);
    EXPECT_EQ(Logged(),
              std::vector<std::string>{std::string("WARNING No crypto policy found for crypto data: ") + c.warning});
  }
}

TEST(SrtpErrorNames, EachStatusHasItsText) {
  EXPECT_STREQ(SrtpErrorName(srtp_err_status_ok), "nothing to report");
  EXPECT_STREQ(SrtpErrorName(srtp_err_status_auth_fail), "authentication failure");
  EXPECT_STREQ(SrtpErrorName(srtp_err_status_replay_fail), "replay check failed (bad index)");
  EXPECT_STREQ(SrtpErrorName(srtp_err_status_no_ctx), "no appropriate context found");
  EXPECT_STREQ(SrtpErrorName(srtp_err_status_pfkey_err), "error while using pfkey");
  EXPECT_STREQ(SrtpErrorName(static_cast<srtp_err_status_t>(25)), "unknown libsrtp error");
  EXPECT_STREQ(SrtpErrorName(static_cast<srtp_err_status_t>(-1)), "unknown libsrtp error");
}

}  // namespace
