#include "QelBasicVectors.h"

#include "QelVectorDefine.h"

#define QEL_BASIC_ELEMENT_DEFINE(T)                                                            \
  T* T##ConstructCopy(T* destination, const T* source) {                                       \
    *destination = *source;                                                                    \
    return destination;                                                                        \
  }                                                                                            \
  T* T##Assign(T* destination, const T* source) {                                              \
    *destination = *source;                                                                    \
    return destination;                                                                        \
  }                                                                                            \
  void T##Destruct(T*) {}

#define QEL_BASIC_ELEMENT_DEFINE_LESS(T) \
  QelBool T##Less(const T* a, const T* b) { return qel::ElementTraits<T>::Less(a, b); }

#define QEL_BASIC_DEFINE_ORDERED(T) \
  QEL_BASIC_ELEMENT_DEFINE(T)       \
  QEL_BASIC_ELEMENT_DEFINE_LESS(T)  \
  QEL_VECTOR_DEFINE(T)              \
  QEL_VECTOR_DEFINE_LESS(T)

QEL_BASIC_DEFINE_ORDERED(QelInt8)
QEL_BASIC_DEFINE_ORDERED(QelUint8)
QEL_BASIC_DEFINE_ORDERED(QelInt16)
QEL_BASIC_DEFINE_ORDERED(QelUint16)
QEL_BASIC_DEFINE_ORDERED(QelInt)
QEL_BASIC_DEFINE_ORDERED(QelUint)
QEL_BASIC_DEFINE_ORDERED(QelInt64)
QEL_BASIC_DEFINE_ORDERED(QelUint64)
QEL_BASIC_DEFINE_ORDERED(QelFloat32)
QEL_BASIC_DEFINE_ORDERED(QelFloat64)

QEL_BASIC_ELEMENT_DEFINE(QelBool)
QEL_VECTOR_DEFINE(QelBool)

QEL_BASIC_ELEMENT_DEFINE(QelVoidPtr)
QEL_VECTOR_DEFINE(QelVoidPtr)
QEL_VECTOR_DEFINE_EQUAL(QelVoidPtr)

QelBool QelUintEqual(const QelUint* a, const QelUint* b) { return *a == *b; }
QEL_VECTOR_DEFINE_EQUAL(QelUint)
