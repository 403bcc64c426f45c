#include "Model/QelRoomProperties.h"

#include "Model/Private/QelRollback.h"

#include <cstring>

namespace {

using Properties = QelRoomProperties;
using MemberNode = QelListNode_QelPair_QelString__QelRoomClearance;

void Mark(Properties* properties, QelRoomPropertiesBit bit) { QelBitSetSet(&properties->changed, bit); }

constexpr QelString Properties::*kStrings[] = {&Properties::name,     &Properties::description, &Properties::language,
                                               &Properties::password, &Properties::pubsub,      &Properties::version};
constexpr QelBool Properties::*kFlags[] = {
    &Properties::membersOnly,          &Properties::allowVisitors,
    &Properties::persistent,           &Properties::moderated,
    &Properties::publicRoom,           &Properties::whoisRestricted,
    &Properties::allowPrivateMessages, &Properties::allowInvites,
    &Properties::changeSubject,        &Properties::enableLogging,
    &Properties::passwordProtected,
};

// Copies one member from source; false when it could not be copied.
using MemberCopy = bool (*)(Properties* properties, const Properties* source);

template <QelString Properties::*kMember>
bool CopyString(Properties* properties, const Properties* source) {
  return QelStringAssign(&(properties->*kMember), &(source->*kMember)) != nullptr;
}

template <auto kMember>
bool CopyValue(Properties* properties, const Properties* source) {
  properties->*kMember = source->*kMember;
  return true;
}

bool CopyMembers(Properties* properties, const Properties* source) {
  return QelUnordered_QelString__QelRoomClearanceAssign(&properties->members, &source->members) != nullptr;
}

bool CopySchedule(Properties* properties, const Properties* source) {
  return QelRoomScheduleAssign(&properties->schedule, &source->schedule) != nullptr;
}

bool CopyControls(Properties* properties, const Properties* source) {
  return QelRoomPropertiesSetControls(properties, &source->controls);
}

// Indexed by bit; the creation time (bit 23) is never applied.
constexpr MemberCopy kApply[] = {
    CopyString<&Properties::name>,
    CopyString<&Properties::description>,
    CopyString<&Properties::language>,
    CopyMembers,
    CopyValue<&Properties::membersOnly>,
    CopyValue<&Properties::allowVisitors>,
    CopyValue<&Properties::persistent>,
    CopyValue<&Properties::moderated>,
    CopyValue<&Properties::publicRoom>,
    CopyValue<&Properties::whoisRestricted>,
    CopyValue<&Properties::allowPrivateMessages>,
    CopyValue<&Properties::allowInvites>,
    CopyValue<&Properties::changeSubject>,
    CopyValue<&Properties::enableLogging>,
    CopyValue<&Properties::passwordProtected>,
    CopyString<&Properties::password>,
    CopyValue<&Properties::getMemberListRole>,
    CopyValue<&Properties::presenceBroadcastRole>,
    CopyString<&Properties::pubsub>,
    CopyValue<&Properties::maxUsers>,
    CopyValue<&Properties::maxHistoryFetch>,
    CopySchedule,
    CopyControls,
    nullptr,
    CopyValue<&Properties::type>,
};

bool SetString(Properties* properties, QelString* member, const QelString* value, QelRoomPropertiesBit bit) {
  const bool assigned = QelStringAssign(member, value) != nullptr;
  Mark(properties, bit);
  return assigned;
}

void SetFlag(Properties* properties, QelBool* member, QelBool value, QelRoomPropertiesBit bit) {
  *member = value;
  Mark(properties, bit);
}

template <class Matches, class Append>
bool EachMember(const Properties* properties, Matches matches, Append append) {
  bool appended = true;
  const MemberNode* end = QelUnordered_QelString__QelRoomClearanceEndConst(&properties->members);
  for (const MemberNode* node = QelUnordered_QelString__QelRoomClearanceBeginConst(&properties->members); node != end;
       node = QelUnordered_QelString__QelRoomClearanceNext(node)) {
    if (matches(node->element.second)) appended = append(&node->element) && appended;
  }
  return appended;
}

}  // namespace

