// Who may send which kind of media or chat in a room: room-wide modes per
// source type and for chat, and per-user entries that override them.
#pragma once

#include "Model/QelRoomContainers.h"
#include "Os/QelStringVector.h"

struct QelRoomControlSettings {
  QelRoomControlModes defaultModes;
  QelChatControlMode defaultChatMode;
  QelAllocator* allocator;
  QelUnordered_QelString__QelRoomUserControl users;  // by user id
  QelAllocator* usersAllocator;
};

// All modes Default, no user entries. Null when the map cannot be built.
QelRoomControlSettings* QelRoomControlSettingsConstruct(QelRoomControlSettings* settings, QelAllocator* allocator);
QelRoomControlSettings* QelRoomControlSettingsConstructCopy(QelRoomControlSettings* settings,
                                                            const QelRoomControlSettings* other);
QelRoomControlSettings* QelRoomControlSettingsAssign(QelRoomControlSettings* settings,
                                                     const QelRoomControlSettings* other);
void QelRoomControlSettingsDestruct(QelRoomControlSettings* settings);

// A known user's six modes are replaced (its chat mode stays); a new user
// gets an entry with the modes and chatMode. False when the entry cannot be
// inserted.
QelBool QelRoomControlSettingsSetUser(QelRoomControlSettings* settings, const QelString* userId,
                                      const QelRoomControlModes* modes, QelChatControlMode chatMode);
// One mode of a user; a new user gets Default everywhere else. False for an
// index beyond the six source types.
QelBool QelRoomControlSettingsSetUserMode(QelRoomControlSettings* settings, const QelString* userId, QelSizeT index,
                                          QelSourceControlMode mode);
QelBool QelRoomControlSettingsSetUserChatMode(QelRoomControlSettings* settings, const QelString* userId,
                                              QelChatControlMode mode);
// The room's mode at index, unless the user's entry has a mode other than
// Default there. Default for an index beyond the six source types.
QelSourceControlMode QelRoomControlSettingsGetMode(const QelRoomControlSettings* settings, QelSizeT index,
                                                   const QelString* userId);
// The user's entry (its modes followed by its chat mode), or null.
const QelRoomUserControl* QelRoomControlSettingsGetUser(const QelRoomControlSettings* settings,
                                                        const QelString* userId);
// Append copies of every entry / the ids of the users with that mode.
QelBool QelRoomControlSettingsGetUsers(const QelRoomControlSettings* settings, QelVector_QelRoomUserControl* out);
QelBool QelRoomControlSettingsGetUsersWithMode(const QelRoomControlSettings* settings, QelSizeT index,
                                               QelSourceControlMode mode, QelVector_QelString* out);
QelBool QelRoomControlSettingsGetUsersWithChatMode(const QelRoomControlSettings* settings, QelChatControlMode mode,
                                                   QelVector_QelString* out);
