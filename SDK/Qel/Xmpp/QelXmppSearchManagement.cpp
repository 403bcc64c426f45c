#include "Xmpp/QelXmppSearchManagement.h"

#include "Os/QelLog.h"
#include "Os/QelStringTraits.h"
#include "Os/QelUnorderedDefine.h"
#include "Os/QelVectorDefine.h"
#include "Xmpp/Private/QelXmppLog.h"
#include "Xmpp/Private/QelXmppSearchManagementPrivate.h"
#include "Xmpp/QelXmppSignalingConnection.h"

namespace {

constexpr QelSizeT kSearchManagementBuckets = 8;

}  // namespace

// ---------------------------------------------------------------- records

QelXmppSearchFieldsRequest* QelXmppSearchFieldsRequestConstructCopy(QelXmppSearchFieldsRequest* request,
                                                                    const QelXmppSearchFieldsRequest* source) {
  if (QelStringConstructCopy(&request->service, &source->service) == nullptr) return nullptr;
  request->kind = source->kind;
  request->searchType = source->searchType;
  request->callback = source->callback;
  request->userData = source->userData;
  return request;
}

QelXmppSearchFieldsRequest* QelXmppSearchFieldsRequestAssign(QelXmppSearchFieldsRequest* request,
                                                             const QelXmppSearchFieldsRequest* source) {
  if (QelStringAssign(&request->service, &source->service) == nullptr) return nullptr;
  request->kind = source->kind;
  request->searchType = source->searchType;
  request->callback = source->callback;
  request->userData = source->userData;
  return request;
}

void QelXmppSearchFieldsRequestDestruct(QelXmppSearchFieldsRequest* request) { QelStringDestruct(&request->service); }

QelXmppSearchPendingRequest* QelXmppSearchPendingRequestConstructCopy(QelXmppSearchPendingRequest* request,
                                                                      const QelXmppSearchPendingRequest* source) {
  request->requestId = source->requestId;
  request->kind = source->kind;
  const bool copied = source->kind == QEL_XMPPSEARCHKIND_Basic
                          ? QelUserSearchRequestConstructCopy(&request->request.user, &source->request.user) != nullptr
                          : QelRoomSearchRequestConstructCopy(&request->request.room, &source->request.room) != nullptr;
  return copied ? request : nullptr;
}

QelXmppSearchPendingRequest* QelXmppSearchPendingRequestAssign(QelXmppSearchPendingRequest* request,
                                                               const QelXmppSearchPendingRequest* source) {
  if (request == source) return request;
  QelXmppSearchPendingRequest copy;
  if (QelXmppSearchPendingRequestConstructCopy(&copy, source) == nullptr) return nullptr;
  QelXmppSearchPendingRequestDestruct(request);
  *request = copy;  // the copy's members move over whole
  return request;
}

void QelXmppSearchPendingRequestDestruct(QelXmppSearchPendingRequest* request) {
  if (request->kind == QEL_XMPPSEARCHKIND_Basic) {
    QelUserSearchRequestDestruct(&request->request.user);
  } else {
    QelRoomSearchRequestDestruct(&request->request.room);
  }
}

QelXmppSearchService* QelXmppSearchServiceConstructCopy(QelXmppSearchService* service,
                                                        const QelXmppSearchService* source) {
  if (QelStringConstructCopy(&service->service, &source->service) == nullptr) return nullptr;
  if (QelUnordered_QelString__QelBoolConstructCopy(&service->fields, &source->fields) == nullptr) {
    QelStringDestruct(&service->service);
    return nullptr;
  }
  service->form = source->form;
  return service;
}

QelXmppSearchService* QelXmppSearchServiceAssign(QelXmppSearchService* service, const QelXmppSearchService* source) {
  if (QelStringAssign(&service->service, &source->service) == nullptr ||
      QelUnordered_QelString__QelBoolAssign(&service->fields, &source->fields) == nullptr) {
    return nullptr;
  }
  service->form = source->form;
  return service;
}

void QelXmppSearchServiceDestruct(QelXmppSearchService* service) {
  QelUnordered_QelString__QelBoolDestruct(&service->fields);
  QelStringDestruct(&service->service);
}

