// The user's searches of the user and room directories.
#include "Api/Private/ZoketUserSearch.h"
#include "Api/Private/ZoketUserImpl.h"
#include "Api/ZoketClient.h"
#include "Client/Model/QelSearchService.h"
#include "Os/QelLog.h"
#include "Os/QelRefCount.h"

#include <iterator>
#include <new>
#include <string_view>

namespace {

// What a search request carries to its answer: a use of the user, the text
// the page is told back, and the request itself.
struct ZoketUserSearchContext {
  ZoketUser user{};
  QelString text{};
  enum class Request { None, User, Room } request = Request::None;  // which one was built
  QelUserSearchRequest userRequest{};
  QelRoomSearchRequest roomRequest{};
};

void ZoketUserSearchContextFree(ZoketUserSearchContext* context) {
  QelAllocator* allocator = context->text.allocator;
  if (context->request == ZoketUserSearchContext::Request::Room) QelRoomSearchRequestDestruct(&context->roomRequest);
  if (context->request == ZoketUserSearchContext::Request::User) QelUserSearchRequestDestruct(&context->userRequest);
  QelStringDestruct(&context->text);
  ZoketUserDestruct(&context->user);
  context->~ZoketUserSearchContext();
  QelAllocatorDeallocate(allocator, context, sizeof *context);
}

// A context holding a use of the user and the text; null when either
// cannot be had.
ZoketUserSearchContext* ZoketUserSearchContextMake(ZoketUserImpl* user, const char* text) {
  void* block = QelAllocatorAllocate(user->allocator, sizeof(ZoketUserSearchContext));
  if (block == nullptr) return nullptr;
  auto* context = new (block) ZoketUserSearchContext();
  if (!ZoketUserLockSelf(user, &context->user) ||
      QelStringConstructCStr(&context->text, text != nullptr ? text : "", user->allocator) == nullptr) {
    ZoketUserDestruct(&context->user);
    context->~ZoketUserSearchContext();
    QelAllocatorDeallocate(user->allocator, block, sizeof(ZoketUserSearchContext));
    return nullptr;
  }
  return context;
}

// The first search service of `kind` the technology offers, into `name`.
bool ZoketUserSearchService(ZoketUserImpl* user, QelInt kind, QelSearchService* first) {
  QelUserSignalingInterface* signaling = nullptr;
  {
    qel::MutexLock hold(&user->servicesLock);
    signaling = user->service;
    if (signaling != nullptr) QelRefCountIncrement(signaling->refCount);
  }
  if (signaling == nullptr) return false;
  QelVector_QelSearchService services;
  bool found = false;
  if (QelVector_QelSearchServiceConstructDefault(&services, user->allocator) != nullptr) {
    found = signaling->functions->getServicesOfKind(signaling, kind, &services) && services.begin != services.end &&
            QelSearchServiceConstructCopy(first, services.begin) != nullptr;
    QelVector_QelSearchServiceDestruct(&services);
  }
  QelRefCountDecrement(signaling->refCount);
  return found;
}

QelClientUser* ZoketUserSearchClient(ZoketUserImpl* user) {
  qel::MutexLock hold(&user->lock);
  return user->clientUserAlive ? &user->clientUser : nullptr;
}

void ZoketUserSearchLogStatus(const char* callback, ZoketUserImpl* user, ZoketUserSearchResult status, QelSizeT total) {
  static constexpr const char* kNames[] = {"ZOKET_USERSEARCHRESULT_OK", "ZOKET_USERSEARCHRESULT_NoRecords",
                                           "ZOKET_USERSEARCHRESULT_NoResponse", "ZOKET_USERSEARCHRESULT_MiscLocalError",
                                           "ZOKET_USERSEARCHRESULT_MiscRemoteError"};
  if (status == ZOKET_USERSEARCHRESULT_OK) {
    ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "%s %p Status %s Total %zu", callback, static_cast<void*>(user), kNames[status],
                   static_cast<size_t>(total));
  } else {
    ZOKET_USER_LOG(QEL_LOGLEVEL_Warning, "%s %p Status %s", callback, static_cast<void*>(user), kNames[status]);
  }
}