QelRoomProperties* QelRoomPropertiesConstruct(QelRoomProperties* properties, QelAllocator* allocator) {
  qel::model::Rollback<Properties> undo(properties);
  for (auto member : kStrings) QelStringConstructDefault(&(properties->*member), allocator);
  undo.Built([](Properties* p) {
    for (auto member : kStrings) QelStringDestruct(&(p->*member));
  });
  if (QelUnordered_QelString__QelRoomClearanceConstruct(&properties->members, QelStringHash, 0, allocator, allocator) ==
      nullptr) {
    return nullptr;
  }
  undo.Built([](Properties* p) { QelUnordered_QelString__QelRoomClearanceDestruct(&p->members); });
  for (auto flag : kFlags) properties->*flag = false;
  properties->getMemberListRole = 2;
  properties->presenceBroadcastRole = 2;
  properties->maxUsers = 0;
  properties->maxHistoryFetch = 0;
  QelRoomScheduleConstruct(&properties->schedule, allocator);
  undo.Built([](Properties* p) { QelRoomScheduleDestruct(&p->schedule); });
  if (QelRoomControlSettingsConstruct(&properties->controls, allocator) == nullptr) return nullptr;
  properties->creationTime = 0;
  properties->type = QEL_ROOMTYPE_Default;
  properties->allocator = allocator;
  QelBitSetConstructDefault(&properties->changed, allocator);
  return undo.Commit();
}

QelRoomProperties* QelRoomPropertiesConstructCopy(QelRoomProperties* properties, const QelRoomProperties* other) {
  qel::model::Rollback<Properties> undo(properties);
  for (QelSizeT i = 0; i < sizeof kStrings / sizeof kStrings[0]; ++i) {
    if (QelStringConstructCopy(&(properties->*kStrings[i]), &(other->*kStrings[i])) == nullptr) {
      while (i != 0) QelStringDestruct(&(properties->*kStrings[--i]));
      return nullptr;
    }
  }
  undo.Built([](Properties* p) {
    for (auto member : kStrings) QelStringDestruct(&(p->*member));
  });
  if (QelUnordered_QelString__QelRoomClearanceConstructCopy(&properties->members, &other->members) == nullptr) {
    return nullptr;
  }
  undo.Built([](Properties* p) { QelUnordered_QelString__QelRoomClearanceDestruct(&p->members); });
  if (QelRoomScheduleConstructCopy(&properties->schedule, &other->schedule) == nullptr) return nullptr;
  undo.Built([](Properties* p) { QelRoomScheduleDestruct(&p->schedule); });
  if (QelRoomControlSettingsConstructCopy(&properties->controls, &other->controls) == nullptr) return nullptr;
  undo.Built([](Properties* p) { QelRoomControlSettingsDestruct(&p->controls); });
  if (QelBitSetConstructCopy(&properties->changed, &other->changed) == nullptr) return nullptr;
  for (auto flag : kFlags) properties->*flag = other->*flag;
  properties->getMemberListRole = other->getMemberListRole;
  properties->presenceBroadcastRole = other->presenceBroadcastRole;
  properties->maxUsers = other->maxUsers;
  properties->maxHistoryFetch = other->maxHistoryFetch;
  properties->creationTime = other->creationTime;
  properties->type = other->type;
  properties->allocator = other->allocator;
  return undo.Commit();
}

QelRoomProperties* QelRoomPropertiesAssign(QelRoomProperties* properties, const QelRoomProperties* other) {
  if (properties == other) return properties;
  if (!CopyString<&Properties::name>(properties, other) || !CopyString<&Properties::description>(properties, other) ||
      !CopyString<&Properties::language>(properties, other) || !CopyMembers(properties, other) ||
      !CopyString<&Properties::password>(properties, other) || !CopyString<&Properties::pubsub>(properties, other) ||
      !CopySchedule(properties, other) ||
      QelRoomControlSettingsAssign(&properties->controls, &other->controls) == nullptr) {
    return nullptr;
  }
  if (!QelRoomPropertiesIsChanged(properties, QEL_ROOMPROPERTIESBIT_CreationTime)) {
    properties->creationTime = other->creationTime;
  }
  if (!CopyString<&Properties::version>(properties, other) ||
      QelBitSetAssign(&properties->changed, &other->changed) == nullptr) {
    return nullptr;
  }
  properties->getMemberListRole = other->getMemberListRole;
  properties->presenceBroadcastRole = other->presenceBroadcastRole;
  for (auto flag : kFlags) properties->*flag = other->*flag;
  properties->maxUsers = other->maxUsers;
  properties->maxHistoryFetch = other->maxHistoryFetch;
  properties->type = other->type;
  return properties;
}

