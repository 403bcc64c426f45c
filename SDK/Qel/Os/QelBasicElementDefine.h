// Defines the element operations that QEL_BASIC_ELEMENT_DECLARE
// (QelBasicVectors.h) declares for a type copied as a plain value: copies and
// assignments copy it whole, destruction does nothing.
#pragma once

#define QEL_BASIC_ELEMENT_DEFINE(T)                      \
  T* T##ConstructCopy(T* destination, const T* source) { \
    *destination = *source;                              \
    return destination;                                  \
  }                                                      \
  T* T##Assign(T* destination, const T* source) {        \
    *destination = *source;                              \
    return destination;                                  \
  }                                                      \
  void T##Destruct(T*) {}