void ZoketUserSearchUsersQueryCallback(const QelUserSearchRequest*, const QelSearchResult* result, void* data) {
  auto* context = static_cast<ZoketUserSearchContext*>(data);
  ZoketUserImpl* user = context->user.object;
  if (result == nullptr) {
    ZOKET_USER_LOG(QEL_LOGLEVEL_Warning, "ZoketUserSearchUsersQueryCallback %p No Search Results",
                   static_cast<void*>(user));
  } else {
    QelVector_ZoketUserSearchContact contacts;
    QelVector_ZoketUserSearchContactConstructDefault(&contacts, user->allocator);
    QelSizeT numRecords = 0;
    ZoketUserSearchResult status = ZOKET_USERSEARCHRESULT_MiscLocalError;
    if (ZoketUserSearchContacts(result, user->allocator, &contacts, &numRecords, &status)) {
      ZoketUserSearchLogStatus("ZoketUserSearchUsersQueryCallback", user, status, numRecords);
      if (ZoketUserOnUserSearchResults report = user->onUserSearchResults.load()) {
        report(&context->user, QelStringCStr(&context->text), status, &contacts, numRecords);
      }
    }
    QelVector_ZoketUserSearchContactDestruct(&contacts);
  }
  ZoketUserSearchContextFree(context);
}

// The kinds of room answers, each with its callback's name.
enum class ZoketUserRoomAnswer { Search, Recent, Favorite };

void ZoketUserRoomsAnswered(ZoketUserRoomAnswer kind, const QelSearchResult* result, void* data) {
  static constexpr const char* kNames[] = {"ZoketUserSearchRoomsQueryCallback", "ZoketUserRecentRoomsQueryCallback",
                                           "ZoketUserFavoriteRoomsQueryCallback"};
  const char* name = kNames[static_cast<int>(kind)];
  auto* context = static_cast<ZoketUserSearchContext*>(data);
  ZoketUserImpl* user = context->user.object;
  if (result == nullptr) {
    ZOKET_USER_LOG(QEL_LOGLEVEL_Warning, "%s %p No Search Results", name, static_cast<void*>(user));
  } else {
    QelVector_ZoketRoomInfo rooms;
    QelVector_ZoketRoomInfoConstructDefault(&rooms, user->allocator);
    const ZoketUserSearchResult status = ZoketUserSearchStatus(result->status);
    const QelSizeT total = result->count > 0 ? static_cast<QelSizeT>(result->count) : 0;
    if (ZoketUserSearchRooms(result, user->allocator, &rooms)) {
      ZoketUserSearchLogStatus(name, user, status, total);
      if (kind == ZoketUserRoomAnswer::Search) {
        if (ZoketUserOnRoomSearchResults report = user->onRoomSearchResults.load()) {
          report(&context->user, QelStringCStr(&context->text), status, &rooms, total);
        }
      } else if (kind == ZoketUserRoomAnswer::Recent) {
        if (ZoketUserOnRecentRoomResults report = user->onRecentRoomResults.load())
          report(&context->user, status, &rooms);
      } else if (ZoketUserOnFavoriteRoomResults report = user->onFavoriteRoomResults.load()) {
        report(&context->user, status, &rooms);
      }
    }
    QelVector_ZoketRoomInfoDestruct(&rooms);
  }
  ZoketUserSearchContextFree(context);
}

void ZoketUserSearchRoomsQueryCallback(const QelRoomSearchRequest*, const QelSearchResult* result, void* data) {
  ZoketUserRoomsAnswered(ZoketUserRoomAnswer::Search, result, data);
}
void ZoketUserRecentRoomsQueryCallback(const QelRoomSearchRequest*, const QelSearchResult* result, void* data) {
  ZoketUserRoomsAnswered(ZoketUserRoomAnswer::Recent, result, data);
}
void ZoketUserFavoriteRoomsQueryCallback(const QelRoomSearchRequest*, const QelSearchResult* result, void* data) {
  ZoketUserRoomsAnswered(ZoketUserRoomAnswer::Favorite, result, data);
}

