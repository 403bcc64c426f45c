#include "Session/QelRoomHistory.h"

#include "Os/QelStringTraits.h"
#include "Os/QelVectorDefine.h"
#include "Session/Private/QelSessionText.h"

template <>
struct qel::ElementTraits<QelRoomMessageCursor> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelRoomMessageCursor* destination, const QelRoomMessageCursor* source) {
    return QelRoomMessageCursorConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelRoomMessageCursor* destination, const QelRoomMessageCursor* source) {
    return QelRoomMessageCursorAssign(destination, source) != nullptr;
  }
  static void Destruct(QelRoomMessageCursor* cursor) { QelRoomMessageCursorDestruct(cursor); }
};

template <>
struct qel::ElementTraits<QelRoomHistoryEntry> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelRoomHistoryEntry* destination, const QelRoomHistoryEntry* source) {
    return QelRoomHistoryEntryConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelRoomHistoryEntry* destination, const QelRoomHistoryEntry* source) {
    return QelRoomHistoryEntryAssign(destination, source) != nullptr;
  }
  static void Destruct(QelRoomHistoryEntry* entry) { QelRoomHistoryEntryDestruct(entry); }
};

QEL_VECTOR_DEFINE(QelRoomMessageCursor)
QEL_VECTOR_DEFINE(QelRoomHistoryEntry)

QelRoomMessageCursor* QelRoomMessageCursorConstruct(QelRoomMessageCursor* cursor, const char* roomAddress,
                                                    QelInt64 messageId, QelAllocator* allocator) {
  if (QelStringConstructCStr(&cursor->roomAddress, qel::session::TextOrEmpty(roomAddress), allocator) == nullptr)
    return nullptr;
  cursor->cursor = messageId;
  return cursor;
}

QelRoomMessageCursor* QelRoomMessageCursorConstructCopy(QelRoomMessageCursor* cursor,
                                                        const QelRoomMessageCursor* other) {
  if (QelStringConstructCopy(&cursor->roomAddress, &other->roomAddress) == nullptr) return nullptr;
  cursor->cursor = other->cursor;
  return cursor;
}

QelRoomMessageCursor* QelRoomMessageCursorAssign(QelRoomMessageCursor* cursor, const QelRoomMessageCursor* other) {
  if (QelStringAssign(&cursor->roomAddress, &other->roomAddress) == nullptr) return nullptr;
  cursor->cursor = other->cursor;
  return cursor;
}

void QelRoomMessageCursorDestruct(QelRoomMessageCursor* cursor) { QelStringDestruct(&cursor->roomAddress); }

QelRoomHistoryEntry* QelRoomHistoryEntryConstruct(QelRoomHistoryEntry* entry, QelUint64 messageId, QelInt64 time,
                                                  const char* senderNickname, const char* furtherText, QelInt type,
                                                  const char* body, QelAllocator* allocator) {
  QelString* strings[] = {&entry->senderNickname, &entry->furtherText, &entry->body};
  if (!qel::session::ConstructStrings(strings, {senderNickname, furtherText, body}, allocator)) return nullptr;
  entry->messageId = messageId;
  entry->time = time;
  entry->type = type;
  return entry;
}

QelRoomHistoryEntry* QelRoomHistoryEntryConstructCopy(QelRoomHistoryEntry* entry, const QelRoomHistoryEntry* other) {
  QelString* strings[] = {&entry->senderNickname, &entry->furtherText, &entry->body};
  if (!qel::session::CopyStrings(strings, {&other->senderNickname, &other->furtherText, &other->body})) return nullptr;
  entry->messageId = other->messageId;
  entry->time = other->time;
  entry->type = other->type;
  return entry;
}

QelRoomHistoryEntry* QelRoomHistoryEntryAssign(QelRoomHistoryEntry* entry, const QelRoomHistoryEntry* other) {
  if (QelStringAssign(&entry->senderNickname, &other->senderNickname) == nullptr ||
      QelStringAssign(&entry->furtherText, &other->furtherText) == nullptr ||
      QelStringAssign(&entry->body, &other->body) == nullptr)
    return nullptr;
  entry->messageId = other->messageId;
  entry->time = other->time;
  entry->type = other->type;
  return entry;
}

void QelRoomHistoryEntryDestruct(QelRoomHistoryEntry* entry) {
  QelStringDestruct(&entry->body);
  QelStringDestruct(&entry->furtherText);
  QelStringDestruct(&entry->senderNickname);
}

QelInt QelRoomHistoryEntryGetReportedType(const QelRoomHistoryEntry* entry) {
  return entry->type == 1 || entry->type == 2 ? entry->type : 0;
}

QelRoomHistoryPage* QelRoomHistoryPageConstruct(QelRoomHistoryPage* page, QelAllocator* allocator) {
  QelVector_QelRoomHistoryEntryConstructDefault(&page->entries, allocator);
  page->firstCounter = 0;
  page->secondCounter = 0;
  page->third = 0;
  return page;
}

QelRoomHistoryPage* QelRoomHistoryPageConstructFrom(QelRoomHistoryPage* page,
                                                    const QelVector_QelRoomHistoryEntry* entries, QelInt firstCounter,
                                                    QelInt secondCounter) {
  if (QelVector_QelRoomHistoryEntryConstructCopy(&page->entries, entries) == nullptr) return nullptr;
  page->firstCounter = firstCounter;
  page->secondCounter = secondCounter;
  page->third = 0;
  return page;
}

void QelRoomHistoryPageDestruct(QelRoomHistoryPage* page) { QelVector_QelRoomHistoryEntryDestruct(&page->entries); }
