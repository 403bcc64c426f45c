// The string-keyed hash maps and the vectors the room records keep their
// members and per-user control entries in. The maps are the hash-map family
// (Os/QelUnordered.h); InsertEqual is this data model's name for the
// family's InsertMulti (always inserts, in front of an equal key).
#pragma once

#include "Model/QelRoomEnums.h"
#include "Model/QelRoomUserControl.h"
#include "Os/QelPair.h"
#include "Os/QelUnordered.h"

#define QEL_MODEL_UNORDERED_INSERT_EQUAL_(K, V)                                                                    \
  inline QelListNode_QelPair_##K##__##V* QelUnordered_##K##__##V##InsertEqual(QelUnordered_##K##__##V* map,        \
                                                                              const QelPair_##K##__##V* element) { \
    return QelUnordered_##K##__##V##InsertMulti(map, element);                                                     \
  }

// Room members: user id to clearance (never non-member).
QEL_PAIR_DECLARE(QelString, QelRoomClearance)
QEL_LIST_DECLARE(QelPair_QelString__QelRoomClearance)
QEL_UNORDERED_DECLARE(QelString, QelRoomClearance)
QEL_MODEL_UNORDERED_INSERT_EQUAL_(QelString, QelRoomClearance)
QEL_VECTOR_DECLARE(QelPair_QelString__QelRoomClearance)
// A user's clearance as clearance requests carry it (user id, clearance).
typedef QelPair_QelString__QelRoomClearance QelRoomUserClearance;
typedef QelVector_QelPair_QelString__QelRoomClearance QelVector_QelRoomUserClearance;

// Per-user control entries by user id.
QEL_PAIR_DECLARE(QelString, QelRoomUserControl)
QEL_LIST_DECLARE(QelPair_QelString__QelRoomUserControl)
QEL_UNORDERED_DECLARE(QelString, QelRoomUserControl)
QEL_MODEL_UNORDERED_INSERT_EQUAL_(QelString, QelRoomUserControl)
QEL_VECTOR_DECLARE(QelRoomUserControl)

// Pair operations: copies copy key and value, destruction destroys value then key.
QelPair_QelString__QelRoomClearance* QelPair_QelString__QelRoomClearanceConstructCopy(
    QelPair_QelString__QelRoomClearance* pair, const QelPair_QelString__QelRoomClearance* other);
QelPair_QelString__QelRoomClearance* QelPair_QelString__QelRoomClearanceAssign(
    QelPair_QelString__QelRoomClearance* pair, const QelPair_QelString__QelRoomClearance* other);
void QelPair_QelString__QelRoomClearanceDestruct(QelPair_QelString__QelRoomClearance* pair);
QelPair_QelString__QelRoomUserControl* QelPair_QelString__QelRoomUserControlConstructCopy(
    QelPair_QelString__QelRoomUserControl* pair, const QelPair_QelString__QelRoomUserControl* other);
QelPair_QelString__QelRoomUserControl* QelPair_QelString__QelRoomUserControlAssign(
    QelPair_QelString__QelRoomUserControl* pair, const QelPair_QelString__QelRoomUserControl* other);
void QelPair_QelString__QelRoomUserControlDestruct(QelPair_QelString__QelRoomUserControl* pair);
