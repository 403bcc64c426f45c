// The requests that carry a directory search from the client API to a
// signalling service: a form search by field values (user search) and an
// advanced search with a query, requested result fields, sort keys and a
// result limit (room search). The service keeps a copy under the request's
// identifier and calls the callback with the request and the result.
//
// Constructors return the request, or null with nothing left allocated (and
// no identifier taken) when memory runs out.
#pragma once

#include "Model/QelSearchExpression.h"
#include "Model/QelSearchResult.h"
#include "Model/QelSearchResultField.h"
#include "Model/QelSearchSortKey.h"
#include "Os/QelString.h"

// Request identifiers from one process-wide counter: 1, 2, ... through the
// negative values, never 0 or -1. Safe from any thread.
QelInt QelSearchRequestGetNextId();

struct QelUserSearchRequest;
struct QelRoomSearchRequest;
typedef void (*QelUserSearchRequestCallback)(const QelUserSearchRequest* request, const QelSearchResult* result,
                                             void* userData);
typedef void (*QelRoomSearchRequestCallback)(const QelRoomSearchRequest* request, const QelSearchResult* result,
                                             void* userData);

struct QelUserSearchRequest {
  QelInt requestId;
  QelString service;  // the search service to ask; empty when none was named
  QelBool hasService;
  QelVector_QelSearchFieldValue fieldValues;
  QelInt maxResults;
  QelUserSearchRequestCallback callback;  // not owned
  void* userData;                         // not owned
};

QelUserSearchRequest* QelUserSearchRequestConstruct(QelUserSearchRequest* request,
                                                    const QelVector_QelSearchFieldValue* fieldValues, QelInt maxResults,
                                                    QelUserSearchRequestCallback callback, void* userData,
                                                    QelAllocator* allocator);
QelUserSearchRequest* QelUserSearchRequestConstructWithService(QelUserSearchRequest* request, const QelString* service,
                                                               const QelVector_QelSearchFieldValue* fieldValues,
                                                               QelInt maxResults, QelUserSearchRequestCallback callback,
                                                               void* userData);
// Copies keep the identifier of their source.
QelUserSearchRequest* QelUserSearchRequestConstructCopy(QelUserSearchRequest* request,
                                                        const QelUserSearchRequest* source);
QelUserSearchRequest* QelUserSearchRequestAssign(QelUserSearchRequest* request, const QelUserSearchRequest* source);
void QelUserSearchRequestDestruct(QelUserSearchRequest* request);

struct QelRoomSearchRequest {
  QelInt requestId;
  QelString service;
  QelBool hasService;
  QelSharedPtr_QelSearchQuery query;  // one reference held
  QelVector_QelSharedPtr_QelSearchResultField resultFields;
  QelVector_QelSharedPtr_QelSearchSortKey sortKeys;
  QelInt maxResults;
  QelRoomSearchRequestCallback callback;  // not owned
  void* userData;                         // not owned
};

// Asks for a new identifier.
constexpr QelInt QEL_SEARCHREQUEST_NEW_ID = -1;

// `service`, `resultFields` and `sortKeys` may be null; absent vectors become
// empty ones bound to the allocator. A `requestId` of QEL_SEARCHREQUEST_NEW_ID
// takes a new identifier once every member is built.
QelRoomSearchRequest* QelRoomSearchRequestConstructWithId(
    QelRoomSearchRequest* request, const QelString* service, QelInt requestId, const QelSharedPtr_QelSearchQuery* query,
    const QelVector_QelSharedPtr_QelSearchResultField* resultFields,
    const QelVector_QelSharedPtr_QelSearchSortKey* sortKeys, QelInt maxResults, QelRoomSearchRequestCallback callback,
    void* userData, QelAllocator* allocator);
QelRoomSearchRequest* QelRoomSearchRequestConstruct(QelRoomSearchRequest* request,
                                                    const QelSharedPtr_QelSearchQuery* query,
                                                    const QelVector_QelSharedPtr_QelSearchResultField* resultFields,
                                                    const QelVector_QelSharedPtr_QelSearchSortKey* sortKeys,
                                                    QelInt maxResults, QelRoomSearchRequestCallback callback,
                                                    void* userData, QelAllocator* allocator);
QelRoomSearchRequest* QelRoomSearchRequestConstructWithService(
    QelRoomSearchRequest* request, const QelString* service, const QelSharedPtr_QelSearchQuery* query,
    const QelVector_QelSharedPtr_QelSearchResultField* resultFields,
    const QelVector_QelSharedPtr_QelSearchSortKey* sortKeys, QelInt maxResults, QelRoomSearchRequestCallback callback,
    void* userData, QelAllocator* allocator);
QelRoomSearchRequest* QelRoomSearchRequestConstructCopy(QelRoomSearchRequest* request,
                                                        const QelRoomSearchRequest* source);
// Null at the first member that cannot be assigned.
QelRoomSearchRequest* QelRoomSearchRequestAssign(QelRoomSearchRequest* request, const QelRoomSearchRequest* source);
void QelRoomSearchRequestDestruct(QelRoomSearchRequest* request);
