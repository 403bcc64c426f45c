#include "Os/Private/QelTimerPrivate.h"
#include "Os/QelElementTraits.h"
#include "Os/QelLog.h"
#include "Os/QelVectorDefine.h"

QEL_PLAIN_ELEMENT(QelTimerBlockPtr)
QEL_VECTOR_DEFINE(QelTimerBlockPtr)

namespace {

using Heap = QelVector_QelTimerBlockPtr;

QelSizeT Size(const Heap* heap) { return static_cast<QelSizeT>(heap->end - heap->begin); }

void Place(Heap* heap, QelTimerBlock* block, QelSizeT position) {
  heap->begin[position] = block;
  block->position = position;
}

// Moves the entry at a position up while it is strictly earlier than its
// parent, so that it never passes an equal one; true when it moved.
bool SiftUp(Heap* heap, QelSizeT position) {
  QelTimerBlock* block = heap->begin[position];
  const QelSizeT start = position;
  while (position > 0) {
    const QelSizeT parent = (position - 1) / 2;
    if (block->expiry >= heap->begin[parent]->expiry) break;
    Place(heap, heap->begin[parent], position);
    position = parent;
  }
  Place(heap, block, position);
  return position != start;
}

// Moves the entry down towards the earlier child (the left one of two equal
// children) while it is not earlier than that child.
void SiftDown(Heap* heap, QelSizeT position) {
  QelTimerBlock* block = heap->begin[position];
  const QelSizeT size = Size(heap);
  for (;;) {
    QelSizeT child = 2 * position + 1;
    if (child >= size) break;
    if (child + 1 < size && heap->begin[child + 1]->expiry < heap->begin[child]->expiry) ++child;
    if (block->expiry < heap->begin[child]->expiry) break;
    Place(heap, heap->begin[child], position);
    position = child;
  }
  Place(heap, block, position);
}

}  // namespace

QelBool QelTimerHeapPush_(QelVector_QelTimerBlockPtr* heap, QelTimerBlock* block) {
  block->position = Size(heap);
  if (!QelVector_QelTimerBlockPtrPushBack(heap, &block)) return false;
  SiftUp(heap, block->position);
  return true;
}

void QelTimerHeapRemove_(QelVector_QelTimerBlockPtr* heap, QelSizeT position) {
  QelTimerBlock* last = *--heap->end;
  if (position == Size(heap)) return;
  Place(heap, last, position);
  QelTimerHeapUpdate_(heap, position);
}

void QelTimerHeapUpdate_(QelVector_QelTimerBlockPtr* heap, QelSizeT position) {
  if (!SiftUp(heap, position)) SiftDown(heap, position);
}

void QelTimerBlockPtrDump(const QelTimerBlockPtr* entry) {
  QEL_LOG(QEL_LOGLEVEL_Info, QelTimerGetLogCategory_(), "%lld[%zu]", static_cast<long long>((*entry)->expiry),
          (*entry)->position);
}

void QelTimerHeapDump(const QelVector_QelTimerBlockPtr* heap) {
  for (const QelTimerBlockPtr* entry = heap->begin; entry != heap->end; ++entry) QelTimerBlockPtrDump(entry);
}

QelBool QelTimerHeapIsValid(const QelVector_QelTimerBlockPtr* heap, QelSizeT index) {
  // Children of the 1-based index i are 2i and 2i + 1.
  const QelSizeT size = Size(heap);
  if (index == 0 || index > size) return true;
  for (QelSizeT child = 2 * index; child <= size && child <= 2 * index + 1; ++child) {
    if (heap->begin[child - 1]->expiry < heap->begin[index - 1]->expiry || !QelTimerHeapIsValid(heap, child)) {
      return false;
    }
  }
  return true;
}
