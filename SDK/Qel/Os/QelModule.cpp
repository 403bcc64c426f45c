#include "Os/QelModule.h"

namespace {

void UninitializeDownFrom(const QelModuleTableEntry* table, QelSizeT end) {
  for (QelSizeT i = end; i-- > 0;) {
    if (table[i].uninitialize != nullptr) table[i].uninitialize();
  }
}

}  // namespace

QelBool QelModuleCallInitializers_(const QelModuleTableEntry* table, QelSizeT count) {
  for (QelSizeT i = 0; i < count; ++i) {
    if (table[i].initialize != nullptr && !table[i].initialize()) {
      UninitializeDownFrom(table, i);
      return false;
    }
  }
  return true;
}

void QelModuleCallUninitializers_(const QelModuleTableEntry* table, QelSizeT count) {
  UninitializeDownFrom(table, count);
}

QelBool QelModuleInitialize(const QelModuleTableEntry* table, QelSizeT count, QelInt* useCount) {
  if (*useCount > 0) {
    ++*useCount;
    return true;
  }
  if (!QelModuleCallInitializers_(table, count)) return false;
  ++*useCount;
  return true;
}

void QelModuleUninitialize(const QelModuleTableEntry* table, QelSizeT count, QelInt* useCount) {
  if (--*useCount == 0) QelModuleCallUninitializers_(table, count);
}
