// Identifier hashing. The keyed state is shared by the whole process, so
// messages are fed to it one at a time under a lock of its own.
#include "Os/Private/QelLogPrivate.h"
#include "Os/QelLog.h"

namespace {

QelMutex hashLock = QEL_MUTEX_INITIALIZER;

}  // namespace

QelInt QelLogIsHashingEnabled(void) { return QelLogGetRegistry_()->hashing.load(std::memory_order_relaxed); }

void QelLogSetHashingEnabled(QelInt value) { QelLogGetRegistry_()->hashing.store(value, std::memory_order_relaxed); }

QelString* QelLogHashString(const QelString* source, QelString* destination) {
  QelLogRegistry* registry = QelLogGetRegistry_();
  if (registry->hashing.load(std::memory_order_relaxed) != 1) return QelStringAssign(destination, source);
  QelUint8 mac[20];
  {
    qel::MutexLock lock(&hashLock);
    QelHmacSha1Update(&registry->hashState, QelStringCStr(source), QelStringLength(source));
    QelHmacSha1Final(&registry->hashState, mac, sizeof mac);
    QelHmacSha1Reset(&registry->hashState);
  }
  static constexpr char kHexDigits[] = "0123456789abcdef";
  char text[2 * sizeof mac];
  for (QelSizeT i = 0; i < sizeof mac; ++i) {
    text[2 * i] = kHexDigits[mac[i] >> 4];
    text[2 * i + 1] = kHexDigits[mac[i] & 0xF];
  }
  return QelStringAssignCStrLen(destination, text, sizeof text);
}
