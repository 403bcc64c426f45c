// The room's message search, sent through the user's search service to the
// room itself.
#include "Api/Private/ZoketRoomSearch.h"
#include "Api/Private/ZoketRoomImpl.h"
#include "Api/ZoketClient.h"
#include "Client/Conference/QelClientUser.h"
#include "Os/QelLog.h"

#include <cstring>
#include <new>
#include <string>

namespace {

QelInt ZoketRoomSearchCategory() { return ZoketClientGetLogCategory(); }

// What a search carries to its answer: the room (weakly: a search in
// flight does not keep the room), the text told back, and the request.
struct ZoketRoomSearchContext {
  QelWeakPtr_ZoketRoomImpl room{};
  QelString text{};
  QelRoomSearchRequest request{};
  bool requestBuilt = false;
  QelAllocator* allocator = nullptr;
};

void ZoketRoomSearchContextFree(ZoketRoomSearchContext* context) {
  QelAllocator* allocator = context->allocator;
  if (context->requestBuilt) QelRoomSearchRequestDestruct(&context->request);
  QelStringDestruct(&context->text);
  QelWeakPtr_ZoketRoomImplDestruct(&context->room);
  context->~ZoketRoomSearchContext();
  QelAllocatorDeallocate(allocator, context, sizeof *context);
}

ZoketRoomSearchContext* ZoketRoomSearchContextMake(ZoketRoomImpl* room, const char* text) {
  void* block = QelAllocatorAllocate(room->allocator, sizeof(ZoketRoomSearchContext));
  if (block == nullptr) return nullptr;
  auto* context = new (block) ZoketRoomSearchContext();
  context->allocator = room->allocator;
  if (QelStringConstructCStr(&context->text, text, room->allocator) == nullptr) {
    context->~ZoketRoomSearchContext();
    QelAllocatorDeallocate(room->allocator, block, sizeof(ZoketRoomSearchContext));
    return nullptr;
  }
  QelWeakPtr_ZoketRoomImplConstructCopy(&context->room, &room->self);
  return context;
}

bool ZoketRoomSearchResultFields(QelAllocator* allocator, QelVector_QelSharedPtr_QelSearchResultField* fields) {
  static constexpr const char* kFields[] = {"messageId", "occupantId", "resourceId", "userId",
                                            "message",   "type",       "time"};
  for (const char* name : kFields) {
    QelSharedPtr_QelSearchResultField field;
    if (QelSearchResultFieldConstruct(&field, name, allocator) == nullptr) return false;
    const bool ok = QelVector_QelSharedPtr_QelSearchResultFieldPushBack(fields, &field);
    QelSharedPtr_QelSearchResultFieldDestruct(&field);
    if (!ok) return false;
  }
  return true;
}

const char* ZoketRoomSearchResultName(ZoketRoomSearchResult result) {
  static constexpr const char* kNames[] = {"ZOKET_ROOMSEARCHRESULT_OK",
                                           "ZOKET_ROOMSEARCHRESULT_NoRecords",
                                           "ZOKET_ROOMSEARCHRESULT_NoResponse",
                                           "ZOKET_ROOMSEARCHRESULT_Unauthorized",
                                           "ZOKET_ROOMSEARCHRESULT_MiscLocalError",
                                           "ZOKET_ROOMSEARCHRESULT_MiscRemoteError"};
  return result >= 0 && result <= ZOKET_ROOMSEARCHRESULT_MiscRemoteError ? kNames[result] : "";
}

void ZoketRoomSearchAnswered(const QelRoomSearchRequest*, const QelSearchResult* result, void* data) {
  auto* context = static_cast<ZoketRoomSearchContext*>(data);
  ZoketRoom room{};
  if (ZoketRoomConstructFromWeakPtr(&room, &context->room) != nullptr && room.ref != nullptr) {
    ZoketRoomImpl* impl = room.object;
    if (result == nullptr) {
      QEL_LOG(QEL_LOGLEVEL_Warning, ZoketRoomSearchCategory(), "ZoketRoomSearchQueryCallback %p No Search Results",
              static_cast<void*>(impl));
    } else {
      const ZoketRoomSearchResult status = ZoketRoomMessageSearchStatus(result->status);
      QelVector_ZoketChatMessage messages{};
      QelVector_ZoketChatMessageConstructDefault(&messages, impl->allocator);
      // A page that is not OK carries no messages.
      if (status == ZOKET_ROOMSEARCHRESULT_OK) {
        QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomSearchCategory(), "%s %p Status %s Total %zu", "", static_cast<void*>(impl),
                ZoketRoomSearchResultName(status), static_cast<size_t>(result->count > 0 ? result->count : 0));
        ZoketUserSearchMessages(result, impl->allocator, &messages);
      } else {
        QEL_LOG(QEL_LOGLEVEL_Warning, ZoketRoomSearchCategory(), "%s %p Status %s", "", static_cast<void*>(impl),
                ZoketRoomSearchResultName(status));
      }
      ZoketRoomOnMessageSearchResults onResults = ZoketRoomTakeCallback(impl, &ZoketRoomImpl::onMessageSearchResults);
      if (onResults != nullptr) onResults(&room, QelStringCStr(&context->text), &messages, status);
      QelVector_ZoketChatMessageDestruct(&messages);
    }
    ZoketRoomDestruct(&room);
  }
  ZoketRoomSearchContextFree(context);
}

}  // namespace

