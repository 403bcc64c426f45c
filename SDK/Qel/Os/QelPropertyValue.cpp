#include "Os/QelPropertyValue.h"

#include "Os/Private/QelPropertiesPrivate.h"
#include "Os/QelProperties.h"
#include "Os/QelPropertyValueTraits.h"
#include "Os/QelVectorDefine.h"

#include <cstring>

QEL_VECTOR_DEFINE(QelPropertyValue)

namespace {

using Value = QelPropertyValue;
using VectorOps = qel::VectorOps<QelVector_QelPropertyValue, QelPropertyValue>;

Value* Typed(Value* value, QelPropertyValueType type, QelBool writable) {
  value->writable = writable;
  value->type = type;
  return value;
}

// The caller's pointer records are QelSharedPtr_<T> / QelWeakPtr_<T> of some
// other T: they are read and written as bytes, which the common layout allows.
static_assert(sizeof(QelSharedPtr_void) == 4 * sizeof(void*) && sizeof(QelWeakPtr_void) == 4 * sizeof(void*));

template <class Record>
Record ReadRecord(const void* bytes) {
  Record record;
  std::memcpy(&record, bytes, sizeof record);
  return record;
}

template <class Record>
void WriteRecord(void* bytes, const Record& record) {
  std::memcpy(bytes, &record, sizeof record);
}

// Copies the source's payload into `payload`, which is raw storage; false,
// with nothing allocated, when the copy fails.
bool CopyPayload(decltype(Value::value)* payload, const Value* source) {
  const auto& from = source->value;
  switch (source->type) {
    case QEL_PROPERTYVALUETYPE_String: return QelStringConstructCopy(&payload->string, &from.string) != nullptr;
    case QEL_PROPERTYVALUETYPE_Properties:
      payload->properties = qel::NewPropertiesCopy(from.properties);
      return payload->properties != nullptr;
    case QEL_PROPERTYVALUETYPE_Vector:
      return QelVector_QelPropertyValueConstructCopy(&payload->vector, &from.vector) != nullptr;
    case QEL_PROPERTYVALUETYPE_WeakPtr: QelWeakPtr_voidConstructCopy(&payload->weakPtr, &from.weakPtr); return true;
    case QEL_PROPERTYVALUETYPE_SharedPtr:
      QelSharedPtr_voidConstructCopy(&payload->sharedPtr, &from.sharedPtr);
      return true;
    default:
      *payload = from;  // a scalar
      return true;
  }
}

// Gives `value` the source's payload and kind, leaving the writable flag to
// the caller. Every path builds the new payload before the old one goes, so a
// failure changes nothing and a source held inside the old payload (an
// element of the value's own vector) is read while it still lives. The old
// payload goes silently, as everything an assignment replaces.
bool AssignPayload(Value* value, const Value* source) {
  if (value == source) return true;
  auto& payload = value->value;
  const auto& from = source->value;
  if (value->type != source->type) {
    decltype(Value::value) copy;
    if (!CopyPayload(&copy, source)) return false;
    const QelPropertyValueType type = source->type;
    qel::DiscardPropertyValue(value);
    value->type = type;
    payload = copy;  // payload records hold no pointers to themselves
    return true;
  }
  switch (value->type) {
    case QEL_PROPERTYVALUETYPE_String: return QelStringAssign(&payload.string, &from.string) != nullptr;
    case QEL_PROPERTYVALUETYPE_Properties: return QelPropertiesAssign(payload.properties, from.properties) != nullptr;
    case QEL_PROPERTYVALUETYPE_Vector: {
      QelVector_QelPropertyValue copy;
      if (QelVector_QelPropertyValueConstructRange(&copy, from.vector.begin, from.vector.end,
                                                   payload.vector.allocator) == nullptr) {
        return false;
      }
      QelVector_QelPropertyValueSwap(&payload.vector, &copy);  // same allocator: exchanges the blocks
      for (Value* element = copy.begin; element != copy.end; ++element) qel::SilencePropertyValue(element);
      QelVector_QelPropertyValueDestruct(&copy);
      return true;
    }
    case QEL_PROPERTYVALUETYPE_WeakPtr: QelWeakPtr_voidAssign(&payload.weakPtr, &from.weakPtr); return true;
    case QEL_PROPERTYVALUETYPE_SharedPtr: QelSharedPtr_voidAssign(&payload.sharedPtr, &from.sharedPtr); return true;
    default: payload = from; return true;
  }
}

template <class T>
T* CopyOut(const Value* value, QelPropertyValueType type, const T& payload, T* output) {
  if (value->type != type) return nullptr;
  *output = payload;
  return output;
}

template <class T>
T* PointInto(const Value* value, QelPropertyValueType type, T& payload) {
  return value->type == type ? &payload : nullptr;
}

}  // namespace

QelPropertyValue* qel::PropertyValueAssignElement(QelPropertyValue* value, const QelPropertyValue* source) {
  if (!AssignPayload(value, source)) return nullptr;
  value->writable = source->writable;
  return value;
}

// ---------------------------------------------------------------- scalars

