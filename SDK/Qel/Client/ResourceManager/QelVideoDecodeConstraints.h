// The decode subproblem the solver shares between its steps: the sinks to
// decode and the constraints on decoding as a whole, always held shared.
// Every change but a replacement ends with a call of the change callback.
#pragma once

#include "Client/ResourceManager/QelConstraint.h"
#include "Client/ResourceManager/QelVideoSink.h"
#include "Os/QelSharedPtrInline.h"

struct QelVideoDecodeConstraints;
QEL_SHAREDPTR_DECLARE(QelVideoDecodeConstraints)

// `element` is the record just added (a QelVideoSinkConstraints or a
// QelSharedPtr_QelConstraint), null after a removal.
typedef void (*QelVideoDecodeConstraintsChangeFunction)(QelVideoDecodeConstraints* record, const void* element,
                                                        void* context);

struct QelVideoDecodeConstraints {
  QelVector_QelSharedPtr_QelConstraint constraints;
  QelVector_QelVideoSinkConstraints sinks;
  QelWeakPtr_QelVideoDecodeConstraints self;  // weak: the record must not keep itself alive
  QelVideoDecodeConstraintsChangeFunction change;
  void* changeContext;
  QelAllocator* allocator;
};

// Empty lists, no callback; null without memory.
QelSharedPtr_QelVideoDecodeConstraints* QelVideoDecodeConstraintsCreateShared(
    QelSharedPtr_QelVideoDecodeConstraints* pointer, QelAllocator* allocator);
inline QelVideoDecodeConstraints* QelVideoDecodeConstraintsGet(const QelSharedPtr_QelVideoDecodeConstraints* pointer) {
  return pointer->object;
}
inline QelVector_QelVideoSinkConstraints* QelVideoDecodeConstraintsGetSinks(QelVideoDecodeConstraints* record) {
  return &record->sinks;
}
void QelVideoDecodeConstraintsSetChangeCallback(QelVideoDecodeConstraints* record,
                                                QelVideoDecodeConstraintsChangeFunction change, void* context);
QelBool QelVideoDecodeConstraintsAddSink(QelVideoDecodeConstraints* record, const QelVideoSinkConstraints* sink);
// Removes the first sink with the given record's owner (nothing when none);
// the callback runs either way.
void QelVideoDecodeConstraintsRemoveSinkByOwner(QelVideoDecodeConstraints* record, const QelVideoSinkConstraints* sink);
QelBool QelVideoDecodeConstraintsReplaceSinkByOwner(QelVideoDecodeConstraints* record,
                                                    const QelVideoSinkConstraints* sink);
QelBool QelVideoDecodeConstraintsAddConstraint(QelVideoDecodeConstraints* record,
                                               const QelSharedPtr_QelConstraint* constraint);
void QelVideoDecodeConstraintsRemoveConstraint(QelVideoDecodeConstraints* record,
                                               const QelSharedPtr_QelConstraint* constraint);
