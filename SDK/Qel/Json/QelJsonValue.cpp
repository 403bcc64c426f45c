// Construction, copy, destruction and the typed accessors of QelJson.
#include "Json/Private/QelJsonPrivate.h"

#include "Os/QelCStr.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

using qel::json::Items;

QelJson* ConstructLiteral(QelJson* value, QelJsonType type, QelAllocator* allocator) {
  value->allocator = allocator;
  value->type = type;
  value->payload = nullptr;
  return value;
}

QelString* PayloadString(const QelJson* value) { return qel::json::TextOf(value); }

const char* NumberText(const QelJson* value) {
  return value->type == QEL_JSONTYPE_Number ? QelStringCStr(PayloadString(value)) : nullptr;
}

// strtoll and strtoull without their white-space skipping, locale and errno.
QelUint64 AccumulateDigits(const char* text, bool* overflow) {
  QelUint64 magnitude = 0;
  *overflow = false;
  for (; *text >= '0' && *text <= '9'; ++text) {
    if (__builtin_mul_overflow(magnitude, 10u, &magnitude) ||
        __builtin_add_overflow(magnitude, static_cast<QelUint64>(*text - '0'), &magnitude)) {
      *overflow = true;
      return 0;
    }
  }
  return magnitude;
}

}  // namespace

namespace qel::json {

QelString* AllocateText(QelSizeT room, QelAllocator* allocator) {
  QelSizeT bytes;
  if (__builtin_add_overflow(room, sizeof(QelString) + 1, &bytes) || bytes > allocator->maxSingleAllocation) {
    return nullptr;
  }
  void* block = QelAllocatorAllocate(allocator, bytes);
  if (block == nullptr) return nullptr;
  char* buffer = static_cast<char*>(block) + sizeof(QelString);
  buffer[0] = '\0';
  return new (block) QelString{allocator, buffer, 0, room};
}

void FreeText(QelString* text) {
  QelAllocatorDeallocate(text->allocator, text, sizeof(QelString) + text->capacity + 1);
}

QelJson* ConstructText(QelJson* value, QelJsonType type, const char* bytes, QelSizeT length, QelAllocator* allocator) {
  MakeNull(value, allocator);
  QelString* text = AllocateText(length, allocator);
  if (text == nullptr) return nullptr;
  std::memcpy(text->buffer, bytes, length);
  text->buffer[length] = '\0';
  text->length = length;
  AdoptText(value, type, text);
  return value;
}

}  // namespace qel::json

QelJson* QelJsonConstructObject(QelJson* value, QelAllocator* allocator) {
  qel::json::MakeNull(value, allocator);
  qel::json::Members* members = qel::json::NewMembers(allocator);
  if (members == nullptr) return nullptr;
  value->type = QEL_JSONTYPE_Object;
  value->payload = members;
  return value;
}

QelJson* QelJsonConstructArray(QelJson* value, QelAllocator* allocator) {
  qel::json::MakeNull(value, allocator);
  auto* items = static_cast<Items*>(QelAllocatorAllocate(allocator, sizeof(Items)));
  if (items == nullptr) return nullptr;
  QelVector_QelJsonConstructDefault(items, allocator);
  value->type = QEL_JSONTYPE_Array;
  value->payload = items;
  return value;
}

QelJson* QelJsonConstructString(QelJson* value, const QelString* string, QelAllocator* allocator) {
  return qel::json::ConstructText(value, QEL_JSONTYPE_String, QelStringCStr(string), string->length, allocator);
}

QelJson* QelJsonConstructNumber(QelJson* value, const QelString* text, QelAllocator* allocator) {
  return qel::json::ConstructText(value, QEL_JSONTYPE_Number, QelStringCStr(text), text->length, allocator);
}

QelJson* QelJsonConstructTrue(QelJson* value, QelAllocator* allocator) {
  return ConstructLiteral(value, QEL_JSONTYPE_True, allocator);
}

QelJson* QelJsonConstructFalse(QelJson* value, QelAllocator* allocator) {
  return ConstructLiteral(value, QEL_JSONTYPE_False, allocator);
}

QelJson* QelJsonConstructNull(QelJson* value, QelAllocator* allocator) {
  return ConstructLiteral(value, QEL_JSONTYPE_Null, allocator);
}

