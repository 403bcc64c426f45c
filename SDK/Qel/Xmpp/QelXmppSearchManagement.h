// The XMPP service's directory-search manager: asks search services for the
// fields they offer and sends searches to them, in the standard user search
// (jabber:iq:search with legacy fields, a data form and result-set paging)
// and in the product's advanced search (a whole expression with result
// fields, sort keys and paging). Replies are turned into the search model's
// records and handed to the caller's callback, once per accepted request.
//
// The manager is embedded by value in the XMPP service. The service's
// discovery asks each discovered search service for its fields; the client
// user reaches the four requests through `search` (the user signalling
// interface's search sub-interface, counted by the owning service).
//
// A service's fields are those of its latest answer that could be read: a
// second answer replaces the first. A failed answer only makes a service
// known (with no field) when it was not known yet. The owner forgets every
// service at each log-in (QelXmppSearchManagementForgetServices) so that
// entries of services that are gone do not outlive the session.
//
// Threads: requests from any thread, replies on the connection's network
// thread. The lock guards the tables; no callback is called while it is
// held, so a callback may issue further requests. A reply that overtakes the
// recording of its request (the connection answers before the send call has
// returned) is kept aside and handled by the sender once the request is
// recorded. The owner makes sure no reply arrives after Destruct (the
// connection's transactions are gone first); pending callbacks are dropped.
#pragma once

#include "Client/Conference/QelUserSignalingInterface.h"
#include "Client/Model/QelSearch.h"
#include "Os/QelAllocator.h"
#include "Os/QelMutex.h"
#include "Os/QelString.h"
#include "Os/QelUnordered.h"
#include "Types/QelTypes.h"
#include "Xmpp/Bindings/QelXmppStanza.h"

struct QelXmppService;
struct QelXmppSignalingConnection;

// Search types, as the service keeps its lists of search services.
enum : QelUint {
  QEL_XMPPSEARCHTYPE_User = 0,
  QEL_XMPPSEARCHTYPE_Room = 1,
  QEL_XMPPSEARCHTYPE_Message = 2,
};

// The dialect of a pending request.
enum : QelUint {
  QEL_XMPPSEARCHKIND_Basic = 0,
  QEL_XMPPSEARCHKIND_Advanced = 1,
};

// Callbacks receive records that live only during the call. `status` is one
// of the QEL_SEARCHRESULTSTATUS_ values of the search model.
typedef void (*QelXmppSearchFieldsCallback)(const QelString* service, const QelVector_QelSearchField* fields,
                                            QelInt status, void* userData);
typedef void (*QelXmppSearchFieldsAdvancedCallback)(const QelString* service, QelUint searchType,
                                                    const QelSearchFieldsResult* result, void* userData);
// The owner's first search service of a type: false (or an empty address)
// when it knows none, and the connection's server domain is used instead.
typedef QelBool (*QelXmppSearchDefaultServiceFunction)(QelXmppService* service, QelUint searchType, QelString* address);

// One get-fields request in flight.
struct QelXmppSearchFieldsRequest {
  QelString service;
  QelUint kind;        // QEL_XMPPSEARCHKIND_
  QelUint searchType;  // advanced: as the caller gave it; basic: 0
  union {
    QelXmppSearchFieldsCallback basic;
    QelXmppSearchFieldsAdvancedCallback advanced;
  } callback;
  void* userData;
};

// One search in flight, with the manager's own copy of the request.
struct QelXmppSearchPendingRequest {
  QelInt requestId;
  QelUint kind;  // QEL_XMPPSEARCHKIND_
  union {
    QelUserSearchRequest user;  // basic
    QelRoomSearchRequest room;  // advanced
  } request;
};

// One search service that answered a get-fields request: its fields, true
// for a data-form (or advanced) field and false for a legacy element.
QEL_PAIR_DECLARE(QelString, QelBool)
QEL_LIST_DECLARE(QelPair_QelString__QelBool)
QEL_UNORDERED_DECLARE(QelString, QelBool)

struct QelXmppSearchService {
  QelString service;
  QelBool form;  // basic: the answer carried FORM_TYPE; advanced: true
  QelUnordered_QelString__QelBool fields;
};

QelXmppSearchFieldsRequest* QelXmppSearchFieldsRequestConstructCopy(QelXmppSearchFieldsRequest* request,
                                                                    const QelXmppSearchFieldsRequest* source);
QelXmppSearchFieldsRequest* QelXmppSearchFieldsRequestAssign(QelXmppSearchFieldsRequest* request,
                                                             const QelXmppSearchFieldsRequest* source);
void QelXmppSearchFieldsRequestDestruct(QelXmppSearchFieldsRequest* request);
QelXmppSearchPendingRequest* QelXmppSearchPendingRequestConstructCopy(QelXmppSearchPendingRequest* request,
                                                                      const QelXmppSearchPendingRequest* source);
QelXmppSearchPendingRequest* QelXmppSearchPendingRequestAssign(QelXmppSearchPendingRequest* request,
                                                               const QelXmppSearchPendingRequest* source);
