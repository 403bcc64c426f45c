// Typed constraints: small shared records of one constraint class each (a
// size, a frame interval, a pixel or bit rate, a preference) that renderers
// and the solver create by class name and collect in constraint lists.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelSharedPtrInline.h"
#include "Os/QelString.h"
#include "Os/QelVector.h"
#include "Types/QelTypes.h"

// The nine registered classes, in registration order (ids 1 to 9 on a fresh
// registry).
#define QEL_MIN_WIDTH_CONSTRAINT "QelMinWidthConstraint"
#define QEL_MAX_WIDTH_CONSTRAINT "QelMaxWidthConstraint"
#define QEL_MIN_HEIGHT_CONSTRAINT "QelMinHeightConstraint"
#define QEL_MAX_HEIGHT_CONSTRAINT "QelMaxHeightConstraint"
#define QEL_MIN_FRAME_INTERVAL_CONSTRAINT "QelMinFrameIntervalConstraint"
#define QEL_MAX_FRAME_INTERVAL_CONSTRAINT "QelMaxFrameIntervalConstraint"
#define QEL_DECODE_PIXEL_RATE_CONSTRAINT "QelDecodePixelRateConstraint"
#define QEL_PREFERENCE_CONSTRAINT "QelPreferenceConstraint"
#define QEL_BITRATE_CONSTRAINT "QelBitrateConstraint"

struct QelConstraint;
QEL_SHAREDPTR_DECLARE(QelConstraint)

typedef QelInt (*QelConstraintChangeFunction)(QelSharedPtr_QelConstraint* constraint);

// The value's member depends on the class: sizes are uint32 pixels, frame
// intervals int64 ns, the decode pixel rate and the bit rate uint64, the
// preference a float weight. Every record has room for any of them, so a
// reader that takes the wrong member reads a wrong value, never past the
// record.
union QelConstraintValue {
  QelUint uint32;
  QelInt64 int64;
  QelUint64 uint64;
  QelFloat32 float32;
};

struct QelConstraint {
  QelConstraintChangeFunction change;  // null at creation
  QelUint classId;
  QelUint instanceNumber;
  void* owner;
  QelAllocator* allocator;
  QelConstraintValue value;  // 0 at creation
};

QEL_VECTOR_DECLARE(QelSharedPtr_QelConstraint)

// Value accessors, on the record or through its shared pointer.
inline QelUint QelConstraintGetUint32Value(const QelConstraint* constraint) { return constraint->value.uint32; }
inline QelInt64 QelConstraintGetInt64Value(const QelConstraint* constraint) { return constraint->value.int64; }
inline QelUint64 QelConstraintGetUint64Value(const QelConstraint* constraint) { return constraint->value.uint64; }
inline QelFloat32 QelConstraintGetFloat32Value(const QelConstraint* constraint) { return constraint->value.float32; }
inline QelUint QelConstraintPtrGetUint32Value(const QelSharedPtr_QelConstraint* constraint) {
  return constraint->object->value.uint32;
}
inline QelInt64 QelConstraintPtrGetInt64Value(const QelSharedPtr_QelConstraint* constraint) {
  return constraint->object->value.int64;
}
inline QelUint64 QelConstraintPtrGetUint64Value(const QelSharedPtr_QelConstraint* constraint) {
  return constraint->object->value.uint64;
}
inline QelFloat32 QelConstraintPtrGetFloat32Value(const QelSharedPtr_QelConstraint* constraint) {
  return constraint->object->value.float32;
}
inline void QelConstraintSetUint32Value(QelConstraint* constraint, QelUint value) { constraint->value.uint32 = value; }
inline void QelConstraintSetInt64Value(QelConstraint* constraint, QelInt64 value) { constraint->value.int64 = value; }
inline void QelConstraintSetUint64Value(QelConstraint* constraint, QelUint64 value) {
  constraint->value.uint64 = value;
}
inline void QelConstraintSetFloat32Value(QelConstraint* constraint, QelFloat32 value) {
  constraint->value.float32 = value;
}
inline void* QelConstraintGetOwner(const QelConstraint* constraint) { return constraint->owner; }
inline void* QelConstraintPtrGetOwner(const QelSharedPtr_QelConstraint* constraint) {
  return constraint->object->owner;
}
// The record's change operation called with the pointer; 0 when none is set.
inline QelInt QelConstraintNotify(QelSharedPtr_QelConstraint* constraint) {
  QelConstraintChangeFunction change = constraint->object->change;
  return change != nullptr ? change(constraint) : 0;
}
// Through the pointer, calling the change operation afterwards when `notify`.
inline void QelConstraintPtrSetInt64Value(QelSharedPtr_QelConstraint* constraint, QelInt64 value, QelBool notify) {
  constraint->object->value.int64 = value;
  if (notify) QelConstraintNotify(constraint);
}
inline void QelConstraintPtrSetUint64Value(QelSharedPtr_QelConstraint* constraint, QelUint64 value, QelBool notify) {
  constraint->object->value.uint64 = value;
  if (notify) QelConstraintNotify(constraint);
}
inline void QelConstraintPtrSetUint32Value(QelSharedPtr_QelConstraint* constraint, QelUint value, QelBool notify) {
  constraint->object->value.uint32 = value;
  if (notify) QelConstraintNotify(constraint);
}

// The operations every class registers: create a holder (a separately
// allocated shared pointer owning one reference to a new record, value 0),
// and destroy it (drop the holder's reference, free the holder).
QelSharedPtr_QelConstraint* QelConstraintCreate(QelUint classId, QelUint instanceNumber, void* owner,
                                                QelAllocator* allocator);
void QelConstraintDestroy(QelSharedPtr_QelConstraint* holder, QelAllocator* allocator);

// The registered name of the constraint's class; "" when it is not registered.
const char* QelConstraintGetClassName(const QelSharedPtr_QelConstraint* constraint);

// Appends to `out` a copy of every element whose class name is `className`,
// in list order; an element of an unregistered class has the empty name.
void QelConstraintListFindByClass(const QelVector_QelSharedPtr_QelConstraint* list, const char* className,
                                  QelVector_QelSharedPtr_QelConstraint* out);
// The largest preference constraint of the list, never below 0.5.
QelFloat32 QelConstraintListGetPreferenceOf(const QelVector_QelSharedPtr_QelConstraint* list);
