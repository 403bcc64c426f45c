#include "Os/QelRandom.h"

#include "Crypto/QelCryptoModule.h"
#include "Crypto/QelCtrDrbg.h"
#include "Os/Private/QelRandomPrivate.h"
#include "Os/QelMutex.h"

#include <cstring>

namespace {

// The generator serves at most this many bytes per request, and small
// requests are copied out of a pool of the same size.
constexpr QelSizeT kPoolSize = 500;

// Start-up and shut-down run from module tables on one thread; everything
// else goes through the pool lock. The lock is constant-initialised so it
// exists before any static initialiser could ask for bytes.
QelInt randomUseCount = 0;
QelMutex poolLock = QEL_MUTEX_INITIALIZER;
QelCtrDrbg generator;
QelUint8 pool[kPoolSize];
QelSizeT readPosition = kPoolSize;  // empty at load; kept across restarts
QelRandomGenerator secureGenerator;
QelPseudoRandomGenerator pseudoGenerator;

// A generator that fails (its continuous test, say) must not go on serving
// what it produced before: the pool is emptied so that every later request
// needs the generator again.
bool Generate(void* output, QelSizeT length) {
  if (QelCtrDrbgGenerate(&generator, output, length)) return true;
  readPosition = kPoolSize;
  return false;
}

}  // namespace

QelBool QelRandomInitialize(void) {
  if (randomUseCount > 0) {
    ++randomUseCount;
    return true;
  }
  if (!QelCryptoInitialize()) return false;
  if (QelCtrDrbgConstruct(&generator, nullptr, 0) == nullptr) {
    QelCryptoUninitialize();
    return false;
  }
  if (QelPseudoRandomGeneratorConstruct(&pseudoGenerator) == nullptr) {
    QelCtrDrbgDestruct(&generator);
    QelCryptoUninitialize();
    return false;
  }
  QelSecureRandomGeneratorConstruct(&secureGenerator);
  randomUseCount = 1;
  return true;
}

void QelRandomUninitialize(void) {
  if (randomUseCount == 0) return;
  if (--randomUseCount > 0) return;
  QelSecureRandomGeneratorDestruct(&secureGenerator);
  QelPseudoRandomGeneratorDestruct(&pseudoGenerator);
  QelCtrDrbgDestruct(&generator);
  QelCryptoUninitialize();
}

QelBool QelRandomGetBytes(void* buffer, QelSizeT byteCount) {
  auto* bytes = static_cast<QelUint8*>(buffer);
  qel::MutexLock guard(&poolLock);
  // Whole pool-sized parts bypass the pool.
  for (; byteCount > kPoolSize; bytes += kPoolSize, byteCount -= kPoolSize)
    if (!Generate(bytes, kPoolSize)) return false;
  if (byteCount == 0) return true;
  if (kPoolSize - readPosition < byteCount) {
    // What is left unserved is thrown away.
    if (!Generate(pool, kPoolSize)) return false;
    readPosition = 0;
  }
  std::memcpy(bytes, pool + readPosition, byteCount);
  readPosition += byteCount;
  return true;
}

QelRandomGenerator* QelRandomGetSecureGenerator(void) { return &secureGenerator; }

QelRandomGenerator* QelRandomGetPseudoGenerator(void) { return &pseudoGenerator.generator; }

QelCtrDrbg* QelRandomGetCtrDrbg_(void) { return &generator; }

QelSizeT QelRandomGetPoolUnserved_(void) {
  qel::MutexLock guard(&poolLock);
  return kPoolSize - readPosition;
}