QelJson* QelJsonConstructCopy(QelJson* value, const QelJson* source) {
  QelAllocator* allocator = source->allocator;
  switch (source->type) {
    case QEL_JSONTYPE_Object: {
      qel::json::MakeNull(value, allocator);
      qel::json::Members* members =
          qel::json::CopyMembers(static_cast<const qel::json::Members*>(source->payload), allocator);
      if (members == nullptr) return nullptr;
      value->type = QEL_JSONTYPE_Object;
      value->payload = members;
      return value;
    }
    case QEL_JSONTYPE_Array: {
      qel::json::MakeNull(value, allocator);
      auto* items = static_cast<Items*>(QelAllocatorAllocate(allocator, sizeof(Items)));
      if (items == nullptr) return nullptr;
      if (QelVector_QelJsonConstructCopy(items, static_cast<const Items*>(source->payload)) == nullptr) {
        QelAllocatorDeallocate(allocator, items, sizeof(Items));
        return nullptr;
      }
      value->type = QEL_JSONTYPE_Array;
      value->payload = items;
      return value;
    }
    case QEL_JSONTYPE_String:
    case QEL_JSONTYPE_Number: {
      const QelString* text = PayloadString(source);
      return qel::json::ConstructText(value, source->type, QelStringCStr(text), text->length, allocator);
    }
    default: return ConstructLiteral(value, source->type, allocator);
  }
}

QelJson* QelJsonAssign(QelJson* value, const QelJson* source) {
  if (value == source) return value;
  QelJson copy;
  if (QelJsonConstructCopy(&copy, source) == nullptr) return nullptr;
  QelJsonDestruct(value);
  *value = copy;
  return value;
}

void QelJsonDestruct(QelJson* value) {
  QelAllocator* allocator = value->allocator;
  switch (value->type) {
    case QEL_JSONTYPE_Object:
      qel::json::DeleteMembers(static_cast<qel::json::Members*>(value->payload), allocator);
      break;
    case QEL_JSONTYPE_Array:
      QelVector_QelJsonDestruct(static_cast<Items*>(value->payload));
      QelAllocatorDeallocate(allocator, value->payload, sizeof(Items));
      break;
    case QEL_JSONTYPE_String:
    case QEL_JSONTYPE_Number:
      if (!qel::json::IsInlineText(value)) qel::json::FreeText(PayloadString(value));
      break;
    default: break;
  }
  qel::json::MakeNull(value, allocator);
}

QelJsonType QelJsonGetType(const QelJson* value) { return value->type; }

QelAllocator* QelJsonGetAllocator(const QelJson* value) { return value->allocator; }

QelBool QelJsonIsObject(const QelJson* value) { return value->type == QEL_JSONTYPE_Object; }

QelBool QelJsonIsArray(const QelJson* value) { return value->type == QEL_JSONTYPE_Array; }

QelBool QelJsonIsString(const QelJson* value) { return value->type == QEL_JSONTYPE_String; }

QelBool QelJsonIsNumber(const QelJson* value) { return value->type == QEL_JSONTYPE_Number; }

QelBool QelJsonIsNull(const QelJson* value) { return value->type == QEL_JSONTYPE_Null; }

QelBool QelJsonIsBool(const QelJson* value) {
  return value->type == QEL_JSONTYPE_True || value->type == QEL_JSONTYPE_False;
}

QelBool QelJsonGetBool(const QelJson* value) { return value->type == QEL_JSONTYPE_True; }

const QelString* QelJsonGetString(const QelJson* value) {
  return value->type == QEL_JSONTYPE_String ? PayloadString(value) : nullptr;
}

QelInt64 QelJsonGetInt64(const QelJson* value) {
  const char* text = NumberText(value);
  if (text == nullptr) return 0;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  bool overflow;
  const QelUint64 magnitude = AccumulateDigits(text, &overflow);
  constexpr QelUint64 kMaxPositive = static_cast<QelUint64>(INT64_MAX);
  if (negative) {
    if (overflow || magnitude > kMaxPositive + 1) return INT64_MIN;
    return static_cast<QelInt64>(0 - magnitude);
  }
  if (overflow || magnitude > kMaxPositive) return INT64_MAX;
  return static_cast<QelInt64>(magnitude);
}

QelUint64 QelJsonGetUint64(const QelJson* value) {
  const char* text = NumberText(value);
  if (text == nullptr) return 0;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  bool overflow;
  const QelUint64 magnitude = AccumulateDigits(text, &overflow);
  if (overflow) return UINT64_MAX;
  return negative ? 0 - magnitude : magnitude;
}

QelFloat64 QelJsonGetFloat64(const QelJson* value) {
  const char* text = NumberText(value);
  return text != nullptr ? QelCStrToFloat64(text, nullptr, nullptr) : 0.0;
}
