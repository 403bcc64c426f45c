// Array items: appending copies or moved values, size and indexed access.
#include "QelJsonPrivate.h"

#include <cstring>

namespace {

using Items = QelVector_QelJson;

Items* ItemsOf(const QelJson* array) { return static_cast<Items*>(array->payload); }

}  // namespace

namespace qel::json {

QelBool ArrayAppendMoved(QelJson* array, QelJson* item) {
  // A null placeholder costs no copy; the item takes its slot bit for bit.
  const QelJson placeholder{array->allocator, QEL_JSONTYPE_Null, nullptr};
  Items* items = ItemsOf(array);
  if (!QelVector_QelJsonPushBack(items, &placeholder)) {
    QelJsonDestruct(item);
    return false;
  }
  *QelVector_QelJsonBack(items) = *item;
  return true;
}

}  // namespace qel::json

QelBool QelJsonArrayAppend(QelJson* array, const QelJson* item) {
  if (!QelJsonIsArray(array)) return false;
  QelJson copy;
  if (QelJsonConstructCopy(&copy, item) == nullptr) return false;
  return qel::json::ArrayAppendMoved(array, &copy);
}

QelBool QelJsonArrayAppendString(QelJson* array, const char* text) {
  if (!QelJsonIsArray(array)) return false;
  QelJson item;
  if (qel::json::ConstructText(&item, QEL_JSONTYPE_String, text, std::strlen(text), array->allocator) == nullptr) {
    return false;
  }
  return qel::json::ArrayAppendMoved(array, &item);
}

QelSizeT QelJsonArrayGetSize(const QelJson* value) {
  return QelJsonIsArray(value) ? QelVector_QelJsonSize(ItemsOf(value)) : 0;
}

QelJson* QelJsonArrayGetAt(const QelJson* value, QelSizeT index) {
  if (index >= QelJsonArrayGetSize(value)) return nullptr;
  return QelVector_QelJsonAt(ItemsOf(value), index);
}