ZoketUserSearchNode ZoketRoomMessageSearchQuery(const char* searchText) {
  const std::string text = searchText != nullptr ? searchText : "";
  ZoketUserSearchNode all;
  all.all = true;
  const std::size_t blank = text.find(' ');
  if (blank == std::string::npos || text.find_first_not_of(' ', blank) == std::string::npos) {
    all.terms.push_back({"message", text});
    return all;
  }
  std::size_t from = 0;
  for (;;) {
    const std::size_t next = text.find(' ', from);
    all.terms.push_back({"message", text.substr(from, next == std::string::npos ? std::string::npos : next - from)});
    if (next == std::string::npos) break;
    from = next + 1;
  }
  return all;
}

ZoketRoomSearchResult ZoketRoomMessageSearchStatus(QelInt status) {
  switch (status) {
    case QEL_SEARCHRESULTSTATUS_Success: return ZOKET_ROOMSEARCHRESULT_OK;
    case QEL_SEARCHRESULTSTATUS_SuccessNoTotal: return ZOKET_ROOMSEARCHRESULT_NoRecords;
    case QEL_SEARCHRESULTSTATUS_BadReply: return ZOKET_ROOMSEARCHRESULT_MiscLocalError;
    case QEL_SEARCHRESULTSTATUS_NoReply: return ZOKET_ROOMSEARCHRESULT_NoResponse;
    default: return ZOKET_ROOMSEARCHRESULT_MiscRemoteError;
  }
}

QelBool ZoketRoomMessageSearch(ZoketRoomImpl* room, const char* searchText, QelUint index, QelUint pageSize,
                               ZoketRoomOnMessageSearchResults onMessageSearchResults) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomSearchCategory(), "ZoketRoomSearch %p", static_cast<void*>(room));
  if (searchText == nullptr) return false;
  QelClientUser* clientUser = ZoketUserGetClientUser(room->user.object);
  if (clientUser == nullptr) return false;
  QelSharedPtr_QelSearchQuery query{};
  QelVector_QelSharedPtr_QelSearchResultField fields;
  QelVector_QelSharedPtr_QelSearchResultFieldConstructDefault(&fields, room->allocator);
  const bool built = ZoketUserSearchQueryBuild(ZoketRoomMessageSearchQuery(searchText), room->allocator, &query) &&
                     ZoketRoomSearchResultFields(room->allocator, &fields);
  ZoketRoomSearchContext* context = built ? ZoketRoomSearchContextMake(room, searchText) : nullptr;
  QelBool sent = false;
  if (context != nullptr) {
    QelString service{};
    // The room itself answers for its messages.
    if (QelStringConstructCStr(&service, ZoketRoomIdText(room), room->allocator) != nullptr) {
      context->requestBuilt =
          QelRoomSearchRequestConstructWithService(&context->request, &service, &query, &fields, nullptr, 0,
                                                   ZoketRoomSearchAnswered, context, room->allocator) != nullptr;
      QelStringDestruct(&service);
    }
    if (context->requestBuilt) {
      ZoketRoomStoreCallback(room, &ZoketRoomImpl::onMessageSearchResults, onMessageSearchResults);
      sent = QelClientUserSearchRooms(clientUser, &context->request, static_cast<QelInt>(index),
                                      static_cast<QelInt>(pageSize));
    }
    if (!sent) ZoketRoomSearchContextFree(context);
  }
  if (query.ref != nullptr) QelSharedPtr_QelSearchQueryDestruct(&query);
  QelVector_QelSharedPtr_QelSearchResultFieldDestruct(&fields);
  return sent;
}
