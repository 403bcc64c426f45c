#include "Net/QelCsUtils.h"

#include "Net/QelCsWatchdog.h"
#include "Net/QelNetModule.h"
#include "Os/QelLog.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelModule.h"
#include "Os/QelOsModule.h"
#include "Os/QelUtilsModule.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/ssl.h>

#include <cstring>

namespace {

// The version-control keyword this module's tag is cut from: the text
// between the keyword's 7-character head and its 2-character tail.
constexpr char kBuildKeyword[] = "$Name: qel-cs-4.1.12 $";
constexpr QelSizeT kKeywordHead = 7;
constexpr QelSizeT kKeywordTail = 2;

QelString gBuildTag = {};
QelBool gBuildTagBuilt = false;
QelInt gCsUtilsLogCategory = -1;
QelInt gCsUtilsUseCount = 0;
QelInt gOpenSslUseCount = 0;

// The module's own state: the build tag and its log category.
QelBool OwnStateInitialize() {
  const QelSizeT length = std::strlen(kBuildKeyword);
  const QelSizeT tagLength = length < kKeywordHead + kKeywordTail + 1 ? 0 : length - kKeywordHead - kKeywordTail;
  if (QelStringConstructCStrLen(&gBuildTag, kBuildKeyword + kKeywordHead, tagLength, QelAllocatorGetDefault()) ==
      nullptr) {
    return false;
  }
  gBuildTagBuilt = true;
  gCsUtilsLogCategory = QelLogRegisterCategory("QelCsUtils", "Conference Server Utils");
  return true;
}

void OwnStateUninitialize() {
  QelStringDestruct(&gBuildTag);
  gBuildTagBuilt = false;
}

constexpr QelModuleTableEntry kCsUtilsModules[] = {
    {QelUtilsInitialize, QelUtilsUninitialize},
    {QelOsInitialize, QelOsUninitialize},
    {QelTransportInitialize, QelTransportUninitialize},
    {OwnStateInitialize, OwnStateUninitialize},
    {QelCsUtilsOpenSslInitialize, QelCsUtilsOpenSslUninitialize},
    {QelCsWatchdogInitialize, QelCsWatchdogUninitialize},
};

}  // namespace

QelBool QelCsUtilsInitialize(void) {
  return QelModuleInitialize(kCsUtilsModules, sizeof kCsUtilsModules / sizeof kCsUtilsModules[0], &gCsUtilsUseCount);
}

void QelCsUtilsUninitialize(void) {
  QelModuleUninitialize(kCsUtilsModules, sizeof kCsUtilsModules / sizeof kCsUtilsModules[0], &gCsUtilsUseCount);
}

QelInt QelCsUtilsGetLogCategory(void) { return gCsUtilsLogCategory; }

// OpenSSL 3 locks for itself and frees each thread's error state when the
// thread ends, so only the count is left to keep. The library is never torn
// down: it cannot be started again in the same process, and this module can.
QelBool QelCsUtilsOpenSslInitialize(void) {
  if (gOpenSslUseCount == 0 &&
      OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr) != 1) {
    return false;
  }
  ++gOpenSslUseCount;
  return true;
}

void QelCsUtilsOpenSslUninitialize(void) {
  if (gOpenSslUseCount > 0) --gOpenSslUseCount;
}

QelBool QelCsUtilsIsFipsMode(void) { return EVP_default_properties_is_fips_enabled(nullptr) == 1; }

QelBool QelCsUtilsSetFipsMode(QelBool enabled) {
  // Asking for FIPS properties without a FIPS provider would make every
  // later algorithm fetch fail; refuse instead, as the old library did.
  if (enabled && OSSL_PROVIDER_available(nullptr, "fips") != 1) return false;
  return EVP_default_properties_enable_fips(nullptr, enabled ? 1 : 0) == 1;
}

const char* QelCsUtilsGetOpenSslVersion(void) { return OpenSSL_version(OPENSSL_VERSION); }

const char* QelCsUtilsGetBuildTag(void) { return gBuildTagBuilt ? QelStringCStr(&gBuildTag) : ""; }