QEL_RECORD_ELEMENT(QelXmppSearchFieldsRequest)
QEL_RECORD_ELEMENT(QelXmppSearchPendingRequest)
QEL_RECORD_ELEMENT(QelXmppSearchService)
QEL_PLAIN_ELEMENT(QelXmppSearchEarlyReply)
QEL_UNORDERED_DEFINE(QelString, QelBool)
QEL_UNORDERED_DEFINE(QelUint, QelXmppSearchFieldsRequest)
QEL_UNORDERED_DEFINE(QelUint, QelXmppSearchPendingRequest)
QEL_UNORDERED_DEFINE(QelString, QelXmppSearchService)
QEL_VECTOR_DEFINE(QelXmppSearchEarlyReply)

// ------------------------------------------------------------ shared parts

namespace qel::xmpp {

const SearchFailureTexts kSearchFieldsFailure = {"Search field query failed for server: %s, error code: %u",
                                                 "Search field query failed for server: %s, reason: %s",
                                                 "Search field query failed for server: %s, Unknown error"};
const SearchFailureTexts kSearchAdvancedFieldsFailure = {
    "Advanced search field query failed for server: %s, error code: %u",
    "Advanced search field query failed for server: %s, reason: %s",
    "Advanced search field query failed for server: %s, Unknown error"};
const SearchFailureTexts kSearchRequestFailure = {"Search request failed for ID: %u, error code: %u",
                                                  "Search request failed for ID: %u, reason: %s",
                                                  "Search request failed for ID: %u, Unknown error"};
const SearchFailureTexts kSearchAdvancedRequestFailure = {"Advanced search request failed for ID: %u, error code: %u",
                                                          "Advanced search request failed for ID: %u, reason: %s",
                                                          "Advanced search request failed for ID: %u, Unknown error"};

QelUint SearchNumberHash(const QelUint* key) { return *key; }

QelUnordered_QelString__QelBool* SearchFieldTableConstruct(QelUnordered_QelString__QelBool* table,
                                                           QelAllocator* allocator) {
  return QelUnordered_QelString__QelBoolConstruct(table, QelStringHash, kSearchManagementBuckets, allocator, allocator);
}

bool SearchFieldTableSet(QelUnordered_QelString__QelBool* table, const QelString* name, QelBool value, bool upgrade) {
  auto* node = QelUnordered_QelString__QelBoolFind(table, name);
  if (node != QelUnordered_QelString__QelBoolEnd(table)) {
    if (upgrade && value) node->element.second = true;
    return true;
  }
  QelPair_QelString__QelBool pair{*name, value};  // the key is copied by the insert
  return QelUnordered_QelString__QelBoolInsert(table, &pair).second;
}

QelInt SearchCheckReply(const QelXmppIq* reply, const SearchFailureTexts& texts, const QelString* service, QelUint id,
                        const QelXmppIqPayload** payload) {
  *payload = QelXmppIqGetPayload(reply);
  const QelXmppStanzaError* error = QelXmppIqGetError(reply);
  if (error == nullptr) return *payload != nullptr ? -1 : QEL_SEARCHRESULTSTATUS_BadReply;
  const QelUint16* code = QelXmppStanzaErrorGetCode(error);
  const QelXmppStanzaErrorText* text = QelXmppStanzaErrorGetText(error);
  const QelInt category = SignalingCategory();
  const char* subject = service != nullptr ? QelStringCStr(service) : nullptr;
  if (code != nullptr) {
    if (subject != nullptr) {
      QEL_LOG(QEL_LOGLEVEL_Error, category, texts.code, subject, QelUint(*code));
    } else {
      QEL_LOG(QEL_LOGLEVEL_Error, category, texts.code, id, QelUint(*code));
    }
  }
  if (text != nullptr) {
    const QelString* value = QelXmppStanzaErrorTextGetValue(text);
    const char* reason = value != nullptr ? QelStringCStr(value) : "";
    if (subject != nullptr) {
      QEL_LOG(QEL_LOGLEVEL_Error, category, texts.reason, subject, reason);
    } else {
      QEL_LOG(QEL_LOGLEVEL_Error, category, texts.reason, id, reason);
    }
  } else if (code == nullptr) {
    if (subject != nullptr) {
      QEL_LOG(QEL_LOGLEVEL_Error, category, texts.unknown, subject);
    } else {
      QEL_LOG(QEL_LOGLEVEL_Error, category, texts.unknown, id);
    }
  }
  return QEL_SEARCHRESULTSTATUS_ServiceError;
}

bool SearchChooseService(QelXmppSearchManagement* manager, QelString* service, QelBool* hasService, QelInt requestId,
                         QelUint type) {
  if (!*hasService) {
    if (type > QEL_XMPPSEARCHTYPE_Message) {
      QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Invalid type for search ID: %u, type: %u", QelUint(requestId),
              type);
      return false;
    }
    QelString address;
    QelStringConstructDefault(&address, manager->allocator);
    const bool known = manager->defaultService != nullptr &&
                       manager->defaultService(manager->service, type, &address) && !QelStringIsEmpty(&address);
    const bool chosen =
        known ? QelStringAssign(service, &address) != nullptr
              : manager->connection == nullptr || QelStringAssign(service, &manager->connection->domain) != nullptr;
    QelStringDestruct(&address);
    if (!chosen) return false;
    *hasService = true;
  }
  return !QelStringIsEmpty(service);
}