// The user search itself: `value(field)` gives each field's value, or null
// to leave the field out.
template <class Value>
QelBool ZoketUserSendUserSearch(ZoketUserImpl* user, const char* text, QelUint index, QelUint pageSize,
                                ZoketUserOnUserSearchResults onResults, Value value) {
  QelSearchService service;
  if (!ZoketUserSearchService(user, 0, &service)) return false;
  QelVector_QelSearchFieldValue pairs;
  QelVector_QelSearchFieldValueConstructDefault(&pairs, user->allocator);
  bool ok = true;
  for (const QelSearchField* field = service.basicFields.begin; ok && field != service.basicFields.end; ++field) {
    const char* given = field->type == QEL_SEARCHFIELDTYPE_Boolean ? "1" : value(QelStringCStr(&field->name));
    if (given == nullptr) continue;
    QelSearchFieldValue pair;
    ok = QelSearchFieldValueConstruct(&pair, QelStringCStr(&field->name), given, user->allocator) != nullptr;
    if (ok) {
      ok = QelVector_QelSearchFieldValuePushBack(&pairs, &pair);
      QelSearchFieldValueDestruct(&pair);
    }
  }
  ZoketUserSearchContext* context = ok ? ZoketUserSearchContextMake(user, text) : nullptr;
  QelBool sent = false;
  if (context != nullptr) {
    if (QelUserSearchRequestConstructWithService(&context->userRequest, &service.name, &pairs, 0,
                                                 ZoketUserSearchUsersQueryCallback, context) == nullptr) {
      ZoketUserSearchContextFree(context);
    } else {
      context->request = ZoketUserSearchContext::Request::User;
      user->onUserSearchResults.store(onResults);
      QelClientUser* client = ZoketUserSearchClient(user);
      sent = client != nullptr && QelClientUserSearchUsers(client, &context->userRequest, static_cast<QelInt>(index),
                                                           static_cast<QelInt>(pageSize));
      if (!sent) ZoketUserSearchContextFree(context);
    }
  }
  QelVector_QelSearchFieldValueDestruct(&pairs);
  QelSearchServiceDestruct(&service);
  return sent;
}

constexpr ZoketUserResultField kZoketUserRoomSearchFields[] = {
    {"id", 0},
    {"type", 0},
    {"name", 0},
    {"subject", 0},
    {"public", 0},
    {"allow_visitor", 0},
    {"num_users", 0},
    {"last_activity_time", 0},
    {"owner", 10},
    {"joined", 10},
    {"online", 10},
    {"messages", 3},
    {"unread_messages", 3},
};

bool ZoketUserRoomResultFields(const ZoketUserResultField* requested, std::size_t count, QelAllocator* allocator,
                               QelVector_QelSharedPtr_QelSearchResultField* fields) {
  for (const ZoketUserResultField* one = requested; one != requested + count; ++one) {
    QelSharedPtr_QelSearchResultField field;
    if (QelSearchResultFieldConstruct(&field, one->name, allocator) == nullptr) return false;
    bool ok = one->max == 0 || QelSearchResultFieldSetMax(&field, one->max) != nullptr;
    ok = ok && QelVector_QelSharedPtr_QelSearchResultFieldPushBack(fields, &field);
    QelSharedPtr_QelSearchResultFieldDestruct(&field);
    if (!ok) return false;
  }
  return true;
}

