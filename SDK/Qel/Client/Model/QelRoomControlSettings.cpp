#include "Model/QelRoomControlSettings.h"

namespace {

using Node = QelListNode_QelPair_QelString__QelRoomUserControl;

// Indexes are source types; anything beyond the six is refused rather than
// written or read past the modes.
constexpr QelSizeT kModeCount = sizeof(QelRoomControlModes::modes) / sizeof(QelRoomControlModes::modes[0]);

QelRoomUserControl* Find(QelRoomControlSettings* settings, const QelString* userId) {
  Node* node = QelUnordered_QelString__QelRoomUserControlFind(&settings->users, userId);
  return node != QelUnordered_QelString__QelRoomUserControlEnd(&settings->users) ? &node->element.second : nullptr;
}

const QelRoomUserControl* FindConst(const QelRoomControlSettings* settings, const QelString* userId) {
  const Node* node = QelUnordered_QelString__QelRoomUserControlFindConst(&settings->users, userId);
  return node != QelUnordered_QelString__QelRoomUserControlEndConst(&settings->users) ? &node->element.second : nullptr;
}

// A new user's entry; false when its id cannot be copied or the node had.
bool InsertUser(QelRoomControlSettings* settings, const QelString* userId, const QelRoomControlModes* modes,
                QelChatControlMode chatMode) {
  QelPair_QelString__QelRoomUserControl pair;
  pair.first = *userId;  // read only, as the key to copy
  if (QelRoomUserControlConstruct(&pair.second, userId, modes, chatMode, settings->usersAllocator) == nullptr) {
    return false;
  }
  const bool inserted = QelUnordered_QelString__QelRoomUserControlInsert(&settings->users, &pair).first != nullptr;
  QelRoomUserControlDestruct(&pair.second);
  return inserted;
}

template <class Matches>
bool AppendUserIds(const QelRoomControlSettings* settings, QelVector_QelString* out, Matches matches) {
  bool appended = true;
  const Node* end = QelUnordered_QelString__QelRoomUserControlEndConst(&settings->users);
  for (const Node* node = QelUnordered_QelString__QelRoomUserControlBeginConst(&settings->users); node != end;
       node = QelUnordered_QelString__QelRoomUserControlNext(node)) {
    if (matches(node->element.second)) appended = QelVector_QelStringPushBack(out, &node->element.first) && appended;
  }
  return appended;
}

}  // namespace

QelRoomControlSettings* QelRoomControlSettingsConstruct(QelRoomControlSettings* settings, QelAllocator* allocator) {
  QelRoomControlModesConstructDefault(&settings->defaultModes);
  settings->defaultChatMode = QEL_CHATCONTROLMODE_Default;
  settings->allocator = allocator;
  settings->usersAllocator = allocator;
  if (QelUnordered_QelString__QelRoomUserControlConstruct(&settings->users, QelStringHash, 0, allocator, allocator) ==
      nullptr) {
    return nullptr;
  }
  return settings;
}

QelRoomControlSettings* QelRoomControlSettingsConstructCopy(QelRoomControlSettings* settings,
                                                            const QelRoomControlSettings* other) {
  if (QelUnordered_QelString__QelRoomUserControlConstructCopy(&settings->users, &other->users) == nullptr) {
    return nullptr;
  }
  settings->defaultModes = other->defaultModes;
  settings->defaultChatMode = other->defaultChatMode;
  settings->allocator = other->allocator;
  settings->usersAllocator = other->usersAllocator;
  return settings;
}

QelRoomControlSettings* QelRoomControlSettingsAssign(QelRoomControlSettings* settings,
                                                     const QelRoomControlSettings* other) {
  if (settings == other) return settings;
  settings->defaultModes = other->defaultModes;
  settings->defaultChatMode = other->defaultChatMode;
  settings->allocator = other->allocator;
  if (QelUnordered_QelString__QelRoomUserControlAssign(&settings->users, &other->users) == nullptr) return nullptr;
  settings->usersAllocator = other->usersAllocator;
  return settings;
}

void QelRoomControlSettingsDestruct(QelRoomControlSettings* settings) {
  QelUnordered_QelString__QelRoomUserControlDestruct(&settings->users);
}

QelBool QelRoomControlSettingsSetUser(QelRoomControlSettings* settings, const QelString* userId,
                                      const QelRoomControlModes* modes, QelChatControlMode chatMode) {
  QelRoomUserControl* entry = Find(settings, userId);
  if (entry == nullptr) return InsertUser(settings, userId, modes, chatMode);
  entry->modes = *modes;
  return true;
}

QelBool QelRoomControlSettingsSetUserMode(QelRoomControlSettings* settings, const QelString* userId, QelSizeT index,
                                          QelSourceControlMode mode) {
  if (index >= kModeCount) return false;
  QelRoomUserControl* entry = Find(settings, userId);
  if (entry != nullptr) {
    entry->modes.modes[index] = mode;
    return true;
  }
  QelRoomControlModes modes;
  QelRoomControlModesConstructDefault(&modes);
  modes.modes[index] = mode;
  return InsertUser(settings, userId, &modes, QEL_CHATCONTROLMODE_Default);
}

QelBool QelRoomControlSettingsSetUserChatMode(QelRoomControlSettings* settings, const QelString* userId,
                                              QelChatControlMode mode) {
  QelRoomUserControl* entry = Find(settings, userId);
  if (entry != nullptr) {
    entry->chatMode = mode;
    return true;
  }
  QelRoomControlModes modes;
  QelRoomControlModesConstructDefault(&modes);
  return InsertUser(settings, userId, &modes, mode);
}

QelSourceControlMode QelRoomControlSettingsGetMode(const QelRoomControlSettings* settings, QelSizeT index,
                                                   const QelString* userId) {
  if (index >= kModeCount) return QEL_SOURCECONTROLMODE_Default;
  const QelRoomUserControl* entry = FindConst(settings, userId);
  if (entry != nullptr && entry->modes.modes[index] != QEL_SOURCECONTROLMODE_Default) return entry->modes.modes[index];
  return settings->defaultModes.modes[index];
}

const QelRoomUserControl* QelRoomControlSettingsGetUser(const QelRoomControlSettings* settings,
                                                        const QelString* userId) {
  return FindConst(settings, userId);
}

QelBool QelRoomControlSettingsGetUsers(const QelRoomControlSettings* settings, QelVector_QelRoomUserControl* out) {
  bool appended = true;
  const Node* end = QelUnordered_QelString__QelRoomUserControlEndConst(&settings->users);
  for (const Node* node = QelUnordered_QelString__QelRoomUserControlBeginConst(&settings->users); node != end;
       node = QelUnordered_QelString__QelRoomUserControlNext(node)) {
    appended = QelVector_QelRoomUserControlPushBack(out, &node->element.second) && appended;
  }
  return appended;
}

QelBool QelRoomControlSettingsGetUsersWithMode(const QelRoomControlSettings* settings, QelSizeT index,
                                               QelSourceControlMode mode, QelVector_QelString* out) {
  if (index >= kModeCount) return true;
  return AppendUserIds(settings, out,
                       [&](const QelRoomUserControl& entry) { return entry.modes.modes[index] == mode; });
}

QelBool QelRoomControlSettingsGetUsersWithChatMode(const QelRoomControlSettings* settings, QelChatControlMode mode,
                                                   QelVector_QelString* out) {
  return AppendUserIds(settings, out, [&](const QelRoomUserControl& entry) { return entry.chatMode == mode; });
}
