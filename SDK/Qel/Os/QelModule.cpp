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

// The count moves atomically, so that the last stop happens once even when
// two threads drop their uses at the same time (a detached teardown and the
// main thread, say). A further use of a started table only counts, and never
// from zero: a start that meets a concurrent last stop starts the table
// again rather than counting on modules being stopped. Starting a stopped
// table from two threads at once is still the callers' to avoid.
QelBool QelModuleInitialize(const QelModuleTableEntry* table, QelSizeT count, QelInt* useCount) {
  QelInt uses = __atomic_load_n(useCount, __ATOMIC_ACQUIRE);
  while (uses > 0) {
    if (__atomic_compare_exchange_n(useCount, &uses, uses + 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) return true;
  }
  if (!QelModuleCallInitializers_(table, count)) return false;
  __atomic_add_fetch(useCount, 1, __ATOMIC_RELEASE);
  return true;
}

void QelModuleUninitialize(const QelModuleTableEntry* table, QelSizeT count, QelInt* useCount) {
  if (__atomic_sub_fetch(useCount, 1, __ATOMIC_ACQ_REL) == 0) QelModuleCallUninitializers_(table, count);
}
