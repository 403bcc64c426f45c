#include "Model/QelSearchRequest.h"

#include "Model/Private/QelRollback.h"
#include "Model/Private/QelSearchRequestId.h"

namespace {

using qel::model::Rollback;
using ResultFields = QelVector_QelSharedPtr_QelSearchResultField;
using SortKeys = QelVector_QelSharedPtr_QelSearchSortKey;

QelInt gNextRequestId = 1;

// A copy of `vector`, or an empty vector bound to `allocator` when absent.
template <class V>
bool CopyOrEmpty(V* x, const V* vector, QelAllocator* allocator, V* (*copy)(V*, const V*),
                 V* (*empty)(V*, QelAllocator*)) {
  if (vector == nullptr) return empty(x, allocator) != nullptr;
  return copy(x, vector) != nullptr;
}

}  // namespace

QelInt QelSearchRequestGetNextId() { return qel::search::TakeRequestId(&gNextRequestId); }

// -------------------------------------------------------------- user search

namespace {

QelUserSearchRequest* FinishUserRequest(QelUserSearchRequest* request, const QelVector_QelSearchFieldValue* fieldValues,
                                        QelInt maxResults, QelUserSearchRequestCallback callback, void* userData) {
  if (QelVector_QelSearchFieldValueConstructCopy(&request->fieldValues, fieldValues) == nullptr) {
    QelStringDestruct(&request->service);
    return nullptr;
  }
  request->maxResults = maxResults;
  request->callback = callback;
  request->userData = userData;
  request->requestId = QelSearchRequestGetNextId();
  return request;
}

}  // namespace

QelUserSearchRequest* QelUserSearchRequestConstruct(QelUserSearchRequest* request,
                                                    const QelVector_QelSearchFieldValue* fieldValues, QelInt maxResults,
                                                    QelUserSearchRequestCallback callback, void* userData,
                                                    QelAllocator* allocator) {
  QelStringConstructDefault(&request->service, allocator);
  request->hasService = false;
  return FinishUserRequest(request, fieldValues, maxResults, callback, userData);
}

QelUserSearchRequest* QelUserSearchRequestConstructWithService(QelUserSearchRequest* request, const QelString* service,
                                                               const QelVector_QelSearchFieldValue* fieldValues,
                                                               QelInt maxResults, QelUserSearchRequestCallback callback,
                                                               void* userData) {
  if (QelStringConstructCopy(&request->service, service) == nullptr) return nullptr;
  request->hasService = true;
  return FinishUserRequest(request, fieldValues, maxResults, callback, userData);
}

QelUserSearchRequest* QelUserSearchRequestConstructCopy(QelUserSearchRequest* request,
                                                        const QelUserSearchRequest* source) {
  if (QelStringConstructCopy(&request->service, &source->service) == nullptr) return nullptr;
  if (QelVector_QelSearchFieldValueConstructCopy(&request->fieldValues, &source->fieldValues) == nullptr) {
    QelStringDestruct(&request->service);
    return nullptr;
  }
  request->requestId = source->requestId;
  request->hasService = source->hasService;
  request->maxResults = source->maxResults;
  request->callback = source->callback;
  request->userData = source->userData;
  return request;
}

QelUserSearchRequest* QelUserSearchRequestAssign(QelUserSearchRequest* request, const QelUserSearchRequest* source) {
  if (request == source) return request;
  if (QelStringAssign(&request->service, &source->service) == nullptr) return nullptr;
  if (QelVector_QelSearchFieldValueAssign(&request->fieldValues, &source->fieldValues) == nullptr) return nullptr;
  request->requestId = source->requestId;
  request->hasService = source->hasService;
  request->maxResults = source->maxResults;
  request->callback = source->callback;
  request->userData = source->userData;
  return request;
}

void QelUserSearchRequestDestruct(QelUserSearchRequest* request) {
  QelVector_QelSearchFieldValueDestruct(&request->fieldValues);
  QelStringDestruct(&request->service);
}

// -------------------------------------------------------------- room search