QelXmppSearchService* SearchFindService(QelXmppSearchManagement* manager, const QelString* service) {
  auto* node = QelUnordered_QelString__QelXmppSearchServiceFind(&manager->services, service);
  return node != QelUnordered_QelString__QelXmppSearchServiceEnd(&manager->services) ? &node->element.second : nullptr;
}

namespace {

// Enters the answer's fields for `service`: a read answer replaces what was
// known, a failed one only makes an unknown service known.
void SearchEnterService(QelXmppSearchManagement* manager, const QelString* service, QelBool form,
                        QelUnordered_QelString__QelBool* fields, QelInt status) {
  QelXmppSearchService* known = SearchFindService(manager, service);
  if (known != nullptr) {
    // A newer answer that could be read is what the service offers now.
    if (status != QEL_SEARCHRESULTSTATUS_Success) return;
    if (QelUnordered_QelString__QelBoolSwap(&known->fields, fields)) known->form = form;
    return;
  }
  // A table's nodes hang off its own head, so the entry goes in with an
  // empty table that then takes the answer's.
  QelPair_QelString__QelXmppSearchService entry;
  entry.first = *service;  // the insert copies the texts
  entry.second.service = *service;
  entry.second.form = form;
  if (SearchFieldTableConstruct(&entry.second.fields, manager->allocator) == nullptr) return;
  auto inserted = QelUnordered_QelString__QelXmppSearchServiceInsert(&manager->services, &entry);
  QelUnordered_QelString__QelBoolDestruct(&entry.second.fields);
  if (inserted.second) QelUnordered_QelString__QelBoolSwap(&inserted.first->element.second.fields, fields);
}

// Under the lock, from a processor that found no record: keeps the reply
// for a sender that has not recorded its request yet.
void SearchParkEarlyReply(QelXmppSearchManagement* manager, QelUint number, const QelXmppIq* reply) {
  if (manager->sending == 0) return;
  QelXmppSearchEarlyReply early{number, reply != nullptr, {}};
  if (reply != nullptr && QelXmppIqConstructCopy(&early.reply, reply) == nullptr) return;
  if (!QelVector_QelXmppSearchEarlyReplyPushBack(&manager->early, &early) && reply != nullptr) {
    QelXmppIqDestruct(&early.reply);
  }
}

// Takes the reply kept for `number`, if one came early.
bool SearchTakeEarlyReply(QelXmppSearchManagement* manager, QelUint number, QelXmppSearchEarlyReply* taken) {
  for (QelXmppSearchEarlyReply* it = manager->early.begin; it != manager->early.end; ++it) {
    if (it->transaction != number) continue;
    *taken = *it;
    QelVector_QelXmppSearchEarlyReplyErase(&manager->early, it);
    return true;
  }
  return false;
}

void SearchDropEarlyReplies(QelXmppSearchManagement* manager) {
  for (QelXmppSearchEarlyReply* it = manager->early.begin; it != manager->early.end; ++it) {
    if (it->answered) QelXmppIqDestruct(&it->reply);
  }
  QelVector_QelXmppSearchEarlyReplyClear(&manager->early);
}

}  // namespace