void QelRoomPropertiesDestruct(QelRoomProperties* properties) {
  QelBitSetDestruct(&properties->changed);
  QelRoomControlSettingsDestruct(&properties->controls);
  QelRoomScheduleDestruct(&properties->schedule);
  QelUnordered_QelString__QelRoomClearanceDestruct(&properties->members);
  for (auto member : kStrings) QelStringDestruct(&(properties->*member));
}

QelBool QelRoomPropertiesApplyChanges(QelRoomProperties* properties, const QelRoomProperties* source) {
  bool applied = true;
  for (QelUint bit = 0; bit < sizeof kApply / sizeof kApply[0]; ++bit) {
    if (kApply[bit] == nullptr || !QelBitSetIsSet(&source->changed, bit)) continue;
    applied = kApply[bit](properties, source) && applied;
    Mark(properties, static_cast<QelRoomPropertiesBit>(bit));
  }
  return applied;
}

QelBool QelRoomPropertiesIsChanged(const QelRoomProperties* properties, QelRoomPropertiesBit bit) {
  return QelBitSetIsSet(&properties->changed, bit);
}

QelBool QelRoomPropertiesSetName(QelRoomProperties* properties, const QelString* name) {
  return SetString(properties, &properties->name, name, QEL_ROOMPROPERTIESBIT_Name);
}

QelBool QelRoomPropertiesSetNameCStr(QelRoomProperties* properties, const char* name) {
  const bool assigned = QelStringAssignCStr(&properties->name, name != nullptr ? name : "") != nullptr;
  Mark(properties, QEL_ROOMPROPERTIESBIT_Name);
  return assigned;
}

QelBool QelRoomPropertiesSetDescription(QelRoomProperties* properties, const QelString* description) {
  return SetString(properties, &properties->description, description, QEL_ROOMPROPERTIESBIT_Description);
}

QelBool QelRoomPropertiesSetLanguage(QelRoomProperties* properties, const QelString* language) {
  return SetString(properties, &properties->language, language, QEL_ROOMPROPERTIESBIT_Language);
}

void QelRoomPropertiesSetMembersOnly(QelRoomProperties* properties, QelBool value) {
  SetFlag(properties, &properties->membersOnly, value, QEL_ROOMPROPERTIESBIT_MembersOnly);
}

void QelRoomPropertiesSetAllowVisitors(QelRoomProperties* properties, QelBool value) {
  SetFlag(properties, &properties->allowVisitors, value, QEL_ROOMPROPERTIESBIT_AllowVisitors);
}

void QelRoomPropertiesSetPersistent(QelRoomProperties* properties, QelBool value) {
  SetFlag(properties, &properties->persistent, value, QEL_ROOMPROPERTIESBIT_Persistent);
}

void QelRoomPropertiesSetModerated(QelRoomProperties* properties, QelBool value) {
  SetFlag(properties, &properties->moderated, value, QEL_ROOMPROPERTIESBIT_Moderated);
}

void QelRoomPropertiesSetPublic(QelRoomProperties* properties, QelBool value) {
  SetFlag(properties, &properties->publicRoom, value, QEL_ROOMPROPERTIESBIT_PublicRoom);
}

void QelRoomPropertiesSetWhoisRestricted(QelRoomProperties* properties, QelBool value) {
  SetFlag(properties, &properties->whoisRestricted, value, QEL_ROOMPROPERTIESBIT_WhoisRestricted);
}

void QelRoomPropertiesSetAllowPrivateMessages(QelRoomProperties* properties, QelBool value) {
  SetFlag(properties, &properties->allowPrivateMessages, value, QEL_ROOMPROPERTIESBIT_AllowPrivateMessages);
}

