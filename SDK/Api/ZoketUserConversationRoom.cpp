// The user's conversation with a set of users: the room directory is asked
// for private conversations owned by exactly those users; the oldest one is
// reused, and without one the technology makes and names a new one.
#include "Api/Private/ZoketUserImpl.h"
#include "Api/Private/ZoketUserSearch.h"
#include "Api/ZoketClient.h"
#include "Api/ZoketRoom.h"
#include "Client/Model/QelSearchService.h"
#include "Os/QelTime.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

namespace {

// The request and what its answer needs.
struct ZoketUserConversationSearch {
  ZoketUser user{};
  std::string token;
  ZoketUserOnRoomCreated onRoomCreated = nullptr;
  QelVector_QelString members{};
  QelRoomSearchRequest request{};
  bool requestBuilt = false;
};

void ZoketUserConversationFree(ZoketUserConversationSearch* search) {
  QelAllocator* allocator = search->members.allocator;
  if (search->requestBuilt) QelRoomSearchRequestDestruct(&search->request);
  QelVector_QelStringDestruct(&search->members);
  ZoketUserDestruct(&search->user);
  search->~ZoketUserConversationSearch();
  QelAllocatorDeallocate(allocator, search, sizeof *search);
}

// The members: the given ids without the first occurrence of the user's
// own, then the user's own id last.
bool ZoketUserConversationMembers(const QelVector_QelString* userIds, const char* own, QelVector_QelString* members) {
  bool skipped = false;
  for (const QelString* id = userIds->begin; id != userIds->end; ++id) {
    if (!skipped && std::strcmp(QelStringCStr(id), own) == 0) {
      skipped = true;
      continue;
    }
    if (!QelVector_QelStringPushBack(members, id)) return false;
  }
  QelString self;
  if (QelStringConstructCStr(&self, own, members->allocator) == nullptr) return false;
  const bool pushed = QelVector_QelStringPushBack(members, &self);
  QelStringDestruct(&self);
  return pushed;
}

void ZoketUserConversationFailed(ZoketUserConversationSearch* search, ZoketUserRoomCreateResult result) {
  if (search->onRoomCreated != nullptr) search->onRoomCreated(&search->user, nullptr, result, search->token.c_str());
}

// The room found (or made) becomes the answer.
void ZoketUserConversationAnswer(ZoketUserConversationSearch* search, const std::string& found) {
  ZoketUserImpl* user = search->user.object;
  ZoketRoom room{};
  QelInt reported = kZoketUserNotReported;
  {
    // As for rooms by id: a report from another thread waits for the hold.
    qel::MutexLock hold(&user->servicesLock);
    if (!found.empty()) {
      if (ZoketRoomConstructExisting(&room, &search->user, found.c_str(), search->token.c_str(), user->allocator) ==
          nullptr) {
        ZOKET_USER_LOG(QEL_LOGLEVEL_Error, "Failed to create room from id");
        return;
      }
      ZoketRoomSetType(room.object, ZOKET_ROOMTYPE_Conversation);
      ZoketRoomSetConversationMembers(room.object, &search->members);
    } else if (ZoketRoomConstructConversation(&room, &search->user, &search->members, search->token.c_str(),
                                              user->allocator) == nullptr) {
      ZOKET_USER_LOG(QEL_LOGLEVEL_Error, "Failed to create Conversation room");
      return;
    }
    // A room found exists already and is reported at once; the technology
    // reports a new one once it has named it.
    if (!found.empty() || ZoketRoomGetState(room.object) != ZOKET_ROOMSTATE_Created) {
      reported = ZoketUserHoldPendingRoom(user, search->token, &room, "ZoketUserRoomConstructQueryCallback",
                                          QEL_LOGLEVEL_Warning);
      if (reported != kZoketUserNotHeld && !found.empty()) reported = 0;
    }
  }
  if (reported >= 0) ZoketUserReportRoomCreated(user, &search->user, &room, reported);
  ZoketRoomDestruct(&room);
}

void ZoketUserRoomConstructQueryCallback(const QelRoomSearchRequest*, const QelSearchResult* result, void* data) {
  auto* search = static_cast<ZoketUserConversationSearch*>(data);
  ZoketUserImpl* user = search->user.object;
  static constexpr const char* kNames[] = {
      "ZOKET_USERROOMCREATERESULT_OK",
      "ZOKET_USERROOMCREATERESULT_NotFound",
      "ZOKET_USERROOMCREATERESULT_MiscLocalError",
      "ZOKET_USERROOMCREATERESULT_MiscRemoteError",
      "ZOKET_USERROOMCREATERESULT_NoResponse",
  };
  static constexpr ZoketUserRoomCreateResult kFailures[] = {ZOKET_USERROOMCREATERESULT_MiscLocalError,
                                                            ZOKET_USERROOMCREATERESULT_MiscRemoteError,
                                                            ZOKET_USERROOMCREATERESULT_NoResponse};
  if (result == nullptr) {
    ZOKET_USER_LOG(QEL_LOGLEVEL_Debug, "ZoketUserRoomConstructQueryCallback %p No Search Results",
                   static_cast<void*>(user));
    ZoketUserConversationFailed(search, ZOKET_USERROOMCREATERESULT_MiscLocalError);
  } else if (result->status >= 2 && result->status <= 4) {
    ZOKET_USER_LOG(QEL_LOGLEVEL_Debug, "ZoketUserRoomConstructQueryCallback %p Status %s", static_cast<void*>(user),
                   kNames[result->status]);
    ZoketUserConversationFailed(search, kFailures[result->status - 2]);
  } else if (result->status != 0 && result->status != 1) {
    ZoketUserConversationFailed(search, ZOKET_USERROOMCREATERESULT_MiscLocalError);
  } else {
    if (result->status == 0) {
      ZOKET_USER_LOG(QEL_LOGLEVEL_Debug, "ZoketUserRoomConstructQueryCallback %p Status %s Total %zu",
                     static_cast<void*>(user), kNames[0],
                     static_cast<size_t>(result->records.end - result->records.begin));
    } else {
      ZOKET_USER_LOG(QEL_LOGLEVEL_Debug, "ZoketUserRoomConstructQueryCallback %p Status %s", static_cast<void*>(user),
                     kNames[1]);
    }
    ZoketUserConversationAnswer(search, ZoketUserOldestPrivateRoom(result, QelTimeGetCurrentWallClockTime()));
  }
  ZoketUserConversationFree(search);
}

}  // namespace

