#include "Xmpp/QelXmppRoomServiceRecords.h"

#include "Os/QelVectorDefine.h"

template <>
struct qel::ElementTraits<QelRoomCursorPosition> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelRoomCursorPosition* destination, const QelRoomCursorPosition* source) {
    return QelRoomCursorPositionConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelRoomCursorPosition* destination, const QelRoomCursorPosition* source) {
    return QelRoomCursorPositionAssign(destination, source) != nullptr;
  }
  static void Destruct(QelRoomCursorPosition* cursor) { QelRoomCursorPositionDestruct(cursor); }
};

QEL_VECTOR_DEFINE(QelRoomCursorPosition)

QelRoomHistoryRequest* QelRoomHistoryRequestConstruct(QelRoomHistoryRequest* request, QelAllocator* allocator) {
  request->maxChars = 0;
  request->maxStanzas = 0;
  request->seconds = 0;
  request->since = 0;
  return QelBitSetConstructDefault(&request->given, allocator) != nullptr ? request : nullptr;
}

void QelRoomHistoryRequestDestruct(QelRoomHistoryRequest* request) { QelBitSetDestruct(&request->given); }

QelBool QelRoomHistoryRequestSetMaxChars(QelRoomHistoryRequest* request, QelInt value) {
  request->maxChars = value;
  return QelBitSetSet(&request->given, QEL_ROOMHISTORYREQUEST_MaxChars);
}

QelBool QelRoomHistoryRequestSetMaxStanzas(QelRoomHistoryRequest* request, QelInt value) {
  request->maxStanzas = value;
  return QelBitSetSet(&request->given, QEL_ROOMHISTORYREQUEST_MaxStanzas);
}

QelBool QelRoomHistoryRequestSetSeconds(QelRoomHistoryRequest* request, QelInt value) {
  request->seconds = value;
  return QelBitSetSet(&request->given, QEL_ROOMHISTORYREQUEST_Seconds);
}

QelBool QelRoomHistoryRequestSetSince(QelRoomHistoryRequest* request, QelTime value) {
  request->since = value;
  return QelBitSetSet(&request->given, QEL_ROOMHISTORYREQUEST_Since);
}

QelTime QelRoomHistoryRequestGetSince(const QelRoomHistoryRequest* request) { return request->since; }

QelBool QelRoomHistoryRequestIsGiven(const QelRoomHistoryRequest* request, QelSizeT bit) {
  return QelBitSetIsSet(&request->given, bit);
}

QelRoomHistory* QelRoomHistoryConstruct(QelRoomHistory* history, QelAllocator* allocator) {
  history->count = 0;
  QelVector_QelRoomHistoryEntryConstructDefault(&history->entries, allocator);
  return history;
}

void QelRoomHistoryDestruct(QelRoomHistory* history) { QelVector_QelRoomHistoryEntryDestruct(&history->entries); }

QelRoomCursorPosition* QelRoomCursorPositionConstruct(QelRoomCursorPosition* cursor, const char* participant,
                                                      QelInt64 position, QelAllocator* allocator) {
  if (QelStringConstructCStr(&cursor->participant, participant != nullptr ? participant : "", allocator) == nullptr)
    return nullptr;
  cursor->position = position;
  return cursor;
}

QelRoomCursorPosition* QelRoomCursorPositionConstructCopy(QelRoomCursorPosition* cursor,
                                                          const QelRoomCursorPosition* other) {
  if (QelStringConstructCopy(&cursor->participant, &other->participant) == nullptr) return nullptr;
  cursor->position = other->position;
  return cursor;
}

QelRoomCursorPosition* QelRoomCursorPositionAssign(QelRoomCursorPosition* cursor, const QelRoomCursorPosition* other) {
  if (QelStringAssign(&cursor->participant, &other->participant) == nullptr) return nullptr;
  cursor->position = other->position;
  return cursor;
}

void QelRoomCursorPositionDestruct(QelRoomCursorPosition* cursor) { QelStringDestruct(&cursor->participant); }
