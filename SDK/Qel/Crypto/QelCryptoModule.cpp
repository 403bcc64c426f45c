#include "Crypto/QelCryptoModule.h"

#include "Crypto/Private/QelCryptoEntropyPrivate.h"
#include "Crypto/Private/QelCryptoModulePrivate.h"
#include "Crypto/QelAes.h"
#include "Crypto/QelCryptoSelfTests.h"
#include "Crypto/QelSha1.h"

namespace {

// Start-up and shut-down run from one thread (module tables, load and unload).
QelUint useCount = 0;

void TearDown() {
  QelCryptoCloseEntropySource_();
  QelSha1Uninitialize();
  QelAesUninitialize();
}

bool StartUp() {
  if (!QelAesInitialize()) return false;
  if (!QelSha1Initialize()) {
    QelAesUninitialize();
    return false;
  }
  if (!QelCryptoTestHmacSha1_() || !QelCryptoOpenEntropySource_() || !QelCryptoTestCtrDrbg_()) {
    TearDown();
    return false;
  }
  return true;
}

// Starts the module when the library is loaded and drops that reference when
// it is unloaded; a failed start leaves nothing to drop.
class LoadTimeStart {
 public:
  LoadTimeStart() : started_(QelCryptoInitialize()) {}
  ~LoadTimeStart() {
    if (started_) QelCryptoUninitialize();
  }
  LoadTimeStart(const LoadTimeStart&) = delete;
  LoadTimeStart& operator=(const LoadTimeStart&) = delete;

 private:
  bool started_;
};

LoadTimeStart loadTimeStart;

}  // namespace

const char qelCryptoLoadTimeStart_ = 0;

QelBool QelCryptoInitialize(void) {
  if (useCount > 0) {
    ++useCount;
    return true;
  }
  if (!StartUp()) return false;
  useCount = 1;
  return true;
}

void QelCryptoUninitialize(void) {
  if (useCount == 0) return;
  if (--useCount == 0) TearDown();
}

QelBool QelCryptoIsInitialized(void) { return useCount > 0; }

QelBool QelCryptoSelfTest(void) {
  if (QelAesSelfTest() && QelCryptoTestSha1_() && QelCryptoTestHmacSha1_() && QelCryptoTestCtrDrbg_()) return true;
  TearDown();
  useCount = 0;
  return false;
}

const char* QelCryptoGetVersion(void) { return "2"; }
