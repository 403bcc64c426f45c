#include "Rtp/QelSrtpPolicy.h"

#include "Os/QelCStr.h"
#include "Os/QelLog.h"
#include "Rtp/QelSrtpModule.h"

namespace {

constexpr QelUint kHmacSha1HashBits = 160;

bool IsAesCm(const QelRtpCipherDescription* cipher) {
  return QelCStrCompareNoCase(cipher->algorithm, "AES") == 0 && cipher->modePresent &&
         QelCStrCompareNoCase(cipher->mode, "CM") == 0;
}

bool IsHmacSha1(const QelRtpAuthDescription* auth) {
  return QelCStrCompareNoCase(auth->hash, "SHA-1") == 0 && QelCStrCompareNoCase(auth->mac, "HMAC") == 0 &&
         auth->hashLength == kHmacSha1HashBits;
}

const char* ModeText(const QelRtpCipherDescription* cipher) { return cipher->modePresent ? cipher->mode : ""; }

// The libsrtp setter for a cipher and an authentication that are both
// present, or null when the pair has none.
using PolicySetter = void (*)(srtp_crypto_policy_t*);

PolicySetter AesCmWithHmacSha1(QelUint keyBits, QelUint tagBits) {
  // The library's AES-128 with 80-bit tags is its RTP default.
  if (keyBits == 128 && tagBits == 80) return srtp_crypto_policy_set_rtp_default;
  if (keyBits == 128 && tagBits == 32) return srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32;
  if (keyBits == 256 && tagBits == 80) return srtp_crypto_policy_set_aes_cm_256_hmac_sha1_80;
  if (keyBits == 256 && tagBits == 32) return srtp_crypto_policy_set_aes_cm_256_hmac_sha1_32;
  return nullptr;
}

PolicySetter Choose(const QelRtpCipherDescription* cipher, const QelRtpAuthDescription* auth) {
  if (cipher != nullptr && auth != nullptr) {
    return IsAesCm(cipher) && IsHmacSha1(auth) ? AesCmWithHmacSha1(cipher->keyLength, auth->tagLength) : nullptr;
  }
  if (cipher != nullptr) {
    return IsAesCm(cipher) && cipher->keyLength == 128 ? srtp_crypto_policy_set_aes_cm_128_null_auth : nullptr;
  }
  if (auth != nullptr) {
    return IsHmacSha1(auth) && auth->tagLength == 80 ? srtp_crypto_policy_set_null_cipher_hmac_sha1_80 : nullptr;
  }
  return nullptr;
}

void WarnNoPolicy(const QelRtpCipherDescription* cipher, const QelRtpAuthDescription* auth) {
  const QelInt category = SrtpPlugInLogCategory();
  if (cipher != nullptr && auth != nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Warning, category, "No crypto policy found for crypto data: crypt=%s/%s/%u, auth=%s/%s/%u/%u",
            cipher->algorithm, ModeText(cipher), cipher->keyLength, auth->hash, auth->mac, auth->hashLength,
            auth->tagLength);
  } else if (cipher != nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Warning, category, "No crypto policy found for crypto data: crypt=%s/%s/%u, auth=NULL",
            cipher->algorithm, ModeText(cipher), cipher->keyLength);
  } else if (auth != nullptr && !IsHmacSha1(auth)) {
    QEL_LOG(QEL_LOGLEVEL_Warning, category, "No crypto policy found for crypto data: crypt=NULL, auth=%s/%s/%u/%u",
            auth->hash, auth->mac, auth->hashLength, auth->tagLength);
  } else {
    QEL_LOG(QEL_LOGLEVEL_Warning, category, "No crypto policy found for crypto data: crypt=NULL, auth=NULL");
  }
}

}  // namespace

QelBool SetCryptoPolicyFromCryptoData(srtp_crypto_policy_t* policy, const QelRtpCipherDescription* cipher,
                                      const QelRtpAuthDescription* auth) {
  const PolicySetter setter = Choose(cipher, auth);
  if (setter == nullptr) {
    WarnNoPolicy(cipher, auth);
    return false;
  }
  setter(policy);
  return true;
}

QelSizeT SrtpPolicyMasterKeyLength(const srtp_crypto_policy_t* policy) {
  return policy->cipher_type == SRTP_AES_ICM_256 ? SRTP_AES_ICM_256_KEY_LEN_WSALT : SRTP_AES_ICM_128_KEY_LEN_WSALT;
}

QelBool SrtpCryptoPolicyEqual(const srtp_crypto_policy_t* a, const srtp_crypto_policy_t* b) {
  return a->cipher_type == b->cipher_type && a->cipher_key_len == b->cipher_key_len && a->auth_type == b->auth_type &&
         a->auth_key_len == b->auth_key_len && a->auth_tag_len == b->auth_tag_len && a->sec_serv == b->sec_serv;
}
