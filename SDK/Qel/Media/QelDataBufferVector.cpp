#include "Media/QelDataBufferVector.h"

#include "Os/QelDataBufferViews.h"
#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

// Copies share the source's block; they cannot fail.
template <>
struct qel::ElementTraits<QelDataBuffer> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelDataBuffer* destination, const QelDataBuffer* source) {
    QelDataBufferConstructCopy(destination, source);
    return true;
  }
  static bool Assign(QelDataBuffer* destination, const QelDataBuffer* source) {
    return QelDataBufferAssign(destination, source);
  }
  static void Destruct(QelDataBuffer* buffer) { QelDataBufferDestruct(buffer); }
};

QEL_VECTOR_DEFINE(QelDataBuffer)
