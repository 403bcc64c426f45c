// The parts of the user's searches that need no technology: the queries the
// room searches send, and the records the answers become.
#pragma once

#include "Api/ZoketUser.h"
#include "Client/Model/QelSearchRequest.h"

#include <cstddef>
#include <string>
#include <vector>

// A condition of the query: a field, a value and, when `equal`, the
// operator "E" (otherwise the service chooses how to match).
struct ZoketUserSearchTerm {
  std::string name;
  std::string value;
  bool equal = false;
};

// A node of the query: all or any of its terms and child nodes (children
// are of the other kind). A node of one term and no child is that term.
struct ZoketUserSearchNode {
  bool all = false;
  std::vector<ZoketUserSearchTerm> terms;
  std::vector<ZoketUserSearchNode> children;
};

// Into `query`; false when memory runs out.
bool ZoketUserSearchQueryBuild(const ZoketUserSearchNode& root, QelAllocator* allocator,
                               QelSharedPtr_QelSearchQuery* query);
// The advanced room query: field k compared with value k, relation k
// joining fields k and k + 1; AND runs become "and" nodes, the rest stand
// alone under one "or" (singles first, then runs, each in field order).
// A field without a value is left out.
ZoketUserSearchNode ZoketUserSearchAdvancedRoomQuery(const QelVector_ZoketRoomSearchField* fields,
                                                     const QelVector_ZoketRoomSearchFieldRelation* relations,
                                                     const QelVector_QelString* values);

// A field a room search asks back, with at most `max` values (0: no limit
// asked).
struct ZoketUserResultField {
  const char* name;
  QelInt max;
};
// Builds into `request` the search of `root` on the first room-search
// service, sorted by last activity, latest first, and hands it to the client
// user. True when it went out: the request is then the callback's, which
// may run before this returns. False when refused, with `request` unbuilt
// or destroyed.
bool ZoketUserSendRoomSearch(ZoketUserImpl* user, const ZoketUserSearchNode& root, const ZoketUserResultField* fields,
                             std::size_t fieldCount, QelRoomSearchRequestCallback callback, void* data, QelUint index,
                             QelUint pageSize, QelRoomSearchRequest* request);

// The contacts of a user search's answer. Every item starts empty: a field
// it lacks never comes from the item before it. An item without "jid" is
// left out. `numRecords` is the larger of the answer's total and the
// contacts made; more contacts than the total make the status OK.
bool ZoketUserSearchContacts(const QelSearchResult* result, QelAllocator* allocator,
                             QelVector_ZoketUserSearchContact* contacts, QelSizeT* numRecords,
                             ZoketUserSearchResult* status);
// The rooms of a room search's answer; an item without "id" is left out.
// Each message of an item starts as type 0 at no known time.
bool ZoketUserSearchRooms(const QelSearchResult* result, QelAllocator* allocator, QelVector_ZoketRoomInfo* rooms);
// The messages of a room's message search: "messageId", "userId",
// "message", "type" and "time" of each item, which starts afresh; an item
// without a body is left out.
bool ZoketUserSearchMessages(const QelSearchResult* result, QelAllocator* allocator,
                             QelVector_ZoketChatMessage* messages);
// The id of the private room (item "public" "0") created earliest, and
// strictly before `before`; the earlier item on equal times; "" when none.
std::string ZoketUserOldestPrivateRoom(const QelSearchResult* result, QelTime before);
// The answer's status as the page sees it.
ZoketUserSearchResult ZoketUserSearchStatus(QelInt status);