#define QEL_PROPERTYVALUE_DEFINE_SCALAR_(Kind, T, field)                                                    \
  QelPropertyValue* QelPropertyValueConstruct##Kind(QelPropertyValue* value, T payload, QelBool writable) { \
    value->value.field = payload;                                                                           \
    return Typed(value, QEL_PROPERTYVALUETYPE_##Kind, writable);                                            \
  }                                                                                                         \
  T* QelPropertyValueGet##Kind(const QelPropertyValue* value, T* output) {                                  \
    return CopyOut(value, QEL_PROPERTYVALUETYPE_##Kind, value->value.field, output);                        \
  }                                                                                                         \
  T* QelPropertyValueGet##Kind##Ptr(QelPropertyValue* value) {                                              \
    return PointInto(value, QEL_PROPERTYVALUETYPE_##Kind, value->value.field);                              \
  }

QEL_PROPERTYVALUE_DEFINE_SCALAR_(Bool, QelBool, boolean)
QEL_PROPERTYVALUE_DEFINE_SCALAR_(Int, QelInt, int32)
QEL_PROPERTYVALUE_DEFINE_SCALAR_(Int16, QelInt16, int16)
QEL_PROPERTYVALUE_DEFINE_SCALAR_(Int64, QelInt64, int64)
QEL_PROPERTYVALUE_DEFINE_SCALAR_(Uint, QelUint, uint32)
QEL_PROPERTYVALUE_DEFINE_SCALAR_(Uint16, QelUint16, uint16)
QEL_PROPERTYVALUE_DEFINE_SCALAR_(SizeT, QelSizeT, size)
QEL_PROPERTYVALUE_DEFINE_SCALAR_(Float32, QelFloat32, float32)
QEL_PROPERTYVALUE_DEFINE_SCALAR_(Float64, QelFloat64, float64)
QEL_PROPERTYVALUE_DEFINE_SCALAR_(Time, QelTime, time)
QEL_PROPERTYVALUE_DEFINE_SCALAR_(Ptr, QelVoidPtr, pointer)

// ------------------------------------------------------------- composites

QelPropertyValue* QelPropertyValueConstructString(QelPropertyValue* value, const QelString* payload, QelBool writable) {
  if (QelStringConstructCopy(&value->value.string, payload) == nullptr) return nullptr;
  return Typed(value, QEL_PROPERTYVALUETYPE_String, writable);
}

QelPropertyValue* QelPropertyValueConstructStringCStr(QelPropertyValue* value, const char* payload, QelBool writable,
                                                      QelAllocator* allocator) {
  if (QelStringConstructCStr(&value->value.string, payload, allocator) == nullptr) return nullptr;
  return Typed(value, QEL_PROPERTYVALUETYPE_String, writable);
}

QelPropertyValue* QelPropertyValueConstructProperties(QelPropertyValue* value, const QelProperties* payload,
                                                      QelBool writable) {
  QelProperties* copy = qel::NewPropertiesCopy(payload);
  if (copy == nullptr) return nullptr;
  qel::AdoptProperties(value, copy, writable);
  return value;
}

QelPropertyValue* QelPropertyValueConstructVector(QelPropertyValue* value, const QelVector_QelPropertyValue* payload,
                                                  QelBool writable) {
  if (QelVector_QelPropertyValueConstructCopy(&value->value.vector, payload) == nullptr) return nullptr;
  return Typed(value, QEL_PROPERTYVALUETYPE_Vector, writable);
}

QelPropertyValue* QelPropertyValueConstructSharedPtr(QelPropertyValue* value, const void* payload, QelBool writable) {
  const auto record = ReadRecord<QelSharedPtr_void>(payload);
  QelSharedPtr_voidConstructCopy(&value->value.sharedPtr, &record);
  return Typed(value, QEL_PROPERTYVALUETYPE_SharedPtr, writable);
}

QelPropertyValue* QelPropertyValueConstructWeakPtr(QelPropertyValue* value, const void* payload, QelBool writable) {
  const auto record = ReadRecord<QelWeakPtr_void>(payload);
  QelWeakPtr_voidConstructCopy(&value->value.weakPtr, &record);
  return Typed(value, QEL_PROPERTYVALUETYPE_WeakPtr, writable);
}

// ------------------------------------------------------ copy and lifetime

QelPropertyValue* QelPropertyValueConstructCopy(QelPropertyValue* value, const QelPropertyValue* source) {
  if (!CopyPayload(&value->value, source)) return nullptr;
  return Typed(value, source->type, source->writable);
}

void QelPropertyValueDestruct(QelPropertyValue* value) {
  auto& payload = value->value;
  switch (value->type) {
    case QEL_PROPERTYVALUETYPE_String: QelStringDestruct(&payload.string); break;
    case QEL_PROPERTYVALUETYPE_Properties: qel::DeleteProperties(payload.properties); break;
    case QEL_PROPERTYVALUETYPE_Vector: QelVector_QelPropertyValueDestruct(&payload.vector); break;
    case QEL_PROPERTYVALUETYPE_WeakPtr: QelWeakPtr_voidDestruct(&payload.weakPtr); break;
    case QEL_PROPERTYVALUETYPE_SharedPtr: QelSharedPtr_voidDestruct(&payload.sharedPtr); break;
    default: break;
  }
}

