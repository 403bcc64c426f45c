// Module start-up tables. Every module with process-wide state starts through
// a static table of (initialise, uninitialise) pairs, dependencies first, and
// a use count: the first Initialize runs the table, later ones only count,
// the last Uninitialize runs it backwards. A failure part-way undoes exactly
// the entries that succeeded, in reverse, so shared dependencies stay
// balanced whatever order modules start in.
//
// Start-up and shut-down run on one thread at a time; the counts take no lock.
#pragma once

#include "Types/QelTypes.h"

typedef QelBool (*QelModuleInitializeFunction)(void);
typedef void (*QelModuleUninitializeFunction)(void);

// Either function may be null: a null initialise counts as success.
struct QelModuleTableEntry {
  QelModuleInitializeFunction initialize;
  QelModuleUninitializeFunction uninitialize;
};

// Runs the table when *useCount is not above 0; on success counts one more
// start. A failed start leaves the count unchanged.
QelBool QelModuleInitialize(const QelModuleTableEntry* table, QelSizeT count, QelInt* useCount);
// Counts one start less; the call that reaches exactly 0 runs the table backwards.
void QelModuleUninitialize(const QelModuleTableEntry* table, QelSizeT count, QelInt* useCount);

// The workers: every initialise in order, undoing the earlier entries when one
// fails (the failing entry's own uninitialise is not called); every
// uninitialise from the last entry to the first.
QelBool QelModuleCallInitializers_(const QelModuleTableEntry* table, QelSizeT count);
void QelModuleCallUninitializers_(const QelModuleTableEntry* table, QelSizeT count);