bool ZoketUserRoomSortKeys(QelAllocator* allocator, QelVector_QelSharedPtr_QelSearchSortKey* keys) {
  QelSharedPtr_QelSearchFieldRef ref;
  if (QelSearchFieldRefConstruct(&ref, "last_activity_time", allocator) == nullptr) return false;
  QelSharedPtr_QelSearchSortKey key;
  bool ok = QelSearchSortKeyConstruct(&key, &ref, allocator) != nullptr;
  if (ok) {
    ok = QelSearchSortKeySetDirection(&key, QEL_SEARCHSORTDIRECTION_Descending) != nullptr &&
         QelVector_QelSharedPtr_QelSearchSortKeyPushBack(keys, &key);
    QelSharedPtr_QelSearchSortKeyDestruct(&key);
  }
  QelSharedPtr_QelSearchFieldRefDestruct(&ref);
  return ok;
}

QelBool ZoketUserSearchRoomsWithQuery(ZoketUserImpl* user, const ZoketUserSearchNode& root,
                                      QelRoomSearchRequestCallback callback, const char* text, QelUint index,
                                      QelUint pageSize) {
  ZoketUserSearchContext* context = ZoketUserSearchContextMake(user, text);
  if (context == nullptr) return false;
  // The answer may come before the send returns: it frees the context.
  context->request = ZoketUserSearchContext::Request::Room;
  if (ZoketUserSendRoomSearch(user, root, kZoketUserRoomSearchFields, std::size(kZoketUserRoomSearchFields), callback,
                              context, index, pageSize, &context->roomRequest))
    return true;
  context->request = ZoketUserSearchContext::Request::None;
  ZoketUserSearchContextFree(context);
  return false;
}

ZoketUserSearchNode ZoketUserTextQuery(const char* text) {
  ZoketUserSearchNode any;
  any.terms = {{"name", text}, {"subject", text}, {"owner", text}};
  return any;
}

// A room search of the text, optionally of one room type only.
QelBool ZoketUserSearchRoomsOfType(ZoketUserImpl* user, const char* log, const char* type, const char* text,
                                   QelUint index, QelUint pageSize, ZoketUserOnRoomSearchResults onResults) {
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, log, static_cast<void*>(user));
  if (text == nullptr) return false;
  ZoketUserSearchNode root = ZoketUserTextQuery(text);
  if (type != nullptr) {
    ZoketUserSearchNode all;
    all.all = true;
    all.terms = {{"type", type, true}};
    all.children = {std::move(root)};
    root = std::move(all);
  }
  user->onRoomSearchResults.store(onResults);
  return ZoketUserSearchRoomsWithQuery(user, root, ZoketUserSearchRoomsQueryCallback, text, index, pageSize);
}

// A room search on one field, with the text as value and as token.
QelBool ZoketUserSearchRoomsWithField(ZoketUserImpl* user, ZoketRoomSearchField field, const char* text, QelUint index,
                                      QelUint pageSize, ZoketUserOnRoomSearchResults onResults) {
  if (text == nullptr) return false;
  QelVector_ZoketRoomSearchField fields;
  QelVector_QelString values;
  QelVector_ZoketRoomSearchFieldConstructDefault(&fields, user->allocator);
  QelVector_QelStringConstructDefault(&values, user->allocator);
  QelString value;
  QelBool sent = false;
  if (QelStringConstructCStr(&value, text, user->allocator) != nullptr) {
    if (QelVector_ZoketRoomSearchFieldPushBack(&fields, &field) && QelVector_QelStringPushBack(&values, &value)) {
      sent = ZoketUserAdvancedSearchRooms(user, &fields, nullptr, &values, text, index, pageSize, onResults);
    }
    QelStringDestruct(&value);
  }
  QelVector_QelStringDestruct(&values);
  QelVector_ZoketRoomSearchFieldDestruct(&fields);
  return sent;
}

// "joined" or "favorite" equal to the user's own id.
QelBool ZoketUserSearchOwnRooms(ZoketUserImpl* user, const char* field, QelRoomSearchRequestCallback callback,
                                QelUint index, QelUint pageSize) {
  ZoketUserSearchNode root;
  {
    qel::MutexLock hold(&user->servicesLock);
    root.terms = {{field, QelStringCStr(&user->id)}};
  }
  return ZoketUserSearchRoomsWithQuery(user, root, callback, "", index, pageSize);
}

}  // namespace