bool SearchSendAndRecord(QelXmppSearchManagement* manager, const QelString* to, QelXmppIqAttrsType type,
                         const QelXmppIqPayload* payload, QelTransactionResponseCallback callback,
                         SearchReplyProcessor process, SearchRecordInserter insert, const void* record,
                         const char* failure) {
  QelXmppIq iq;
  if (QelXmppIqConstructWithId(&iq, "1", type, manager->allocator) == nullptr) return false;
  const bool built = QelXmppIqSetTo(&iq, to) != nullptr && QelXmppIqSetPayload(&iq, payload) != nullptr;
  QelTransaction* transaction = nullptr;
  if (built) {
    {
      MutexLock hold(&manager->lock);
      ++manager->sending;
    }
    transaction = manager->connection != nullptr
                      ? QelXmppSignalingConnectionSendIq(manager->connection, &iq, callback, manager)
                      : nullptr;
  }
  QelXmppIqDestruct(&iq);
  if (!built) return false;
  if (transaction == nullptr) {
    MutexLock hold(&manager->lock);
    if (--manager->sending == 0) SearchDropEarlyReplies(manager);
    QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), failure, QelStringCStr(to));
    return false;
  }
  const QelUint number = QelTransactionGetNumber(transaction);
  QelTransactionRemoveReference(transaction);
  bool recorded = false;
  bool early = false;
  QelXmppSearchEarlyReply taken{};
  {
    MutexLock hold(&manager->lock);
    recorded = insert(manager, number, record);
    early = SearchTakeEarlyReply(manager, number, &taken);
    if (--manager->sending == 0) SearchDropEarlyReplies(manager);
  }
  if (early) {
    if (recorded) process(manager, number, taken.answered ? &taken.reply : nullptr);
    if (taken.answered) QelXmppIqDestruct(&taken.reply);
  }
  return recorded;
}

namespace {

bool SearchFieldsOutcomeConstruct(SearchFieldsOutcome* outcome, QelAllocator* allocator) {
  outcome->form = false;
  QelVector_QelSearchFieldConstructDefault(&outcome->fields, allocator);
  QelVector_QelSharedPtr_QelSearchFieldDescriptionConstructDefault(&outcome->returnFields, allocator);
  QelVector_QelSharedPtr_QelSearchFieldDescriptionConstructDefault(&outcome->orderByFields, allocator);
  if (SearchFieldTableConstruct(&outcome->table, allocator) != nullptr) return true;
  QelVector_QelSharedPtr_QelSearchFieldDescriptionDestruct(&outcome->orderByFields);
  QelVector_QelSharedPtr_QelSearchFieldDescriptionDestruct(&outcome->returnFields);
  QelVector_QelSearchFieldDestruct(&outcome->fields);
  return false;
}

void SearchFieldsOutcomeDestruct(SearchFieldsOutcome* outcome) {
  QelUnordered_QelString__QelBoolDestruct(&outcome->table);
  QelVector_QelSharedPtr_QelSearchFieldDescriptionDestruct(&outcome->orderByFields);
  QelVector_QelSharedPtr_QelSearchFieldDescriptionDestruct(&outcome->returnFields);
  QelVector_QelSearchFieldDestruct(&outcome->fields);
}

}  // namespace

void SearchFieldsReply(QelXmppSearchManagement* manager, QelUint number, const QelXmppIq* reply) {
  QelPair_QelUint__QelXmppSearchFieldsRequest* entry = nullptr;
  SearchFieldsOutcome outcome;
  bool built = false;
  QelInt status = QEL_SEARCHRESULTSTATUS_NoReply;
  {
    MutexLock hold(&manager->lock);
    auto* node = QelUnordered_QelUint__QelXmppSearchFieldsRequestFind(&manager->fieldsRequests, &number);
    if (node == QelUnordered_QelUint__QelXmppSearchFieldsRequestEnd(&manager->fieldsRequests)) {
      SearchParkEarlyReply(manager, number, reply);
      return;
    }
    entry = &node->element;
    built = SearchFieldsOutcomeConstruct(&outcome, manager->allocator);
    if (!built) {
      status = QEL_SEARCHRESULTSTATUS_BadReply;
    } else if (reply != nullptr) {
      const QelXmppSearchFieldsRequest* record = &entry->second;
      status = record->kind == QEL_XMPPSEARCHKIND_Basic
                   ? SearchReadBasicFields(manager, reply, &record->service, &outcome)
                   : SearchReadAdvancedFields(manager, reply, &record->service, &outcome);
      SearchEnterService(manager, &record->service, record->kind == QEL_XMPPSEARCHKIND_Basic ? outcome.form : true,
                         &outcome.table, status);
    }
  }
  // The record stays in its table (its node does not move) until the
  // callback has returned; only this handler removes it.
  const QelXmppSearchFieldsRequest* record = &entry->second;
  if (record->kind == QEL_XMPPSEARCHKIND_Basic) {
    if (record->callback.basic != nullptr) {
      QelVector_QelSearchField empty;
      if (!built) QelVector_QelSearchFieldConstructDefault(&empty, manager->allocator);
      record->callback.basic(&record->service, built ? &outcome.fields : &empty, status, record->userData);
      if (!built) QelVector_QelSearchFieldDestruct(&empty);
    }
  } else if (record->callback.advanced != nullptr) {
    QelSearchFieldsResult result;
    const bool made =
        built ? QelSearchFieldsResultConstructFromParts(&result, &outcome.fields, &outcome.returnFields,
                                                        &outcome.orderByFields, status, manager->allocator) != nullptr
              : QelSearchFieldsResultConstruct(&result, manager->allocator) != nullptr;
    if (made) {
      result.status = status;
      record->callback.advanced(&record->service, record->searchType, &result, record->userData);
      QelSearchFieldsResultDestruct(&result);
    }
  }
  {
    MutexLock hold(&manager->lock);
    QelUnordered_QelUint__QelXmppSearchFieldsRequestEraseKey(&manager->fieldsRequests, &number);
  }
  if (built) SearchFieldsOutcomeDestruct(&outcome);
}

