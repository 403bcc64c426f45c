// JSON text of values and bags. Every value is an object {"type":...,"value":...}
// without white space; names and strings are escaped so that the output is
// always valid JSON, and numbers that JSON cannot express are written as null.
#include "Os/Private/QelPropertiesPrivate.h"
#include "Os/QelProperties.h"

#include <cmath>
#include <cstdint>

namespace {

using Value = QelPropertyValue;

// Indexed by kind.
constexpr const char* kTypeNames[] = {
    "bool",    "int",  "int16", "int64",  "uint",       "uint16", "size_t",   "float32",
    "float64", "time", "ptr",   "string", "properties", "vector", "weak_ptr", "shared_ptr",
};
static_assert(sizeof kTypeNames / sizeof *kTypeNames == QEL_PROPERTYVALUETYPE_SharedPtr + 1);

// The two-character escape of a byte, or null when it has none.
const char* ShortEscape(unsigned char c) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: return nullptr;
  }
}

// Appends the counted bytes as a JSON string. Quote, backslash and control
// characters are escaped; all other bytes, UTF-8 sequences included, are
// copied unchanged.
QelString* AppendQuoted(QelString* output, const QelString* text) {
  const char* bytes = QelStringCStr(text);
  if (QelStringAppendChar(output, '"') == nullptr) return nullptr;
  QelSizeT plain = 0;  // start of the bytes not yet copied
  for (QelSizeT i = 0; i < text->length; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    if (QelStringAppendCStrLen(output, bytes + plain, i - plain) == nullptr) return nullptr;
    const char* escape = ShortEscape(c);
    if ((escape != nullptr ? QelStringAppendCStr(output, escape) : QelStringAppendPrintf(output, "\\u%04x", c)) ==
        nullptr) {
      return nullptr;
    }
    plain = i + 1;
  }
  if (QelStringAppendCStrLen(output, bytes + plain, text->length - plain) == nullptr) return nullptr;
  return QelStringAppendChar(output, '"');
}

// The opening of a value's object, up to its "value": member.
QelString* AppendHead(QelString* output, const char* type) {
  return QelStringAppendPrintf(output, "{\"type\":\"%s\",\"value\":", type);
}

QelString* AppendFloat(QelString* output, const char* type, QelFloat64 number) {
  if (!std::isfinite(number)) return QelStringAppendPrintf(output, "{\"type\":\"%s\",\"value\":null}", type);
  return QelStringAppendPrintf(output, "{\"type\":\"%s\",\"value\":%f}", type, number);
}

// Addresses are written as unsigned numbers in a string.
QelString* AppendAddress(QelString* output, const char* type, const void* address) {
  return QelStringAppendPrintf(output, "{\"type\":\"%s\",\"value\":\"%lu\"}", type,
                               static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(address)));
}

// A weak pointer's object is read while locked; 0 once it is gone.
const void* LockedAddress(const QelWeakPtr_void* weak) {
  QelSharedPtr_void locked;
  if (QelSharedPtr_voidConstructFromWeakPtr(&locked, weak) == nullptr) return nullptr;
  const void* address = locked.object;
  QelSharedPtr_voidDestruct(&locked);
  return address;
}

QelString* AppendVector(QelString* output, const char* type, const QelVector_QelPropertyValue* vector, QelUint depth) {
  if (AppendHead(output, type) == nullptr || QelStringAppendChar(output, '[') == nullptr) return nullptr;
  for (const Value* element = vector->begin; element != vector->end; ++element) {
    if (element != vector->begin && QelStringAppendChar(output, ',') == nullptr) return nullptr;
    if (QelPropertyValueToJson(element, output, depth) == nullptr) return nullptr;
  }
  return QelStringAppendCStr(output, "]}");
}

}  // namespace