void QelRoomPropertiesSetAllowInvites(QelRoomProperties* properties, QelBool value) {
  SetFlag(properties, &properties->allowInvites, value, QEL_ROOMPROPERTIESBIT_AllowInvites);
}

void QelRoomPropertiesSetChangeSubject(QelRoomProperties* properties, QelBool value) {
  SetFlag(properties, &properties->changeSubject, value, QEL_ROOMPROPERTIESBIT_ChangeSubject);
}

void QelRoomPropertiesSetEnableLogging(QelRoomProperties* properties, QelBool value) {
  SetFlag(properties, &properties->enableLogging, value, QEL_ROOMPROPERTIESBIT_EnableLogging);
}

void QelRoomPropertiesSetPasswordProtected(QelRoomProperties* properties, QelBool value) {
  SetFlag(properties, &properties->passwordProtected, value, QEL_ROOMPROPERTIESBIT_PasswordProtected);
}

QelBool QelRoomPropertiesSetPassword(QelRoomProperties* properties, const QelString* password) {
  return SetString(properties, &properties->password, password, QEL_ROOMPROPERTIESBIT_Password);
}

void QelRoomPropertiesSetGetMemberListRole(QelRoomProperties* properties, QelInt role) {
  properties->getMemberListRole = role;
  Mark(properties, QEL_ROOMPROPERTIESBIT_GetMemberListRole);
}

void QelRoomPropertiesSetPresenceBroadcastRole(QelRoomProperties* properties, QelInt role) {
  properties->presenceBroadcastRole = role;
  Mark(properties, QEL_ROOMPROPERTIESBIT_PresenceBroadcastRole);
}

QelBool QelRoomPropertiesSetPubsub(QelRoomProperties* properties, const QelString* pubsub) {
  return SetString(properties, &properties->pubsub, pubsub, QEL_ROOMPROPERTIESBIT_Pubsub);
}

void QelRoomPropertiesSetMaxUsers(QelRoomProperties* properties, QelUint maxUsers) {
  properties->maxUsers = maxUsers;
  Mark(properties, QEL_ROOMPROPERTIESBIT_MaxUsers);
}

void QelRoomPropertiesSetMaxHistoryFetch(QelRoomProperties* properties, QelUint maxHistoryFetch) {
  properties->maxHistoryFetch = maxHistoryFetch;
  Mark(properties, QEL_ROOMPROPERTIESBIT_MaxHistoryFetch);
}

QelBool QelRoomPropertiesSetSchedule(QelRoomProperties* properties, const QelRoomSchedule* schedule) {
  const bool assigned = QelRoomScheduleAssign(&properties->schedule, schedule) != nullptr;
  Mark(properties, QEL_ROOMPROPERTIESBIT_Schedule);
  return assigned;
}

void QelRoomPropertiesSetType(QelRoomProperties* properties, QelRoomType type) {
  properties->type = type;
  Mark(properties, QEL_ROOMPROPERTIESBIT_Type);
}

QelBool QelRoomPropertiesSetControls(QelRoomProperties* properties, const QelRoomControlSettings* controls) {
  QelRoomControlSettings* mine = &properties->controls;
  mine->defaultModes = controls->defaultModes;
  mine->defaultChatMode = controls->defaultChatMode;
  mine->allocator = controls->allocator;
  const bool assigned = QelUnordered_QelString__QelRoomUserControlAssign(&mine->users, &controls->users) != nullptr;
  if (assigned) mine->usersAllocator = controls->usersAllocator;
  Mark(properties, QEL_ROOMPROPERTIESBIT_Controls);
  return assigned;
}

void QelRoomPropertiesSetCreationTime(QelRoomProperties* properties, QelTime time) {
  if (QelRoomPropertiesIsChanged(properties, QEL_ROOMPROPERTIESBIT_CreationTime)) return;
  properties->creationTime = time;
  Mark(properties, QEL_ROOMPROPERTIESBIT_CreationTime);
}