void SearchResultReply(QelXmppSearchManagement* manager, QelUint number, const QelXmppIq* reply) {
  QelPair_QelUint__QelXmppSearchPendingRequest* entry = nullptr;
  QelSearchResult result;
  bool built = false;
  {
    MutexLock hold(&manager->lock);
    auto* node = QelUnordered_QelUint__QelXmppSearchPendingRequestFind(&manager->searchRequests, &number);
    if (node == QelUnordered_QelUint__QelXmppSearchPendingRequestEnd(&manager->searchRequests)) {
      SearchParkEarlyReply(manager, number, reply);
      return;
    }
    entry = &node->element;
    built = QelSearchResultConstruct(&result, manager->allocator) != nullptr;
    if (built) {
      const QelXmppSearchPendingRequest* record = &entry->second;
      result.status = reply == nullptr ? QEL_SEARCHRESULTSTATUS_NoReply
                      : record->kind == QEL_XMPPSEARCHKIND_Basic
                          ? SearchReadBasicResult(manager, reply, record->requestId, &result)
                          : SearchReadAdvancedResult(manager, reply, record->requestId, &result);
    }
  }
  const QelXmppSearchPendingRequest* record = &entry->second;
  if (built) {
    if (record->kind == QEL_XMPPSEARCHKIND_Basic) {
      if (record->request.user.callback != nullptr) {
        record->request.user.callback(&record->request.user, &result, record->request.user.userData);
      }
    } else if (record->request.room.callback != nullptr) {
      record->request.room.callback(&record->request.room, &result, record->request.room.userData);
    }
  }
  {
    MutexLock hold(&manager->lock);
    QelUnordered_QelUint__QelXmppSearchPendingRequestEraseKey(&manager->searchRequests, &number);
  }
  if (built) QelSearchResultDestruct(&result);
}

bool SearchInsertFieldsRequest(QelXmppSearchManagement* manager, QelUint number, const void* record) {
  QelPair_QelUint__QelXmppSearchFieldsRequest pair{number, *static_cast<const QelXmppSearchFieldsRequest*>(record)};
  return QelUnordered_QelUint__QelXmppSearchFieldsRequestInsert(&manager->fieldsRequests, &pair).second;
}

bool SearchInsertPendingRequest(QelXmppSearchManagement* manager, QelUint number, const void* record) {
  QelPair_QelUint__QelXmppSearchPendingRequest pair{number, *static_cast<const QelXmppSearchPendingRequest*>(record)};
  return QelUnordered_QelUint__QelXmppSearchPendingRequestInsert(&manager->searchRequests, &pair).second;
}

}  // namespace qel::xmpp

// ------------------------------------------------------------ the manager