QelString* QelPropertyValueToJson(const QelPropertyValue* value, QelString* output, QelUint depth) {
  const char* type = kTypeNames[value->type];
  const auto& payload = value->value;
  switch (value->type) {
    case QEL_PROPERTYVALUETYPE_Bool:
      return QelStringAppendPrintf(output, "{\"type\":\"%s\",\"value\":%s}", type, payload.boolean ? "true" : "false");
    case QEL_PROPERTYVALUETYPE_Int:
      return QelStringAppendPrintf(output, "{\"type\":\"%s\",\"value\":%d}", type, payload.int32);
    case QEL_PROPERTYVALUETYPE_Int16:
      return QelStringAppendPrintf(output, "{\"type\":\"%s\",\"value\":%d}", type, payload.int16);
    case QEL_PROPERTYVALUETYPE_Int64:
      return QelStringAppendPrintf(output, "{\"type\":\"%s\",\"value\":%lld}", type,
                                   static_cast<long long>(payload.int64));
    case QEL_PROPERTYVALUETYPE_Time:
      return QelStringAppendPrintf(output, "{\"type\":\"%s\",\"value\":%lld}", type,
                                   static_cast<long long>(payload.time));
    case QEL_PROPERTYVALUETYPE_Uint:
      return QelStringAppendPrintf(output, "{\"type\":\"%s\",\"value\":%u}", type, payload.uint32);
    case QEL_PROPERTYVALUETYPE_Uint16:
      return QelStringAppendPrintf(output, "{\"type\":\"%s\",\"value\":%u}", type,
                                   static_cast<unsigned>(payload.uint16));
    case QEL_PROPERTYVALUETYPE_SizeT:
      return QelStringAppendPrintf(output, "{\"type\":\"%s\",\"value\":%zu}", type, payload.size);
    case QEL_PROPERTYVALUETYPE_Float32: return AppendFloat(output, type, payload.float32);
    case QEL_PROPERTYVALUETYPE_Float64: return AppendFloat(output, type, payload.float64);
    case QEL_PROPERTYVALUETYPE_Ptr: return AppendAddress(output, type, payload.pointer);
    case QEL_PROPERTYVALUETYPE_String:
      if (AppendHead(output, type) == nullptr || AppendQuoted(output, &payload.string) == nullptr) return nullptr;
      return QelStringAppendChar(output, '}');
    case QEL_PROPERTYVALUETYPE_Properties:
      if (payload.properties == nullptr || AppendHead(output, type) == nullptr ||
          qel::AppendPropertiesJson(payload.properties, output, depth + 1) == nullptr) {
        return nullptr;
      }
      return QelStringAppendChar(output, '}');
    case QEL_PROPERTYVALUETYPE_Vector: return AppendVector(output, type, &payload.vector, depth);
    case QEL_PROPERTYVALUETYPE_WeakPtr: return AppendAddress(output, type, LockedAddress(&payload.weakPtr));
    case QEL_PROPERTYVALUETYPE_SharedPtr: return AppendAddress(output, type, payload.sharedPtr.object);
  }
  return nullptr;
}

QelString* qel::AppendPropertiesJson(QelProperties* properties, QelString* output, QelUint level) {
  if (QelStringAppendChar(output, '{') == nullptr || level >= kPropertiesMaxLevel) return nullptr;
  {
    qel::MutexLock lock(&properties->lock);
    const auto* entries = &properties->entries;
    const auto* end = QelOrderedMap_QelString__QelPropertyValueEndConst(entries);
    for (const auto* node = QelOrderedMap_QelString__QelPropertyValueBeginConst(entries); node != end;
         node = QelOrderedMap_QelString__QelPropertyValueNext(node)) {
      if (node != QelOrderedMap_QelString__QelPropertyValueBeginConst(entries) &&
          QelStringAppendChar(output, ',') == nullptr) {
        return nullptr;
      }
      if (AppendQuoted(output, &node->entry.first) == nullptr || QelStringAppendChar(output, ':') == nullptr ||
          QelPropertyValueToJson(&node->entry.second, output, level) == nullptr) {
        return nullptr;
      }
    }
  }
  return QelStringAppendChar(output, '}');
}