QelRoomSearchRequest* QelRoomSearchRequestConstructWithId(QelRoomSearchRequest* request, const QelString* service,
                                                          QelInt requestId, const QelSharedPtr_QelSearchQuery* query,
                                                          const ResultFields* resultFields, const SortKeys* sortKeys,
                                                          QelInt maxResults, QelRoomSearchRequestCallback callback,
                                                          void* userData, QelAllocator* allocator) {
  Rollback<QelRoomSearchRequest> rollback(request);
  if (service != nullptr ? QelStringConstructCopy(&request->service, service) == nullptr
                         : QelStringConstructDefault(&request->service, allocator) == nullptr)
    return nullptr;
  rollback.Built([](QelRoomSearchRequest* r) { QelStringDestruct(&r->service); });
  if (!CopyOrEmpty(&request->resultFields, resultFields, allocator,
                   &QelVector_QelSharedPtr_QelSearchResultFieldConstructCopy,
                   &QelVector_QelSharedPtr_QelSearchResultFieldConstructDefault))
    return nullptr;
  rollback.Built(
      [](QelRoomSearchRequest* r) { QelVector_QelSharedPtr_QelSearchResultFieldDestruct(&r->resultFields); });
  if (!CopyOrEmpty(&request->sortKeys, sortKeys, allocator, &QelVector_QelSharedPtr_QelSearchSortKeyConstructCopy,
                   &QelVector_QelSharedPtr_QelSearchSortKeyConstructDefault))
    return nullptr;
  QelSharedPtr_QelSearchQueryConstructCopy(&request->query, query);
  request->hasService = service != nullptr;
  request->maxResults = maxResults;
  request->callback = callback;
  request->userData = userData;
  request->requestId = requestId == QEL_SEARCHREQUEST_NEW_ID ? QelSearchRequestGetNextId() : requestId;
  return rollback.Commit();
}

QelRoomSearchRequest* QelRoomSearchRequestConstruct(QelRoomSearchRequest* request,
                                                    const QelSharedPtr_QelSearchQuery* query,
                                                    const ResultFields* resultFields, const SortKeys* sortKeys,
                                                    QelInt maxResults, QelRoomSearchRequestCallback callback,
                                                    void* userData, QelAllocator* allocator) {
  return QelRoomSearchRequestConstructWithId(request, nullptr, QEL_SEARCHREQUEST_NEW_ID, query, resultFields, sortKeys,
                                             maxResults, callback, userData, allocator);
}

QelRoomSearchRequest* QelRoomSearchRequestConstructWithService(QelRoomSearchRequest* request, const QelString* service,
                                                               const QelSharedPtr_QelSearchQuery* query,
                                                               const ResultFields* resultFields,
                                                               const SortKeys* sortKeys, QelInt maxResults,
                                                               QelRoomSearchRequestCallback callback, void* userData,
                                                               QelAllocator* allocator) {
  return QelRoomSearchRequestConstructWithId(request, service, QEL_SEARCHREQUEST_NEW_ID, query, resultFields, sortKeys,
                                             maxResults, callback, userData, allocator);
}

QelRoomSearchRequest* QelRoomSearchRequestConstructCopy(QelRoomSearchRequest* request,
                                                        const QelRoomSearchRequest* source) {
  Rollback<QelRoomSearchRequest> rollback(request);
  if (QelStringConstructCopy(&request->service, &source->service) == nullptr) return nullptr;
  rollback.Built([](QelRoomSearchRequest* r) { QelStringDestruct(&r->service); });
  if (QelVector_QelSharedPtr_QelSearchResultFieldConstructCopy(&request->resultFields, &source->resultFields) ==
      nullptr)
    return nullptr;
  rollback.Built(
      [](QelRoomSearchRequest* r) { QelVector_QelSharedPtr_QelSearchResultFieldDestruct(&r->resultFields); });
  if (QelVector_QelSharedPtr_QelSearchSortKeyConstructCopy(&request->sortKeys, &source->sortKeys) == nullptr)
    return nullptr;
  QelSharedPtr_QelSearchQueryConstructCopy(&request->query, &source->query);
  request->requestId = source->requestId;
  request->hasService = source->hasService;
  request->maxResults = source->maxResults;
  request->callback = source->callback;
  request->userData = source->userData;
  return rollback.Commit();
}

QelRoomSearchRequest* QelRoomSearchRequestAssign(QelRoomSearchRequest* request, const QelRoomSearchRequest* source) {
  if (request == source) return request;
  if (QelStringAssign(&request->service, &source->service) == nullptr) return nullptr;
  QelSharedPtr_QelSearchQueryAssign(&request->query, &source->query);
  if (QelVector_QelSharedPtr_QelSearchResultFieldAssign(&request->resultFields, &source->resultFields) == nullptr)
    return nullptr;
  if (QelVector_QelSharedPtr_QelSearchSortKeyAssign(&request->sortKeys, &source->sortKeys) == nullptr) return nullptr;
  request->requestId = source->requestId;
  request->hasService = source->hasService;
  request->maxResults = source->maxResults;
  request->callback = source->callback;
  request->userData = source->userData;
  return request;
}

void QelRoomSearchRequestDestruct(QelRoomSearchRequest* request) {
  QelVector_QelSharedPtr_QelSearchSortKeyDestruct(&request->sortKeys);
  QelVector_QelSharedPtr_QelSearchResultFieldDestruct(&request->resultFields);
  QelSharedPtr_QelSearchQueryDestruct(&request->query);
  QelStringDestruct(&request->service);
}
