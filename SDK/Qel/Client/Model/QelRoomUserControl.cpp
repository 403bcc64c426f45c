#include "Model/QelRoomUserControl.h"

QelRoomUserControl* QelRoomUserControlConstruct(QelRoomUserControl* entry, const QelString* userId,
                                                const QelRoomControlModes* modes, QelChatControlMode chatMode,
                                                QelAllocator* allocator) {
  const char* text = userId != nullptr ? QelStringCStr(userId) : "";
  const QelSizeT length = userId != nullptr ? QelStringLength(userId) : 0;
  if (QelStringConstructCStrLen(&entry->userId, text, length, allocator) == nullptr) return nullptr;
  entry->modes = *modes;
  entry->chatMode = chatMode;
  entry->allocator = allocator;
  return entry;
}

QelRoomUserControl* QelRoomUserControlConstructCopy(QelRoomUserControl* entry, const QelRoomUserControl* other) {
  if (QelStringConstructCopy(&entry->userId, &other->userId) == nullptr) return nullptr;
  entry->modes = other->modes;
  entry->chatMode = other->chatMode;
  entry->allocator = other->allocator;
  return entry;
}

QelRoomUserControl* QelRoomUserControlAssign(QelRoomUserControl* entry, const QelRoomUserControl* other) {
  if (QelStringAssign(&entry->userId, &other->userId) == nullptr) return nullptr;
  entry->modes = other->modes;
  entry->chatMode = other->chatMode;
  entry->allocator = other->allocator;
  return entry;
}

void QelRoomUserControlDestruct(QelRoomUserControl* entry) { QelStringDestruct(&entry->userId); }
