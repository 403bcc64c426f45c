// The typed forms of set, add and get: a temporary value of the kind is built
// and stored, or the stored value's payload is read.
#include "Os/Private/QelPropertiesPrivate.h"
#include "Os/QelProperties.h"

namespace {

using Value = QelPropertyValue;

QelBool Store(QelProperties* properties, const char* name, const Value* value, bool replace) {
  return replace ? QelPropertiesSetValue(properties, name, value) : QelPropertiesAddValue(properties, name, value);
}

QelBool Store(QelProperties* properties, const QelString* name, const Value* value, bool replace) {
  return replace ? QelPropertiesSetValueStr(properties, name, value)
                 : QelPropertiesAddValueStr(properties, name, value);
}

// Builds the temporary value with `construct` (false when it cannot) and
// stores it under the name; the temporary goes silently.
template <class Name, class Construct>
QelBool StoreBuilt(QelProperties* properties, Name name, bool replace, Construct construct) {
  Value value;
  if (construct(&value) == nullptr) return false;
  const QelBool stored = Store(properties, name, &value, replace);
  qel::DiscardPropertyValue(&value);
  return stored;
}

// The payload accessor applied to the stored value; the bag's storage is not
// const, only the view the getters give of it.
template <auto Access>
auto PayloadOf(const Value* value) -> decltype(Access(nullptr)) {
  return value != nullptr ? Access(const_cast<Value*>(value)) : nullptr;
}

}  // namespace

#define QEL_PROPERTIES_DEFINE_SETTERS_(Kind, Payload, construct)                                                   \
  QelBool QelPropertiesSet##Kind(QelProperties* properties, const char* name, Payload payload, QelBool writable) { \
    return StoreBuilt(properties, name, true, [&](Value* value) { return construct; });                            \
  }                                                                                                                \
  QelBool QelPropertiesSet##Kind##Str(QelProperties* properties, const QelString* name, Payload payload,           \
                                      QelBool writable) {                                                          \
    return StoreBuilt(properties, name, true, [&](Value* value) { return construct; });                            \
  }                                                                                                                \
  QelBool QelPropertiesAdd##Kind(QelProperties* properties, const char* name, Payload payload, QelBool writable) { \
    return StoreBuilt(properties, name, false, [&](Value* value) { return construct; });                           \
  }                                                                                                                \
  QelBool QelPropertiesAdd##Kind##Str(QelProperties* properties, const QelString* name, Payload payload,           \
                                      QelBool writable) {                                                          \
    return StoreBuilt(properties, name, false, [&](Value* value) { return construct; });                           \
  }

#define QEL_PROPERTIES_DEFINE_GETTERS_(Kind, Stored, access)                             \
  Stored QelPropertiesGet##Kind(QelProperties* properties, const char* name) {           \
    return PayloadOf<access>(QelPropertiesGetValue(properties, name));                   \
  }                                                                                      \
  Stored QelPropertiesGet##Kind##Str(QelProperties* properties, const QelString* name) { \
    return PayloadOf<access>(QelPropertiesGetValueStr(properties, name));                \
  }

#define QEL_PROPERTIES_DEFINE_KIND_(Kind, Payload, Stored, access)                                         \
  QEL_PROPERTIES_DEFINE_SETTERS_(Kind, Payload, QelPropertyValueConstruct##Kind(value, payload, writable)) \
  QEL_PROPERTIES_DEFINE_GETTERS_(Kind, Stored, access)

QEL_PROPERTIES_DEFINE_KIND_(Bool, QelBool, const QelBool*, QelPropertyValueGetBoolPtr)
QEL_PROPERTIES_DEFINE_KIND_(Int, QelInt, const QelInt*, QelPropertyValueGetIntPtr)
QEL_PROPERTIES_DEFINE_KIND_(Int16, QelInt16, const QelInt16*, QelPropertyValueGetInt16Ptr)
QEL_PROPERTIES_DEFINE_KIND_(Int64, QelInt64, const QelInt64*, QelPropertyValueGetInt64Ptr)
QEL_PROPERTIES_DEFINE_KIND_(Uint, QelUint, const QelUint*, QelPropertyValueGetUintPtr)
QEL_PROPERTIES_DEFINE_KIND_(Uint16, QelUint16, const QelUint16*, QelPropertyValueGetUint16Ptr)
QEL_PROPERTIES_DEFINE_KIND_(SizeT, QelSizeT, const QelSizeT*, QelPropertyValueGetSizeTPtr)
QEL_PROPERTIES_DEFINE_KIND_(Float32, QelFloat32, const QelFloat32*, QelPropertyValueGetFloat32Ptr)
QEL_PROPERTIES_DEFINE_KIND_(Float64, QelFloat64, const QelFloat64*, QelPropertyValueGetFloat64Ptr)
QEL_PROPERTIES_DEFINE_KIND_(Time, QelTime, const QelTime*, QelPropertyValueGetTimePtr)
QEL_PROPERTIES_DEFINE_KIND_(Ptr, QelVoidPtr, const QelVoidPtr*, QelPropertyValueGetPtrPtr)
QEL_PROPERTIES_DEFINE_KIND_(String, const QelString*, const QelString*, QelPropertyValueGetString)
QEL_PROPERTIES_DEFINE_SETTERS_(StringCStr, const char*,
                               QelPropertyValueConstructStringCStr(value, payload, writable,
                                                                   QelPropertiesGetAllocator(properties)))
QEL_PROPERTIES_DEFINE_KIND_(Properties, const QelProperties*, QelProperties*, QelPropertyValueGetProperties)
QEL_PROPERTIES_DEFINE_KIND_(Vector, const QelVector_QelPropertyValue*, const QelVector_QelPropertyValue*,
                            QelPropertyValueGetVector)
QEL_PROPERTIES_DEFINE_KIND_(SharedPtr, const void*, const void*, QelPropertyValueGetSharedPtr)
QEL_PROPERTIES_DEFINE_KIND_(WeakPtr, const void*, const void*, QelPropertyValueGetWeakPtr)
