// The SRTP plug-in module's start and stop.
#include "Rtp/QelSrtpModule.h"

#include "Crypto/QelCryptoModule.h"
#include "Os/QelLog.h"
#include "Os/QelModule.h"
#include "Os/QelOsModule.h"
#include "Os/QelUtilsModule.h"
#include "Rtp/QelRtpModule.h"
#include "Rtp/QelSrtpAesIcm.h"
#include "Rtp/QelSrtpErrors.h"
#include "Rtp/QelSrtpHmacSha1.h"
#include "Rtp/QelSrtpStats.h"

#include <iterator>

namespace {

QelInt srtpModuleUseCount = 0;
QelInt srtpModuleLogCategory = -1;

void UninitializeCategory(void) { srtpModuleLogCategory = -1; }

constexpr QelModuleTableEntry kModuleTable[] = {
    {&QelUtilsInitialize, &QelUtilsUninitialize},
    {&QelOsInitialize, &QelOsUninitialize},
    {&QelCryptoInitialize, &QelCryptoUninitialize},
    {&QelRtpInitialize, &QelRtpUninitialize},
    {&SrtpPlugInInitializeCategory, &UninitializeCategory},
    {&SrtpStatsInitialize, &SrtpStatsUninitialize},
    {&SrtpPlugInInitializeTables, nullptr},
    {&LibSrtpInit, &LibSrtpUninit},
};

struct CipherReplacement {
  const srtp_cipher_type_t* type;
  const char* replaced;
  const char* replacement;
};

constexpr CipherReplacement kCipherReplacements[] = {
    {&SrtpAesIcmCipherType, "AES_ICM", "zoket_aes_icm"},
    {&SrtpAesIcm192CipherType, "AES_ICM_192", "zoket_aes_icm_192"},
    {&SrtpAesIcm256CipherType, "AES_ICM_256", "zoket_aes_icm_256"},
};

// libsrtp runs the type's known-answer cases before it takes it.
bool ReplaceTypes() {
  for (const CipherReplacement& replacement : kCipherReplacements) {
    const srtp_err_status_t status = srtp_replace_cipher_type(replacement.type, replacement.type->id);
    if (status != srtp_err_status_ok) {
      QEL_LOG(QEL_LOGLEVEL_Error, srtpModuleLogCategory, "Error replacing crypto_kernel %s with %s: %s (err #%d)",
              replacement.replaced, replacement.replacement, SrtpErrorName(status), status);
      return false;
    }
  }
  const srtp_err_status_t status = srtp_replace_auth_type(&SrtpHmacSha1AuthType, SrtpHmacSha1AuthType.id);
  if (status != srtp_err_status_ok) {
    QEL_LOG(QEL_LOGLEVEL_Error, srtpModuleLogCategory,
            "Error replacing crypto_kernel HMAC_SHA1 with zoket_hmac_sha1: %s (err #%d)", SrtpErrorName(status),
            status);
    return false;
  }
  return true;
}

}  // namespace

QelBool SrtpPlugInInitialize(void) {
  return QelModuleInitialize(kModuleTable, std::size(kModuleTable), &srtpModuleUseCount);
}

void SrtpPlugInUninitialize(void) { QelModuleUninitialize(kModuleTable, std::size(kModuleTable), &srtpModuleUseCount); }

QelBool SrtpPlugInInitializeCategory(void) {
  if (srtpModuleLogCategory < 0) srtpModuleLogCategory = QelLogRegisterCategory("SrtpPlugIn", "Plug-in for Secure RTP");
  return srtpModuleLogCategory >= 0;
}

QelInt SrtpPlugInLogCategory(void) { return srtpModuleLogCategory; }

QelBool LibSrtpInit(void) {
  const srtp_err_status_t status = srtp_init();
  if (status != srtp_err_status_ok) {
    QEL_LOG(QEL_LOGLEVEL_Error, srtpModuleLogCategory, "Error initializing libsrtp: %s (err #%d)",
            SrtpErrorName(status), status);
    return false;
  }
  if (!ReplaceTypes()) {
    srtp_shutdown();
    return false;
  }
  return true;
}

void LibSrtpUninit(void) {
  const srtp_err_status_t status = srtp_shutdown();
  if (status != srtp_err_status_ok) {
    QEL_LOG(QEL_LOGLEVEL_Error, srtpModuleLogCategory, "Error shutting down libsrtp: %s (err #%d)",
            SrtpErrorName(status), status);
  }
}
