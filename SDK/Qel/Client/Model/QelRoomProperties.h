// The configuration of a conference room, independent of the service that
// holds it. Every member has a bit in a changed-field mask, so that a record
// can carry a partial update and be merged into a complete one.
#pragma once

#include "Model/QelRoomControlSettings.h"
#include "Model/QelRoomSchedule.h"
#include "Os/QelBitSet.h"
#include "Os/QelTime.h"

// The bits of the changed-field mask.
enum QelRoomPropertiesBit : QelUint {
  QEL_ROOMPROPERTIESBIT_Name = 0,
  QEL_ROOMPROPERTIESBIT_Description = 1,
  QEL_ROOMPROPERTIESBIT_Language = 2,
  QEL_ROOMPROPERTIESBIT_Members = 3,
  QEL_ROOMPROPERTIESBIT_MembersOnly = 4,
  QEL_ROOMPROPERTIESBIT_AllowVisitors = 5,
  QEL_ROOMPROPERTIESBIT_Persistent = 6,
  QEL_ROOMPROPERTIESBIT_Moderated = 7,
  QEL_ROOMPROPERTIESBIT_PublicRoom = 8,
  QEL_ROOMPROPERTIESBIT_WhoisRestricted = 9,
  QEL_ROOMPROPERTIESBIT_AllowPrivateMessages = 10,
  QEL_ROOMPROPERTIESBIT_AllowInvites = 11,
  QEL_ROOMPROPERTIESBIT_ChangeSubject = 12,
  QEL_ROOMPROPERTIESBIT_EnableLogging = 13,
  QEL_ROOMPROPERTIESBIT_PasswordProtected = 14,
  QEL_ROOMPROPERTIESBIT_Password = 15,
  QEL_ROOMPROPERTIESBIT_GetMemberListRole = 16,
  QEL_ROOMPROPERTIESBIT_PresenceBroadcastRole = 17,
  QEL_ROOMPROPERTIESBIT_Pubsub = 18,
  QEL_ROOMPROPERTIESBIT_MaxUsers = 19,
  QEL_ROOMPROPERTIESBIT_MaxHistoryFetch = 20,
  QEL_ROOMPROPERTIESBIT_Schedule = 21,
  QEL_ROOMPROPERTIESBIT_Controls = 22,
  QEL_ROOMPROPERTIESBIT_CreationTime = 23,
  QEL_ROOMPROPERTIESBIT_Type = 24,
};

struct QelRoomProperties {
  QelString name;
  QelString description;
  QelString language;
  QelUnordered_QelString__QelRoomClearance members;  // user id to clearance
  QelBool membersOnly;
  QelBool allowVisitors;
  QelBool persistent;
  QelBool moderated;
  QelBool publicRoom;
  QelBool whoisRestricted;
  QelBool allowPrivateMessages;
  QelBool allowInvites;
  QelBool changeSubject;
  QelBool enableLogging;
  QelBool passwordProtected;
  QelString password;
  QelInt getMemberListRole;      // 2, or 3 when only moderators may
  QelInt presenceBroadcastRole;  // 2, or 3 when only moderators' presence is broadcast
  QelString pubsub;
  QelUint maxUsers;
  QelUint maxHistoryFetch;
  QelRoomSchedule schedule;
  QelRoomControlSettings controls;
  QelTime creationTime;  // the first one set wins
  QelString version;     // no bit: never merged
  QelRoomType type;
  QelAllocator* allocator;
  QelBitSet changed;
};

// Strings and maps empty, booleans false, both roles 2, numbers and the
// creation time 0, type Default, controls at their defaults, nothing changed.
QelRoomProperties* QelRoomPropertiesConstruct(QelRoomProperties* properties, QelAllocator* allocator);
QelRoomProperties* QelRoomPropertiesConstructCopy(QelRoomProperties* properties, const QelRoomProperties* other);
// Every member but the allocator; the creation time only while the
// destination has none. Null at the first member that fails.
QelRoomProperties* QelRoomPropertiesAssign(QelRoomProperties* properties, const QelRoomProperties* other);
void QelRoomPropertiesDestruct(QelRoomProperties* properties);
// Copies every member whose bit is set in source's mask (never the creation
// time or the version) and marks it changed here. Goes on past a failing
// member; false when any failed.
QelBool QelRoomPropertiesApplyChanges(QelRoomProperties* properties, const QelRoomProperties* source);
QelBool QelRoomPropertiesIsChanged(const QelRoomProperties* properties, QelRoomPropertiesBit bit);

