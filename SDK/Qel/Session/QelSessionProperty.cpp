#include "Session/QelSessionProperty.h"

#include "Os/QelStringTraits.h"
#include "Os/QelVectorDefine.h"
#include "Session/Private/QelSessionText.h"

#include <cstring>

template <>
struct qel::ElementTraits<QelSessionProperty> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelSessionProperty* destination, const QelSessionProperty* source) {
    return QelSessionPropertyConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelSessionProperty* destination, const QelSessionProperty* source) {
    return QelSessionPropertyAssign(destination, source) != nullptr;
  }
  static void Destruct(QelSessionProperty* pair) { QelSessionPropertyDestruct(pair); }
  static bool Equal(const QelSessionProperty* a, const QelSessionProperty* b) { return QelSessionPropertyEqual(a, b); }
  static bool Less(const QelSessionProperty* a, const QelSessionProperty* b) { return QelSessionPropertyLess(a, b); }
};

QEL_VECTOR_DEFINE(QelSessionProperty)

QelSessionProperty* QelSessionPropertyConstructCStr(QelSessionProperty* pair, const char* name, const char* value,
                                                    QelAllocator* allocator) {
  QelString* strings[] = {&pair->name, &pair->value};
  if (!qel::session::ConstructStrings(strings, {name, value}, allocator)) return nullptr;
  pair->allocator = allocator;
  return pair;
}

QelSessionProperty* QelSessionPropertyConstructDefault(QelSessionProperty* pair, QelAllocator* allocator) {
  return QelSessionPropertyConstructCStr(pair, "", "", allocator);
}

QelSessionProperty* QelSessionPropertyConstruct(QelSessionProperty* pair, const QelString* name, const QelString* value,
                                                QelAllocator* allocator) {
  if (QelStringConstructCStrLen(&pair->name, QelStringCStr(name), QelStringLength(name), allocator) == nullptr)
    return nullptr;
  if (QelStringConstructCStrLen(&pair->value, QelStringCStr(value), QelStringLength(value), allocator) == nullptr) {
    QelStringDestruct(&pair->name);
    return nullptr;
  }
  pair->allocator = allocator;
  return pair;
}

QelSessionProperty* QelSessionPropertyConstructCopy(QelSessionProperty* pair, const QelSessionProperty* other) {
  return QelSessionPropertyConstruct(pair, &other->name, &other->value, other->allocator);
}

QelSessionProperty* QelSessionPropertyAssign(QelSessionProperty* pair, const QelSessionProperty* other) {
  if (QelStringAssign(&pair->name, &other->name) == nullptr || QelStringAssign(&pair->value, &other->value) == nullptr)
    return nullptr;
  return pair;
}

void QelSessionPropertyDestruct(QelSessionProperty* pair) {
  QelStringDestruct(&pair->value);
  QelStringDestruct(&pair->name);
}

QelBool QelSessionPropertyLess(const QelSessionProperty* a, const QelSessionProperty* b) {
  const int byName = QelStringCompare(&a->name, &b->name);
  if (byName != 0) return byName < 0;
  return QelStringCompare(&a->value, &b->value) < 0;
}

QelBool QelSessionPropertyEqual(const QelSessionProperty* a, const QelSessionProperty* b) {
  return QelStringEqual(&a->name, &b->name) && QelStringEqual(&a->value, &b->value);
}

const char* QelSessionPropertyGetName(const QelSessionProperty* pair) {
  return pair != nullptr ? QelStringCStr(&pair->name) : nullptr;
}

const char* QelSessionPropertyGetValue(const QelSessionProperty* pair) {
  return pair != nullptr ? QelStringCStr(&pair->value) : nullptr;
}

const char* QelSessionPropertySetName(QelSessionProperty* pair, const QelString* name) {
  return QelStringAssign(&pair->name, name) != nullptr ? QelStringCStr(&pair->name) : nullptr;
}

const char* QelSessionPropertySetNameCStr(QelSessionProperty* pair, const char* name) {
  return QelStringAssignCStr(&pair->name, qel::session::TextOrEmpty(name)) != nullptr ? QelStringCStr(&pair->name)
                                                                                      : nullptr;
}

const char* QelSessionPropertySetValue(QelSessionProperty* pair, const QelString* value) {
  return QelStringAssign(&pair->value, value) != nullptr ? QelStringCStr(&pair->value) : nullptr;
}

const char* QelSessionPropertySetValueCStr(QelSessionProperty* pair, const char* value) {
  return QelStringAssignCStr(&pair->value, qel::session::TextOrEmpty(value)) != nullptr ? QelStringCStr(&pair->value)
                                                                                        : nullptr;
}

namespace {

const QelSessionProperty* FirstNamed(const QelVector_QelSessionProperty* vector, const char* name, QelSizeT length) {
  for (const QelSessionProperty* pair = vector->begin; pair != vector->end; ++pair) {
    if (QelStringEqualCStrLen(&pair->name, name, length)) return pair;
  }
  return nullptr;
}

const QelSessionProperty* FirstNamedCStr(const QelVector_QelSessionProperty* vector, const char* name) {
  const char* text = qel::session::TextOrEmpty(name);
  return FirstNamed(vector, text, std::strlen(text));
}

}  // namespace

const QelString* QelVector_QelSessionPropertyFind(const QelVector_QelSessionProperty* vector, const QelString* name) {
  const QelSessionProperty* pair = FirstNamed(vector, QelStringCStr(name), QelStringLength(name));
  return pair != nullptr ? &pair->value : nullptr;
}

const char* QelVector_QelSessionPropertyFindCStr(const QelVector_QelSessionProperty* vector, const char* name) {
  const QelSessionProperty* pair = FirstNamedCStr(vector, name);
  return pair != nullptr ? QelStringCStr(&pair->value) : nullptr;
}

QelBool QelVector_QelSessionPropertyHas(const QelVector_QelSessionProperty* vector, const QelString* name,
                                        const QelString* value) {
  const QelString* found = QelVector_QelSessionPropertyFind(vector, name);
  return found != nullptr && QelStringEqual(found, value);
}

QelBool QelVector_QelSessionPropertyHasCStr(const QelVector_QelSessionProperty* vector, const char* name,
                                            const char* value) {
  const QelSessionProperty* pair = FirstNamedCStr(vector, name);
  return pair != nullptr && QelStringEqualCStr(&pair->value, qel::session::TextOrEmpty(value));
}
