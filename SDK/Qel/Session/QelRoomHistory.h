// A room's message history as the room service pages it out, and message
// cursors: where the last message seen stands, per room, or per participant
// when a room reports its participants' cursors.
#pragma once

#include "Os/QelString.h"
#include "Os/QelVector.h"

struct QelRoomMessageCursor {
  QelString roomAddress;  // the room's, or the participant's the cursor is of
  QelInt64 cursor;        // a message id
};

// A null address is empty. Null without memory.
QelRoomMessageCursor* QelRoomMessageCursorConstruct(QelRoomMessageCursor* cursor, const char* roomAddress,
                                                    QelInt64 messageId, QelAllocator* allocator);
QelRoomMessageCursor* QelRoomMessageCursorConstructCopy(QelRoomMessageCursor* cursor,
                                                        const QelRoomMessageCursor* other);
QelRoomMessageCursor* QelRoomMessageCursorAssign(QelRoomMessageCursor* cursor, const QelRoomMessageCursor* other);
void QelRoomMessageCursorDestruct(QelRoomMessageCursor* cursor);
QEL_VECTOR_DECLARE(QelRoomMessageCursor)

struct QelRoomHistoryEntry {
  QelUint64 messageId;
  QelInt64 time;
  QelString senderNickname;  // appended to the room address with "/" when not empty
  QelString furtherText;     // reported when not empty
  QelInt type;               // 1 and 2 are reported as such, others as 0
  QelString body;
};

// Null texts are empty. Null without memory.
QelRoomHistoryEntry* QelRoomHistoryEntryConstruct(QelRoomHistoryEntry* entry, QelUint64 messageId, QelInt64 time,
                                                  const char* senderNickname, const char* furtherText, QelInt type,
                                                  const char* body, QelAllocator* allocator);
QelRoomHistoryEntry* QelRoomHistoryEntryConstructCopy(QelRoomHistoryEntry* entry, const QelRoomHistoryEntry* other);
QelRoomHistoryEntry* QelRoomHistoryEntryAssign(QelRoomHistoryEntry* entry, const QelRoomHistoryEntry* other);
void QelRoomHistoryEntryDestruct(QelRoomHistoryEntry* entry);
// The type as it is reported: 1 and 2 as they stand, anything else 0.
QelInt QelRoomHistoryEntryGetReportedType(const QelRoomHistoryEntry* entry);
QEL_VECTOR_DECLARE(QelRoomHistoryEntry)

struct QelRoomHistoryPage {
  QelVector_QelRoomHistoryEntry entries;
  QelInt firstCounter;  // handed on with the page
  QelInt secondCounter;
  QelInt third;  // 0 after construction
};

QelRoomHistoryPage* QelRoomHistoryPageConstruct(QelRoomHistoryPage* page, QelAllocator* allocator);
// Copies the entries. Null without memory.
QelRoomHistoryPage* QelRoomHistoryPageConstructFrom(QelRoomHistoryPage* page,
                                                    const QelVector_QelRoomHistoryEntry* entries, QelInt firstCounter,
                                                    QelInt secondCounter);
void QelRoomHistoryPageDestruct(QelRoomHistoryPage* page);