namespace {

struct SearchManagementCompletion {
  QelUserSearchFieldsCompletion completion;
  void* context;
  QelAllocator* allocator;
};

SearchManagementCompletion* SearchManagementNewCompletion(QelXmppSearchManagement* manager,
                                                          QelUserSearchFieldsCompletion completion, void* context) {
  auto* block = static_cast<SearchManagementCompletion*>(
      QelAllocatorAllocate(manager->allocator, sizeof(SearchManagementCompletion)));
  if (block != nullptr) *block = {completion, context, manager->allocator};
  return block;
}

void SearchManagementFreeCompletion(SearchManagementCompletion* block) {
  QelAllocatorDeallocate(block->allocator, block, sizeof *block);
}

void SearchManagementBasicFieldsDone(const QelString*, const QelVector_QelSearchField* fields, QelInt status,
                                     void* userData) {
  auto* block = static_cast<SearchManagementCompletion*>(userData);
  QelSearchFieldsResult result;
  const bool built =
      QelSearchFieldsResultConstructFromParts(&result, fields, nullptr, nullptr, status, block->allocator) != nullptr;
  if (block->completion != nullptr) block->completion(block->context, built ? &result : nullptr, status);
  if (built) QelSearchFieldsResultDestruct(&result);
  SearchManagementFreeCompletion(block);
}

void SearchManagementAdvancedFieldsDone(const QelString*, QelUint, const QelSearchFieldsResult* result,
                                        void* userData) {
  auto* block = static_cast<SearchManagementCompletion*>(userData);
  if (block->completion != nullptr) block->completion(block->context, result, result->status);
  SearchManagementFreeCompletion(block);
}

QelXmppSearchManagement* SearchManagementOf(QelUserSearchInterface* search) {
  return reinterpret_cast<QelXmppSearchManagement*>(search);
}

QelBool SearchManagementGetFieldsSlot(QelUserSearchInterface* search, const char* service,
                                      QelUserSearchFieldsCompletion completion, void* context) {
  QelXmppSearchManagement* manager = SearchManagementOf(search);
  SearchManagementCompletion* block = SearchManagementNewCompletion(manager, completion, context);
  if (block == nullptr) return false;
  QelString address;
  const bool sent =
      QelStringConstructCStr(&address, service != nullptr ? service : "", manager->allocator) != nullptr &&
      QelXmppSearchManagementGetFields(manager, &address, SearchManagementBasicFieldsDone, block);
  QelStringDestruct(&address);
  if (!sent) SearchManagementFreeCompletion(block);
  return sent;
}

QelBool SearchManagementSendRequestSlot(QelUserSearchInterface* search, const QelUserSearchRequest* request,
                                        QelInt index, QelInt pageSize) {
  QelUserSearchRequest copy;
  if (request == nullptr || QelUserSearchRequestConstructCopy(&copy, request) == nullptr) return false;
  const QelBool sent = QelXmppSearchManagementSendRequest(
      SearchManagementOf(search), &copy, QelUint(index < 0 ? 0 : index), QelUint(pageSize < 0 ? 0 : pageSize));
  QelUserSearchRequestDestruct(&copy);
  return sent;
}

QelBool SearchManagementGetFieldsAdvancedSlot(QelUserSearchInterface* search, const char* service, QelInt kind,
                                              QelUserSearchFieldsCompletion completion, void* context) {
  QelXmppSearchManagement* manager = SearchManagementOf(search);
  SearchManagementCompletion* block = SearchManagementNewCompletion(manager, completion, context);
  if (block == nullptr) return false;
  QelString address;
  const bool sent =
      QelStringConstructCStr(&address, service != nullptr ? service : "", manager->allocator) != nullptr &&
      QelXmppSearchManagementGetFieldsAdvanced(manager, &address, QelUint(kind), SearchManagementAdvancedFieldsDone,
                                               block);
  QelStringDestruct(&address);
  if (!sent) SearchManagementFreeCompletion(block);
  return sent;
}

// The client user's room searches, conversation-room and room-message
// look-ups all come through here; their requests carry no type, so they go
// to the room search service unless they name one.
QelBool SearchManagementSendRequestAdvancedSlot(QelUserSearchInterface* search, const QelRoomSearchRequest* request,
                                                QelInt index, QelInt pageSize) {
  QelRoomSearchRequest copy;
  if (request == nullptr || QelRoomSearchRequestConstructCopy(&copy, request) == nullptr) return false;
  const QelBool sent =
      QelXmppSearchManagementSendRequestAdvanced(SearchManagementOf(search), &copy, QEL_XMPPSEARCHTYPE_Room,
                                                 QelUint(index < 0 ? 0 : index), QelUint(pageSize < 0 ? 0 : pageSize));
  QelRoomSearchRequestDestruct(&copy);
  return sent;
}

constexpr QelUserSearchInterfaceFunctions kSearchManagementFunctions = {
    &SearchManagementGetFieldsSlot, &SearchManagementSendRequestSlot, &SearchManagementGetFieldsAdvancedSlot,
    &SearchManagementSendRequestAdvancedSlot};

}  // namespace

