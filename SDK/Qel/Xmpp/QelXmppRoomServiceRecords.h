// The values the hosted-room service hands its listener beside the shared
// room records: what a joining occupant asked of the room's history, what a
// history query asked, the history page the listener answers with, and the
// message cursors of participants.
#pragma once

#include "Client/Model/QelRoomHistoryQuery.h"
#include "Os/QelBitSet.h"
#include "Os/QelString.h"
#include "Os/QelTime.h"
#include "Os/QelVector.h"
#include "Session/QelRoomHistory.h"

// Bits of QelRoomHistoryRequest::given.
enum : QelSizeT {
  QEL_ROOMHISTORYREQUEST_MaxChars = 0,
  QEL_ROOMHISTORYREQUEST_MaxStanzas = 1,
  QEL_ROOMHISTORYREQUEST_Seconds = 2,
  QEL_ROOMHISTORYREQUEST_Since = 3,
};

// The history a join asks for; a value counts only when its bit is set.
struct QelRoomHistoryRequest {
  QelInt maxChars;
  QelInt maxStanzas;
  QelInt seconds;
  QelTime since;
  QelBitSet given;
};

// All values zero, no bit set. Null without memory.
QelRoomHistoryRequest* QelRoomHistoryRequestConstruct(QelRoomHistoryRequest* request, QelAllocator* allocator);
void QelRoomHistoryRequestDestruct(QelRoomHistoryRequest* request);
// Each stores its value and marks it given; false without memory.
QelBool QelRoomHistoryRequestSetMaxChars(QelRoomHistoryRequest* request, QelInt value);
QelBool QelRoomHistoryRequestSetMaxStanzas(QelRoomHistoryRequest* request, QelInt value);
QelBool QelRoomHistoryRequestSetSeconds(QelRoomHistoryRequest* request, QelInt value);
QelBool QelRoomHistoryRequestSetSince(QelRoomHistoryRequest* request, QelTime value);
QelTime QelRoomHistoryRequestGetSince(const QelRoomHistoryRequest* request);
QelBool QelRoomHistoryRequestIsGiven(const QelRoomHistoryRequest* request, QelSizeT bit);

// A history query: the page around an apex message, `before` messages older
// and `after` newer than it (0 when not asked).
typedef QelRoomHistoryQuery QelXmppRoomHistoryQuery;

// The listener's answer to a history query.
struct QelRoomHistory {
  QelVector_QelRoomHistoryEntry entries;
  QelInt64 count;  // the room's total, not the page's
};

QelRoomHistory* QelRoomHistoryConstruct(QelRoomHistory* history, QelAllocator* allocator);
void QelRoomHistoryDestruct(QelRoomHistory* history);

// Where one participant's message cursor stands.
struct QelRoomCursorPosition {
  QelString participant;
  QelInt64 position;
};

// A null participant is empty. Null without memory.
QelRoomCursorPosition* QelRoomCursorPositionConstruct(QelRoomCursorPosition* cursor, const char* participant,
                                                      QelInt64 position, QelAllocator* allocator);
QelRoomCursorPosition* QelRoomCursorPositionConstructCopy(QelRoomCursorPosition* cursor,
                                                          const QelRoomCursorPosition* other);
QelRoomCursorPosition* QelRoomCursorPositionAssign(QelRoomCursorPosition* cursor, const QelRoomCursorPosition* other);
void QelRoomCursorPositionDestruct(QelRoomCursorPosition* cursor);
QEL_VECTOR_DECLARE(QelRoomCursorPosition)