QelPropertyValue* QelPropertyValueAssign(QelPropertyValue* value, const QelPropertyValue* source) {
  if (!value->writable || !AssignPayload(value, source)) return nullptr;
  return value;
}

QelBool QelPropertyValueEqual(const QelPropertyValue* value, const QelPropertyValue* other) {
  if (value->type != other->type) return false;
  const auto& a = value->value;
  const auto& b = other->value;
  switch (value->type) {
    case QEL_PROPERTYVALUETYPE_Bool: return a.boolean == b.boolean;
    case QEL_PROPERTYVALUETYPE_Int: return a.int32 == b.int32;
    case QEL_PROPERTYVALUETYPE_Int16: return a.int16 == b.int16;
    case QEL_PROPERTYVALUETYPE_Int64: return a.int64 == b.int64;
    case QEL_PROPERTYVALUETYPE_Uint: return a.uint32 == b.uint32;
    case QEL_PROPERTYVALUETYPE_Uint16: return a.uint16 == b.uint16;
    case QEL_PROPERTYVALUETYPE_SizeT: return a.size == b.size;
    case QEL_PROPERTYVALUETYPE_Float32: return a.float32 == b.float32;
    case QEL_PROPERTYVALUETYPE_Float64: return a.float64 == b.float64;
    case QEL_PROPERTYVALUETYPE_Time: return a.time == b.time;
    case QEL_PROPERTYVALUETYPE_Ptr: return a.pointer == b.pointer;
    case QEL_PROPERTYVALUETYPE_String: return QelStringEqual(&a.string, &b.string);
    case QEL_PROPERTYVALUETYPE_Properties: return false;
    case QEL_PROPERTYVALUETYPE_Vector: return VectorOps::Equal(&a.vector, &b.vector);
    case QEL_PROPERTYVALUETYPE_WeakPtr: return a.weakPtr.ref == b.weakPtr.ref;
    case QEL_PROPERTYVALUETYPE_SharedPtr: return a.sharedPtr.object == b.sharedPtr.object;
  }
  return false;
}

QelPropertyValueType QelPropertyValueGetType(const QelPropertyValue* value) { return value->type; }

QelBool QelPropertyValueIsWritable(const QelPropertyValue* value) { return value->writable; }

// ------------------------------------------------------ composite getters

QelString* QelPropertyValueGetString(QelPropertyValue* value) {
  return PointInto(value, QEL_PROPERTYVALUETYPE_String, value->value.string);
}

QelString* QelPropertyValueCopyString(const QelPropertyValue* value, QelString* output) {
  if (value->type != QEL_PROPERTYVALUETYPE_String) return nullptr;
  return QelStringAssign(output, &value->value.string);
}

QelProperties* QelPropertyValueGetProperties(QelPropertyValue* value) {
  return value->type == QEL_PROPERTYVALUETYPE_Properties ? value->value.properties : nullptr;
}

QelProperties* QelPropertyValueCopyProperties(const QelPropertyValue* value, QelProperties* output) {
  if (value->type != QEL_PROPERTYVALUETYPE_Properties) return nullptr;
  return QelPropertiesAssign(output, value->value.properties);
}

QelVector_QelPropertyValue* QelPropertyValueGetVector(QelPropertyValue* value) {
  return PointInto(value, QEL_PROPERTYVALUETYPE_Vector, value->value.vector);
}

QelVector_QelPropertyValue* QelPropertyValueCopyVector(const QelPropertyValue* value,
                                                       QelVector_QelPropertyValue* output) {
  if (value->type != QEL_PROPERTYVALUETYPE_Vector) return nullptr;
  return QelVector_QelPropertyValueAssign(output, &value->value.vector);
}

void* QelPropertyValueGetSharedPtr(QelPropertyValue* value) {
  return PointInto(value, QEL_PROPERTYVALUETYPE_SharedPtr, value->value.sharedPtr);
}

void* QelPropertyValueCopySharedPtr(const QelPropertyValue* value, void* output) {
  if (value->type != QEL_PROPERTYVALUETYPE_SharedPtr) return nullptr;
  auto record = ReadRecord<QelSharedPtr_void>(output);
  QelSharedPtr_voidAssign(&record, &value->value.sharedPtr);
  WriteRecord(output, record);
  return output;
}

void* QelPropertyValueGetWeakPtr(QelPropertyValue* value) {
  return PointInto(value, QEL_PROPERTYVALUETYPE_WeakPtr, value->value.weakPtr);
}

void* QelPropertyValueCopyWeakPtr(const QelPropertyValue* value, void* output) {
  if (value->type != QEL_PROPERTYVALUETYPE_WeakPtr) return nullptr;
  auto record = ReadRecord<QelWeakPtr_void>(output);
  QelWeakPtr_voidAssign(&record, &value->value.weakPtr);
  WriteRecord(output, record);
  return output;
}