static_assert(offsetof(QelXmppSearchManagement, search) == 0, "the interface's address is the manager's");

QelXmppSearchManagement* QelXmppSearchManagementConstruct(QelXmppSearchManagement* manager,
                                                          QelXmppSignalingConnection* connection,
                                                          QelXmppService* service, QelAllocator* allocator) {
  manager->search.functions = &kSearchManagementFunctions;
  manager->search.refCount = nullptr;
  manager->owner = service;
  if (QelMutexConstruct(&manager->lock) == nullptr) return nullptr;
  if (QelUnordered_QelUint__QelXmppSearchFieldsRequestConstruct(&manager->fieldsRequests, qel::xmpp::SearchNumberHash,
                                                                kSearchManagementBuckets, allocator,
                                                                allocator) == nullptr) {
    QelMutexDestruct(&manager->lock);
    return nullptr;
  }
  if (QelUnordered_QelUint__QelXmppSearchPendingRequestConstruct(&manager->searchRequests, qel::xmpp::SearchNumberHash,
                                                                 kSearchManagementBuckets, allocator,
                                                                 allocator) == nullptr) {
    QelUnordered_QelUint__QelXmppSearchFieldsRequestDestruct(&manager->fieldsRequests);
    QelMutexDestruct(&manager->lock);
    return nullptr;
  }
  if (QelUnordered_QelString__QelXmppSearchServiceConstruct(&manager->services, QelStringHash, kSearchManagementBuckets,
                                                            allocator, allocator) == nullptr) {
    QelUnordered_QelUint__QelXmppSearchPendingRequestDestruct(&manager->searchRequests);
    QelUnordered_QelUint__QelXmppSearchFieldsRequestDestruct(&manager->fieldsRequests);
    QelMutexDestruct(&manager->lock);
    return nullptr;
  }
  QelVector_QelXmppSearchEarlyReplyConstructDefault(&manager->early, allocator);
  manager->connection = connection;
  manager->service = service;
  manager->defaultService = nullptr;
  manager->sending = 0;
  manager->allocator = allocator;
  return manager;
}

void QelXmppSearchManagementDestruct(QelXmppSearchManagement* manager) {
  qel::xmpp::SearchDropEarlyReplies(manager);
  QelVector_QelXmppSearchEarlyReplyDestruct(&manager->early);
  QelUnordered_QelString__QelXmppSearchServiceDestruct(&manager->services);
  QelUnordered_QelUint__QelXmppSearchPendingRequestDestruct(&manager->searchRequests);
  QelUnordered_QelUint__QelXmppSearchFieldsRequestDestruct(&manager->fieldsRequests);
  QelMutexDestruct(&manager->lock);
}

void QelXmppSearchManagementSetDefaultService(QelXmppSearchManagement* manager,
                                              QelXmppSearchDefaultServiceFunction function) {
  qel::MutexLock hold(&manager->lock);
  manager->defaultService = function;
}

void QelXmppSearchManagementForgetServices(QelXmppSearchManagement* manager) {
  qel::MutexLock hold(&manager->lock);
  QelUnordered_QelString__QelXmppSearchServiceClear(&manager->services);
}

QelBool QelXmppSearchManagementGetServiceFields(QelXmppSearchManagement* manager, const char* service,
                                                QelUnordered_QelString__QelBool* fields, QelBool* form) {
  QelString address;
  if (QelStringConstructCStr(&address, service != nullptr ? service : "", manager->allocator) == nullptr) return false;
  bool copied = false;
  {
    qel::MutexLock hold(&manager->lock);
    const QelXmppSearchService* known = qel::xmpp::SearchFindService(manager, &address);
    if (known != nullptr && QelUnordered_QelString__QelBoolConstructCopy(fields, &known->fields) != nullptr) {
      *form = known->form;
      copied = true;
    }
  }
  QelStringDestruct(&address);
  return copied;
}
