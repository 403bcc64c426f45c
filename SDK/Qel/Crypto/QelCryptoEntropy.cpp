#include "Crypto/QelCryptoEntropy.h"

#include "Crypto/Private/QelCryptoEntropyPrivate.h"
#include "Crypto/QelCryptoBytes.h"

#include <pthread.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <ctime>

using namespace qel::crypto;

namespace {

// All constant-initialised: the load-time start may run before any other
// static initialiser.
std::atomic<bool> sourceOpen{false};
pthread_mutex_t nonceLock = PTHREAD_MUTEX_INITIALIZER;
QelUint64 nonceCounter = 0;

constexpr QelSizeT kClockSize = 8;
// Seconds from 1601-01-01 to 1970-01-01: the wall time is mixed in as
// 100-nanosecond ticks counted from 1601.
constexpr QelUint64 kEpochDifferenceSeconds = 11644473600ULL;

class NonceLockGuard {
 public:
  NonceLockGuard() { pthread_mutex_lock(&nonceLock); }
  ~NonceLockGuard() { pthread_mutex_unlock(&nonceLock); }
  NonceLockGuard(const NonceLockGuard&) = delete;
  NonceLockGuard& operator=(const NonceLockGuard&) = delete;
};

bool ReadKernelRandom(QelUint8* buffer, QelSizeT length) {
  while (length > 0) {
    const ssize_t got = getrandom(buffer, length, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    buffer += got;
    length -= static_cast<QelSizeT>(got);
  }
  return true;
}

bool ReadClock(clockid_t clock, QelUint64* value, bool asWallTicks) {
  timespec now;
  if (clock_gettime(clock, &now) != 0) return false;
  const auto seconds = static_cast<QelUint64>(now.tv_sec);
  const auto nanoseconds = static_cast<QelUint64>(now.tv_nsec);
  *value = asWallTicks ? (seconds + kEpochDifferenceSeconds) * 10000000ULL + nanoseconds / 100
                       : seconds * 1000000000ULL + nanoseconds;
  return true;
}

QelSizeT Fail(void* buffer, QelSizeT length) {
  Wipe(buffer, length);
  return 0;
}

}  // namespace

QelSizeT QelCryptoGetEntropy(void* buffer, QelSizeT length) {
  auto* bytes = static_cast<QelUint8*>(buffer);
  QelUint64 wallTicks = 0, monotonic = 0;
  if (length < kClockSize || !ReadClock(CLOCK_REALTIME, &wallTicks, true)) return Fail(buffer, length);
  StoreLittleEndian64(bytes, wallTicks);
  if (length < 2 * kClockSize || !ReadClock(CLOCK_MONOTONIC, &monotonic, false)) return Fail(buffer, length);
  StoreLittleEndian64(bytes + kClockSize, monotonic);
  if (!sourceOpen.load(std::memory_order_acquire) || length == 2 * kClockSize ||
      !ReadKernelRandom(bytes + 2 * kClockSize, length - 2 * kClockSize))
    return Fail(buffer, length);
  return length;
}

QelBool QelCryptoOpenEntropySource_(void) {
  QelUint8 probe[16];
  const bool answers = ReadKernelRandom(probe, sizeof probe);
  Wipe(probe, sizeof probe);
  sourceOpen.store(answers, std::memory_order_release);
  return answers;
}

void QelCryptoCloseEntropySource_(void) { sourceOpen.store(false, std::memory_order_release); }

QelBool QelCryptoEntropySourceIsOpen_(void) { return sourceOpen.load(std::memory_order_acquire); }

QelBool QelCryptoTakeNonce_(QelUint8* nonce) {
  NonceLockGuard guard;
  if (nonceCounter == ~QelUint64{0}) return false;
  StoreBigEndian64(nonce, nonceCounter++);
  return true;
}

QelUint64 QelCryptoPeekNonce_(void) {
  NonceLockGuard guard;
  return nonceCounter;
}
