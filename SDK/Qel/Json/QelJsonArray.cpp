// Array items: appending copies, arrays made of moved items, size and
// indexed access.
#include "Json/Private/QelJsonPrivate.h"

#include <cstring>

namespace {

using qel::json::Items;

Items* ItemsOf(const QelJson* array) { return static_cast<Items*>(array->payload); }

// Doubles the item storage (2 slots at first), as the vector's own growth
// does, but moves the items bit for bit: a value owns nothing that points
// back at it, so a deep copy of every item on each growth would be waste.
bool Grow(Items* items) {
  const auto count = static_cast<QelSizeT>(items->end - items->begin);
  QelSizeT capacity = 2;
  QelSizeT bytes;
  if (count != 0 && __builtin_mul_overflow(count, 2, &capacity)) return false;
  if (__builtin_mul_overflow(capacity, sizeof(QelJson), &bytes) || bytes > items->allocator->maxSingleAllocation) {
    return false;
  }
  auto* storage = static_cast<QelJson*>(QelAllocatorAllocate(items->allocator, bytes));
  if (storage == nullptr) return false;
  if (count != 0) {
    std::memcpy(static_cast<void*>(storage), items->begin, count * sizeof(QelJson));
    QelAllocatorDeallocate(items->allocator, items->begin, count * sizeof(QelJson));
  }
  items->begin = storage;
  items->end = storage + count;
  items->capacityEnd = storage + capacity;
  return true;
}

// Moves the item to the end bit for bit and leaves it null; on failure the
// item is untouched and the array keeps its items.
QelJson* ArrayAppendTaken(QelJson* array, QelJson* item) {
  if (qel::json::IsInlineText(item)) {
    // Its text lives in a member's block: what moves is a copy.
    QelJson copy;
    if (QelJsonConstructCopy(&copy, item) == nullptr) return nullptr;
    QelJson* placed = ArrayAppendTaken(array, &copy);
    if (placed == nullptr) {
      QelJsonDestruct(&copy);
      return nullptr;
    }
    qel::json::MakeNull(item, item->allocator);
    return placed;
  }
  Items* items = ItemsOf(array);
  if (items->end == items->capacityEnd && !Grow(items)) return nullptr;
  QelJson* placed = items->end++;
  *placed = *item;
  qel::json::MakeNull(item, item->allocator);
  return placed;
}

// As above, but the item, made for the array alone, is destroyed on failure.
QelBool ArrayAppendMoved(QelJson* array, QelJson* item) {
  if (ArrayAppendTaken(array, item) != nullptr) return true;
  QelJsonDestruct(item);
  return false;
}

}  // namespace

namespace qel::json {

QelJson* ConstructArrayOfSize(QelJson* value, QelSizeT count, QelAllocator* allocator) {
  if (QelJsonConstructArray(value, allocator) == nullptr) return nullptr;
  if (count == 0) return value;
  // Appending doubles the capacity from 2: the smallest such capacity that
  // holds them all.
  QelSizeT capacity = 2;
  while (capacity < count) capacity *= 2;
  QelSizeT bytes;
  auto* slots = __builtin_mul_overflow(capacity, sizeof(QelJson), &bytes) || bytes > allocator->maxSingleAllocation
                    ? nullptr
                    : static_cast<QelJson*>(QelAllocatorAllocate(allocator, bytes));
  if (slots == nullptr) {
    QelJsonDestruct(value);
    return nullptr;
  }
  Items* items = ItemsOf(value);
  items->begin = slots;
  items->end = slots + count;
  items->capacityEnd = slots + capacity;
  return value;
}

}  // namespace qel::json

QelBool QelJsonArrayAppend(QelJson* array, const QelJson* item) {
  if (!QelJsonIsArray(array)) return false;
  QelJson copy;
  if (QelJsonConstructCopy(&copy, item) == nullptr) return false;
  return ArrayAppendMoved(array, &copy);
}

QelJson* QelJsonArrayAppendTake(QelJson* array, QelJson* item) {
  return QelJsonIsArray(array) ? ArrayAppendTaken(array, item) : nullptr;
}

QelBool QelJsonArrayAppendString(QelJson* array, const char* text) {
  if (!QelJsonIsArray(array)) return false;
  QelJson item;
  if (qel::json::ConstructText(&item, QEL_JSONTYPE_String, text, std::strlen(text), array->allocator) == nullptr) {
    return false;
  }
  return ArrayAppendMoved(array, &item);
}

QelSizeT QelJsonArrayGetSize(const QelJson* value) {
  return QelJsonIsArray(value) ? QelVector_QelJsonSize(ItemsOf(value)) : 0;
}

QelJson* QelJsonArrayGetAt(const QelJson* value, QelSizeT index) {
  if (index >= QelJsonArrayGetSize(value)) return nullptr;
  return QelVector_QelJsonAt(ItemsOf(value), index);
}