QelBool QelRoomPropertiesSetClearance(QelRoomProperties* properties, const QelString* userId,
                                      QelRoomClearance clearance) {
  if (clearance == QEL_ROOMCLEARANCE_NONMEMBER) {
    if (QelUnordered_QelString__QelRoomClearanceEraseKey(&properties->members, userId) != 0) {
      Mark(properties, QEL_ROOMPROPERTIESBIT_Members);
    }
    return true;
  }
  Mark(properties, QEL_ROOMPROPERTIESBIT_Members);
  MemberNode* node = QelUnordered_QelString__QelRoomClearanceFind(&properties->members, userId);
  if (node != QelUnordered_QelString__QelRoomClearanceEnd(&properties->members)) {
    node->element.second = clearance;
    return true;
  }
  QelPair_QelString__QelRoomClearance pair{*userId, clearance};  // the key is only read, to be copied
  return QelUnordered_QelString__QelRoomClearanceInsert(&properties->members, &pair).first != nullptr;
}

QelBool QelRoomPropertiesSetClearanceCStr(QelRoomProperties* properties, const char* userId,
                                          QelRoomClearance clearance) {
  QelString key{};
  key.allocator = properties->allocator;                            // the stored copy of the key is bound to it
  key.buffer = const_cast<char*>(userId != nullptr ? userId : "");  // a read-only view, never freed
  key.length = std::strlen(key.buffer);
  return QelRoomPropertiesSetClearance(properties, &key, clearance);
}

const QelUnordered_QelString__QelRoomClearance* QelRoomPropertiesSetClearanceForUsers(
    QelRoomProperties* properties, const QelVector_QelString* userIds, QelRoomClearance clearance) {
  for (const QelString* userId = userIds->begin; userId != userIds->end; ++userId) {
    QelRoomPropertiesSetClearance(properties, userId, clearance);
  }
  return &properties->members;
}

QelBool QelRoomPropertiesSetClearances(QelRoomProperties* properties,
                                       const QelVector_QelPair_QelString__QelRoomClearance* clearances) {
  bool set = true;
  for (const auto* pair = clearances->begin; pair != clearances->end; ++pair) {
    set = QelRoomPropertiesSetClearance(properties, &pair->first, pair->second) && set;
  }
  return set;
}

QelBool QelRoomPropertiesApplyMembers(QelRoomProperties* properties, const QelRoomProperties* source) {
  const bool assigned = CopyMembers(properties, source);
  if (QelRoomPropertiesIsChanged(source, QEL_ROOMPROPERTIESBIT_Members))
    Mark(properties, QEL_ROOMPROPERTIESBIT_Members);
  return assigned;
}

QelRoomClearance QelRoomPropertiesGetClearance(const QelRoomProperties* properties, const QelString* userId) {
  const MemberNode* node = QelUnordered_QelString__QelRoomClearanceFindConst(&properties->members, userId);
  if (node == QelUnordered_QelString__QelRoomClearanceEndConst(&properties->members))
    return QEL_ROOMCLEARANCE_NONMEMBER;
  return node->element.second;
}

QelBool QelRoomPropertiesGetUsersByClearance(const QelRoomProperties* properties, QelRoomClearance clearance,
                                             QelVector_QelString* out) {
  return EachMember(
      properties, [&](QelRoomClearance c) { return c == clearance; },
      [&](const QelPair_QelString__QelRoomClearance* pair) { return QelVector_QelStringPushBack(out, &pair->first); });
}

QelBool QelRoomPropertiesGetMembersByClearanceMask(const QelRoomProperties* properties, QelUint mask,
                                                   QelVector_QelPair_QelString__QelRoomClearance* out) {
  return EachMember(
      properties, [&](QelRoomClearance c) { return c >= 0 && c < 32 && (mask & (1u << c)) != 0; },
      [&](const QelPair_QelString__QelRoomClearance* pair) {
        return QelVector_QelPair_QelString__QelRoomClearancePushBack(out, pair);
      });
}

QelBool QelRoomPropertiesHasOwner(const QelRoomProperties* properties) {
  bool found = false;
  EachMember(
      properties, [](QelRoomClearance c) { return c == QEL_ROOMCLEARANCE_OWNER; },
      [&](const QelPair_QelString__QelRoomClearance*) { return found = true; });
  return found;
}