void QelXmppSearchPendingRequestDestruct(QelXmppSearchPendingRequest* request);
QelXmppSearchService* QelXmppSearchServiceConstructCopy(QelXmppSearchService* service,
                                                        const QelXmppSearchService* source);
QelXmppSearchService* QelXmppSearchServiceAssign(QelXmppSearchService* service, const QelXmppSearchService* source);
void QelXmppSearchServiceDestruct(QelXmppSearchService* service);

QEL_PAIR_DECLARE(QelUint, QelXmppSearchFieldsRequest)
QEL_LIST_DECLARE(QelPair_QelUint__QelXmppSearchFieldsRequest)
QEL_UNORDERED_DECLARE(QelUint, QelXmppSearchFieldsRequest)
QEL_PAIR_DECLARE(QelUint, QelXmppSearchPendingRequest)
QEL_LIST_DECLARE(QelPair_QelUint__QelXmppSearchPendingRequest)
QEL_UNORDERED_DECLARE(QelUint, QelXmppSearchPendingRequest)
QEL_PAIR_DECLARE(QelString, QelXmppSearchService)
QEL_LIST_DECLARE(QelPair_QelString__QelXmppSearchService)
QEL_UNORDERED_DECLARE(QelString, QelXmppSearchService)

// A reply that arrived before its request was recorded.
struct QelXmppSearchEarlyReply {
  QelUint transaction;
  QelBool answered;  // false: the transaction ended without a reply
  QelXmppIq reply;   // one reference, while answered
};
QEL_VECTOR_DECLARE_PLAIN(QelXmppSearchEarlyReply)

struct QelXmppSearchManagement {
  // The client user's search sub-interface: its count block is the owning
  // service's, set by the owner after construction.
  QelUserSearchInterface search;
  QelXmppService* owner;
  QelMutex lock;
  QelUnordered_QelUint__QelXmppSearchFieldsRequest fieldsRequests;
  QelUnordered_QelUint__QelXmppSearchPendingRequest searchRequests;
  QelUnordered_QelString__QelXmppSearchService services;
  QelXmppSignalingConnection* connection;
  QelXmppService* service;
  QelXmppSearchDefaultServiceFunction defaultService;  // null: the server domain
  QelUint sending;                                     // sends not yet recorded
  QelVector_QelXmppSearchEarlyReply early;
  QelAllocator* allocator;
};

// Null, with nothing kept, when a table cannot be made. `service` is the
// owner (it may be null in tests).
QelXmppSearchManagement* QelXmppSearchManagementConstruct(QelXmppSearchManagement* manager,
                                                          QelXmppSignalingConnection* connection,
                                                          QelXmppService* service, QelAllocator* allocator);
// Drops pending requests without calling their callbacks.
void QelXmppSearchManagementDestruct(QelXmppSearchManagement* manager);
// Where a request without a named service goes (see the callback's type).
void QelXmppSearchManagementSetDefaultService(QelXmppSearchManagement* manager,
                                              QelXmppSearchDefaultServiceFunction function);
// Forgets every known service and its fields: called at each log-in, before
// discovery asks again.
void QelXmppSearchManagementForgetServices(QelXmppSearchManagement* manager);
// The fields known for `service` (a copy; false when it never answered).
QelBool QelXmppSearchManagementGetServiceFields(QelXmppSearchManagement* manager, const char* service,
                                                QelUnordered_QelString__QelBool* fields, QelBool* form);

// Each answers whether the request was sent and recorded; only then does
// exactly one callback follow (unless the manager is destroyed first).
//
// Standard search: the fields of `service`.
QelBool QelXmppSearchManagementGetFields(QelXmppSearchManagement* manager, const QelString* service,
                                         QelXmppSearchFieldsCallback callback, void* userData);
// Standard search with the request's name/value pairs. `index` is the first
// record wanted (0: from the start, not sent); `max` is always sent. A
// request without a service is sent to the first user search service and
// its service member is filled in.
QelBool QelXmppSearchManagementSendRequest(QelXmppSearchManagement* manager, QelUserSearchRequest* request,
                                           QelUint index, QelUint max);
// Advanced search: the form of `service` for a search type (any type other
// than room or message asks for the user form; the callback gets the type
// as given).
QelBool QelXmppSearchManagementGetFieldsAdvanced(QelXmppSearchManagement* manager, const QelString* service,
                                                 QelUint searchType, QelXmppSearchFieldsAdvancedCallback callback,
                                                 void* userData);
// Advanced search of a type (the request records carry none) with the
// request's expression, result fields and sort keys, from record `offset`,
// at most `max` records. A request without a service goes to the first
// service of that type; any type but user, room and message is then refused.
QelBool QelXmppSearchManagementSendRequestAdvanced(QelXmppSearchManagement* manager, QelRoomSearchRequest* request,
                                                   QelUint searchType, QelUint offset, QelUint max);