bool ZoketUserSendRoomSearch(ZoketUserImpl* user, const ZoketUserSearchNode& root, const ZoketUserResultField* fields,
                             std::size_t fieldCount, QelRoomSearchRequestCallback callback, void* data, QelUint index,
                             QelUint pageSize, QelRoomSearchRequest* request) {
  QelSearchService service;
  if (!ZoketUserSearchService(user, 1, &service)) return false;
  QelSharedPtr_QelSearchQuery query{};
  QelVector_QelSharedPtr_QelSearchResultField wanted;
  QelVector_QelSharedPtr_QelSearchSortKey keys;
  QelVector_QelSharedPtr_QelSearchResultFieldConstructDefault(&wanted, user->allocator);
  QelVector_QelSharedPtr_QelSearchSortKeyConstructDefault(&keys, user->allocator);
  const bool built = ZoketUserSearchQueryBuild(root, user->allocator, &query) &&
                     ZoketUserRoomResultFields(fields, fieldCount, user->allocator, &wanted) &&
                     ZoketUserRoomSortKeys(user->allocator, &keys) &&
                     QelRoomSearchRequestConstructWithService(request, &service.name, &query, &wanted, &keys, 1,
                                                              callback, data, user->allocator) != nullptr;
  bool sent = false;
  if (built) {
    QelClientUser* client = ZoketUserSearchClient(user);
    sent = client != nullptr &&
           QelClientUserSearchRooms(client, request, static_cast<QelInt>(index), static_cast<QelInt>(pageSize));
    if (!sent) QelRoomSearchRequestDestruct(request);
  }
  if (query.ref != nullptr) QelSharedPtr_QelSearchQueryDestruct(&query);
  QelVector_QelSharedPtr_QelSearchSortKeyDestruct(&keys);
  QelVector_QelSharedPtr_QelSearchResultFieldDestruct(&wanted);
  QelSearchServiceDestruct(&service);
  return sent;
}

QelBool ZoketUserSearchUsers(ZoketUserImpl* user, const char* searchText, QelUint index, QelUint pageSize,
                             ZoketUserOnUserSearchResults onUserSearchResults) {
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserSearchUsers %p", static_cast<void*>(user));
  if (searchText == nullptr) return false;
  return ZoketUserSendUserSearch(user, searchText, index, pageSize, onUserSearchResults,
                                 [&](const char*) { return searchText; });
}

QelBool ZoketUserAdvancedSearchUsers(ZoketUserImpl* user, const QelVector_ZoketUserSearchField* fieldSet,
                                     const QelVector_QelString* fieldValues, const char* searchToken, QelUint index,
                                     QelUint pageSize, ZoketUserOnUserSearchResults onUserSearchResults) {
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserAdvancedSearchUsers %p", static_cast<void*>(user));
  if (fieldSet == nullptr || fieldValues == nullptr) return false;
  const QelSizeT count = static_cast<QelSizeT>(fieldSet->end - fieldSet->begin);
  if (count == 0 || count != static_cast<QelSizeT>(fieldValues->end - fieldValues->begin)) return false;
  static constexpr const char* kNames[] = {"uid", "mail", "displayName", "telephoneNumber"};
  return ZoketUserSendUserSearch(user, searchToken, index, pageSize, onUserSearchResults,
                                 [&](const char* name) -> const char* {
                                   // The value given with the first occurrence of the field's kind.
                                   for (QelSizeT k = 0; k < count; ++k) {
                                     const ZoketUserSearchField kind = fieldSet->begin[k];
                                     if (kind >= 0 && kind < 4 && std::string_view(kNames[kind]) == name) {
                                       return QelStringCStr(&fieldValues->begin[k]);
                                     }
                                   }
                                   return nullptr;
                                 });
}

QelBool ZoketUserSearchRooms(ZoketUserImpl* user, const char* searchText, QelUint index, QelUint pageSize,
                             ZoketUserOnRoomSearchResults onRoomSearchResults) {
  return ZoketUserSearchRoomsOfType(user, "ZoketUserSearchRooms %p", nullptr, searchText, index, pageSize,
                                    onRoomSearchResults);
}

