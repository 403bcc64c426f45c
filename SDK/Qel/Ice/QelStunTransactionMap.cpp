// The transaction map: keys are transaction buffers, which copy by sharing
// their storage and compare by their bytes.
#include "Ice/QelStunEndpoint.h"
#include "Os/QelDataBufferViews.h"
#include "Os/QelElementTraits.h"
#include "Os/QelUnorderedDefine.h"

template <>
struct qel::ElementTraits<QelDataBuffer> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelDataBuffer* destination, const QelDataBuffer* source) {
    return QelDataBufferConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelDataBuffer* destination, const QelDataBuffer* source) {
    return QelDataBufferAssign(destination, source);
  }
  static void Destruct(QelDataBuffer* buffer) { QelDataBufferDestruct(buffer); }
  static bool Equal(const QelDataBuffer* a, const QelDataBuffer* b) { return QelDataBufferEqual(a, b); }
  static bool Less(const QelDataBuffer* a, const QelDataBuffer* b) { return QelDataBufferLess(a, b); }
};

QEL_PLAIN_ELEMENT(QelStunTransactionPtr)

QEL_UNORDERED_DEFINE(QelDataBuffer, QelStunTransactionPtr)
