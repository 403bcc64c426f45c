// The remote control a media source accepts (the pan, tilt and zoom of a
// camera, for example): a name and an ordered tree of controllable
// parameters keyed by their id.
#pragma once

#include "Os/QelOrdered.h"
#include "Os/QelString.h"

struct QelSourceRemoteControlParameter {
  QelString id;    // "pan", "tilt", "zoom"; the key of the tree
  QelString mode;  // how it is controlled ("nudge" for step-wise control)
  QelBool hasRange;
  QelFloat64 min;  // meaningful only with hasRange
  QelFloat64 max;  // meaningful only with hasRange
  QelAllocator* allocator;
};

QelSourceRemoteControlParameter* QelSourceRemoteControlParameterConstruct(QelSourceRemoteControlParameter* parameter,
                                                                          const QelString* id, const QelString* mode,
                                                                          QelAllocator* allocator);
// Null texts are empty.
QelSourceRemoteControlParameter* QelSourceRemoteControlParameterConstructCStr(
    QelSourceRemoteControlParameter* parameter, const char* id, const char* mode, QelAllocator* allocator);
QelSourceRemoteControlParameter* QelSourceRemoteControlParameterConstructRange(
    QelSourceRemoteControlParameter* parameter, const QelString* id, const QelString* mode, QelFloat64 min,
    QelFloat64 max, QelAllocator* allocator);
QelSourceRemoteControlParameter* QelSourceRemoteControlParameterConstructRangeCStr(
    QelSourceRemoteControlParameter* parameter, const char* id, const char* mode, QelFloat64 min, QelFloat64 max,
    QelAllocator* allocator);
QelSourceRemoteControlParameter* QelSourceRemoteControlParameterConstructCopy(
    QelSourceRemoteControlParameter* parameter, const QelSourceRemoteControlParameter* other);
QelSourceRemoteControlParameter* QelSourceRemoteControlParameterAssign(QelSourceRemoteControlParameter* parameter,
                                                                       const QelSourceRemoteControlParameter* other);
void QelSourceRemoteControlParameterDestruct(QelSourceRemoteControlParameter* parameter);
// Ids and modes equal, the same hasRange and, with a range, equal bounds (a
// NaN bound never compares equal).
QelBool QelSourceRemoteControlParameterEqual(const QelSourceRemoteControlParameter* a,
                                             const QelSourceRemoteControlParameter* b);

// A height-balanced tree of parameters ordered by id (QelStringCompare); each
// id at most once.
QEL_ORDERED_SET_DECLARE(QelSourceRemoteControlParameter)
typedef QelOrderedSet_QelSourceRemoteControlParameter QelSourceRemoteControlParameterTree;

struct QelSourceRemoteControl {
  QelString name;  // the block is present exactly when the name is not empty
  QelSourceRemoteControlParameterTree parameters;
  QelAllocator* allocator;  // of new parameters
};

QelSourceRemoteControl* QelSourceRemoteControlConstruct(QelSourceRemoteControl* control, const QelString* name,
                                                        QelAllocator* allocator);
QelSourceRemoteControl* QelSourceRemoteControlConstructDefault(QelSourceRemoteControl* control,
                                                               QelAllocator* allocator);
QelSourceRemoteControl* QelSourceRemoteControlConstructCStr(QelSourceRemoteControl* control, const char* name,
                                                            QelAllocator* allocator);
QelSourceRemoteControl* QelSourceRemoteControlConstructCopy(QelSourceRemoteControl* control,
                                                            const QelSourceRemoteControl* other);
// The old tree goes only once the copy of the other's succeeded.
QelSourceRemoteControl* QelSourceRemoteControlAssign(QelSourceRemoteControl* control,
                                                     const QelSourceRemoteControl* other);
void QelSourceRemoteControlDestruct(QelSourceRemoteControl* control);
QelBool QelSourceRemoteControlSwap(QelSourceRemoteControl* control, QelSourceRemoteControl* other);
// Names equal and the parameters equal pairwise in key order.
QelBool QelSourceRemoteControlEqual(const QelSourceRemoteControl* a, const QelSourceRemoteControl* b);
QelBool QelSourceRemoteControlIsPresent(const QelSourceRemoteControl* control);
// Inserts a parameter unless its id is present (the existing one stays).
// What cannot be allocated is simply missing.
void QelSourceRemoteControlAddParameter(QelSourceRemoteControl* control, const QelString* id, const QelString* mode);
void QelSourceRemoteControlAddParameterCStr(QelSourceRemoteControl* control, const char* id, const char* mode);
void QelSourceRemoteControlAddParameterRange(QelSourceRemoteControl* control, const QelString* id,
                                             const QelString* mode, QelFloat64 min, QelFloat64 max);
void QelSourceRemoteControlAddParameterRangeCStr(QelSourceRemoteControl* control, const char* id, const char* mode,
                                                 QelFloat64 min, QelFloat64 max);
