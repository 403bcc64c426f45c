// The min-heap on expiry of acknowledged responses' numbers.
#include "Os/QelVectorDefine.h"
#include "Signaling/QelTransactionManager.h"

QEL_VECTOR_DEFINE(QelAckedResponse)

namespace {

using Heap = QelVector_QelAckedResponse;

QelAckedResponse* At(Heap* heap, QelSizeT index) { return QelVector_QelAckedResponseAt(heap, index); }

void Swap(Heap* heap, QelSizeT a, QelSizeT b) {
  const QelAckedResponse entry = *At(heap, a);
  *At(heap, a) = *At(heap, b);
  *At(heap, b) = entry;
}

// Moves the entry up while its parent expires later; with force, up to the root.
QelSizeT MoveUp(Heap* heap, QelSizeT index, bool force) {
  while (index > 0) {
    const QelSizeT parent = (index - 1) / 2;
    if (!force && At(heap, parent)->expiry <= At(heap, index)->expiry) break;
    Swap(heap, index, parent);
    index = parent;
  }
  return index;
}

void MoveDown(Heap* heap, QelSizeT index) {
  const QelSizeT size = QelVector_QelAckedResponseSize(heap);
  for (;;) {
    const QelSizeT left = 2 * index + 1;
    if (left >= size) return;
    QelSizeT child = left;
    if (left + 1 < size && At(heap, left + 1)->expiry < At(heap, left)->expiry) child = left + 1;
    if (At(heap, index)->expiry <= At(heap, child)->expiry) return;
    Swap(heap, index, child);
    index = child;
  }
}

}  // namespace

QelBool QelVector_QelAckedResponseHeapPush(Heap* heap, const QelAckedResponse* entry) {
  if (!QelVector_QelAckedResponsePushBack(heap, entry)) return false;
  MoveUp(heap, QelVector_QelAckedResponseSize(heap) - 1, false);
  return true;
}

void QelVector_QelAckedResponseHeapRemove(Heap* heap, QelSizeT index) {
  const QelSizeT last = QelVector_QelAckedResponseSize(heap) - 1;
  if (index != last) *At(heap, index) = *At(heap, last);
  QelVector_QelAckedResponsePopBack(heap);
  if (index >= last) return;
  MoveDown(heap, MoveUp(heap, index, true));
}

const QelAckedResponse* QelVector_QelAckedResponseHeapTop(const Heap* heap) {
  return QelVector_QelAckedResponseIsEmpty(heap) ? nullptr : QelVector_QelAckedResponseAtConst(heap, 0);
}

QelBool QelVector_QelAckedResponseIsHeap(const Heap* heap, QelSizeT index) {
  const QelSizeT size = QelVector_QelAckedResponseSize(heap);
  for (QelSizeT child = 2 * index + 1; child <= 2 * index + 2 && child < size; ++child) {
    if (QelVector_QelAckedResponseAtConst(heap, child)->expiry < QelVector_QelAckedResponseAtConst(heap, index)->expiry)
      return false;
    if (!QelVector_QelAckedResponseIsHeap(heap, child)) return false;
  }
  return true;
}