QelBool ZoketUserGetConversationRoom(ZoketUserImpl* user, const QelVector_QelString* userIds, const char* createToken,
                                     ZoketUserOnRoomCreated onRoomCreated) {
  if (userIds == nullptr) return false;
  void* block = QelAllocatorAllocate(user->allocator, sizeof(ZoketUserConversationSearch));
  if (block == nullptr) return false;
  auto* search = new (block) ZoketUserConversationSearch();
  search->onRoomCreated = onRoomCreated;
  QelVector_QelStringConstructDefault(&search->members, user->allocator);
  std::string own;
  {
    qel::MutexLock hold(&user->servicesLock);
    own = QelStringCStr(&user->id);
  }
  if (!ZoketUserLockSelf(user, &search->user) ||
      !ZoketUserConversationMembers(userIds, own.c_str(), &search->members) ||
      !ZoketUserTakeCreateToken(createToken, user->allocator, &search->token)) {
    ZoketUserConversationFree(search);
    return false;
  }
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserGetConversationRoom %p", static_cast<void*>(user));
  ZoketUserSearchNode all;
  all.all = true;
  for (const QelString* member = search->members.begin; member != search->members.end; ++member)
    all.terms.push_back({"owner", QelStringCStr(member)});
  char count[24];
  std::snprintf(count, sizeof count, "%lld", static_cast<long long>(search->members.end - search->members.begin));
  all.terms.push_back({"type", "CONVERSATION", true});
  all.terms.push_back({"is_public", "0", true});
  all.terms.push_back({"numMembers", count, true});
  static constexpr ZoketUserResultField kFields[] = {
      {"id", 0},     {"type", 0},          {"name", 0},   {"subject", 0},
      {"public", 0}, {"creation_time", 0}, {"owner", 10}, {"allow_visitor", 0},
  };
  user->onRoomCreated.store(onRoomCreated);
  // The answer may come before the send returns: it frees the search.
  search->requestBuilt = true;
  if (ZoketUserSendRoomSearch(user, all, kFields, std::size(kFields), ZoketUserRoomConstructQueryCallback, search, 0,
                              10, &search->request))
    return true;
  search->requestBuilt = false;
  ZoketUserConversationFree(search);
  return false;
}