// Setters store the value and mark the member changed, even when a string
// could not be copied (they then report false).
QelBool QelRoomPropertiesSetName(QelRoomProperties* properties, const QelString* name);
QelBool QelRoomPropertiesSetNameCStr(QelRoomProperties* properties, const char* name);
QelBool QelRoomPropertiesSetDescription(QelRoomProperties* properties, const QelString* description);
QelBool QelRoomPropertiesSetLanguage(QelRoomProperties* properties, const QelString* language);
void QelRoomPropertiesSetMembersOnly(QelRoomProperties* properties, QelBool value);
void QelRoomPropertiesSetAllowVisitors(QelRoomProperties* properties, QelBool value);
void QelRoomPropertiesSetPersistent(QelRoomProperties* properties, QelBool value);
void QelRoomPropertiesSetModerated(QelRoomProperties* properties, QelBool value);
void QelRoomPropertiesSetPublic(QelRoomProperties* properties, QelBool value);
void QelRoomPropertiesSetWhoisRestricted(QelRoomProperties* properties, QelBool value);
void QelRoomPropertiesSetAllowPrivateMessages(QelRoomProperties* properties, QelBool value);
void QelRoomPropertiesSetAllowInvites(QelRoomProperties* properties, QelBool value);
void QelRoomPropertiesSetChangeSubject(QelRoomProperties* properties, QelBool value);
void QelRoomPropertiesSetEnableLogging(QelRoomProperties* properties, QelBool value);
void QelRoomPropertiesSetPasswordProtected(QelRoomProperties* properties, QelBool value);
QelBool QelRoomPropertiesSetPassword(QelRoomProperties* properties, const QelString* password);
void QelRoomPropertiesSetGetMemberListRole(QelRoomProperties* properties, QelInt role);
void QelRoomPropertiesSetPresenceBroadcastRole(QelRoomProperties* properties, QelInt role);
QelBool QelRoomPropertiesSetPubsub(QelRoomProperties* properties, const QelString* pubsub);
void QelRoomPropertiesSetMaxUsers(QelRoomProperties* properties, QelUint maxUsers);
void QelRoomPropertiesSetMaxHistoryFetch(QelRoomProperties* properties, QelUint maxHistoryFetch);
QelBool QelRoomPropertiesSetSchedule(QelRoomProperties* properties, const QelRoomSchedule* schedule);
void QelRoomPropertiesSetType(QelRoomProperties* properties, QelRoomType type);
// The modes, chat mode and allocator copied, the user map assigned (and its
// allocator taken only when that succeeded).
QelBool QelRoomPropertiesSetControls(QelRoomProperties* properties, const QelRoomControlSettings* controls);
// Ignored once a creation time is set.
void QelRoomPropertiesSetCreationTime(QelRoomProperties* properties, QelTime time);

// Non-member erases the user's entry (marking the members changed only when
// one went); any other clearance inserts or overwrites it. False when a new
// entry cannot be allocated (the members are marked changed all the same).
QelBool QelRoomPropertiesSetClearance(QelRoomProperties* properties, const QelString* userId,
                                      QelRoomClearance clearance);
QelBool QelRoomPropertiesSetClearanceCStr(QelRoomProperties* properties, const char* userId,
                                          QelRoomClearance clearance);
const QelUnordered_QelString__QelRoomClearance* QelRoomPropertiesSetClearanceForUsers(
    QelRoomProperties* properties, const QelVector_QelString* userIds, QelRoomClearance clearance);
QelBool QelRoomPropertiesSetClearances(QelRoomProperties* properties,
                                       const QelVector_QelPair_QelString__QelRoomClearance* clearances);
// Assigns source's members; marks them changed when source's are.
QelBool QelRoomPropertiesApplyMembers(QelRoomProperties* properties, const QelRoomProperties* source);
// Non-member for a user without an entry.
QelRoomClearance QelRoomPropertiesGetClearance(const QelRoomProperties* properties, const QelString* userId);
// Appends, in the member map's node order.
QelBool QelRoomPropertiesGetUsersByClearance(const QelRoomProperties* properties, QelRoomClearance clearance,
                                             QelVector_QelString* out);
// Members whose clearance c has bit (1 << c) set in mask.
QelBool QelRoomPropertiesGetMembersByClearanceMask(const QelRoomProperties* properties, QelUint mask,
                                                   QelVector_QelPair_QelString__QelRoomClearance* out);
QelBool QelRoomPropertiesHasOwner(const QelRoomProperties* properties);