QelBool ZoketUserSearchConversationRooms(ZoketUserImpl* user, const char* searchText, QelUint index, QelUint pageSize,
                                         ZoketUserOnRoomSearchResults onRoomSearchResults) {
  return ZoketUserSearchRoomsOfType(user, "ZoketUserSearchConversationRooms %p", "CONVERSATION", searchText, index,
                                    pageSize, onRoomSearchResults);
}

QelBool ZoketUserSearchTopicRooms(ZoketUserImpl* user, const char* searchText, QelUint index, QelUint pageSize,
                                  ZoketUserOnRoomSearchResults onRoomSearchResults) {
  return ZoketUserSearchRoomsOfType(user, "ZoketUserSearchTopicRooms %p", "TOPIC", searchText, index, pageSize,
                                    onRoomSearchResults);
}

QelBool ZoketUserAdvancedSearchRooms(ZoketUserImpl* user, const QelVector_ZoketRoomSearchField* fieldSet,
                                     const QelVector_ZoketRoomSearchFieldRelation* fieldRelations,
                                     const QelVector_QelString* fieldValues, const char* searchToken, QelUint index,
                                     QelUint pageSize, ZoketUserOnRoomSearchResults onRoomSearchResults) {
  if (fieldSet == nullptr || fieldValues == nullptr) return false;
  const ZoketUserSearchNode root = ZoketUserSearchAdvancedRoomQuery(fieldSet, fieldRelations, fieldValues);
  user->onRoomSearchResults.store(onRoomSearchResults);
  return ZoketUserSearchRoomsWithQuery(user, root, ZoketUserSearchRoomsQueryCallback, searchToken, index, pageSize);
}

QelBool ZoketUserSearchRoomsWithName(ZoketUserImpl* user, const char* searchText, QelUint index, QelUint pageSize,
                                     ZoketUserOnRoomSearchResults onRoomSearchResults) {
  return ZoketUserSearchRoomsWithField(user, ZOKET_ROOMSEARCHFIELD_Name, searchText, index, pageSize,
                                       onRoomSearchResults);
}

QelBool ZoketUserSearchRoomsWithSubject(ZoketUserImpl* user, const char* searchText, QelUint index, QelUint pageSize,
                                        ZoketUserOnRoomSearchResults onRoomSearchResults) {
  return ZoketUserSearchRoomsWithField(user, ZOKET_ROOMSEARCHFIELD_Subject, searchText, index, pageSize,
                                       onRoomSearchResults);
}

QelBool ZoketUserSearchRoomsWithOwner(ZoketUserImpl* user, const char* searchText, QelUint index, QelUint pageSize,
                                      ZoketUserOnRoomSearchResults onRoomSearchResults) {
  return ZoketUserSearchRoomsWithField(user, ZOKET_ROOMSEARCHFIELD_Owner, searchText, index, pageSize,
                                       onRoomSearchResults);
}

QelBool ZoketUserGetRecentRooms(ZoketUserImpl* user, QelUint index, QelUint pageSize,
                                ZoketUserOnRecentRoomResults onRecentRoomResults) {
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserGetRecentRooms %p", static_cast<void*>(user));
  user->onRecentRoomResults.store(onRecentRoomResults);
  return ZoketUserSearchOwnRooms(user, "joined", ZoketUserRecentRoomsQueryCallback, index, pageSize);
}

QelBool ZoketUserGetFavoriteRooms(ZoketUserImpl* user, QelUint index, QelUint pageSize,
                                  ZoketUserOnFavoriteRoomResults onFavoriteRoomResults) {
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserGetFavoriteRooms %p", static_cast<void*>(user));
  user->onFavoriteRoomResults.store(onFavoriteRoomResults);
  return ZoketUserSearchOwnRooms(user, "favorite", ZoketUserFavoriteRoomsQueryCallback, index, pageSize);
}
