// What the directory and the roster send a signed-in user, as the scripted
// signalling double carries it: roster updates, removals and whole rosters,
// and the answers of user, room and conversation-room searches. The user's
// roster must always be what the updates left (its own record left out, in
// id order), every search answer must reach the page whole and within its
// tables. One user stays logged in for the whole run; each input starts
// from an empty roster.
#include "Api/ZoketApi.h"
#include "Api/ZoketRoom.h"
#include "Api/ZoketUser.h"
#include "Client/Model/QelContact.h"
#include "Os/QelMallocAllocator.h"
#include "QelFuzzBytes.h"
#include "Support/QelScriptedUserServices.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr const char kUserAnswersFuzzSelf[] = "me@example.com";

// The input's values: texts of up to 8 bits of length (NULs included).
struct UserAnswersFuzzInput {
  QelFuzzBytes bytes;

  bool More() const { return bytes.size != 0; }
  std::uint8_t Byte() { return bytes.Next(); }
  std::string Text() {
    std::size_t length = Byte();
    if (length > bytes.size) length = bytes.size;
    std::string text(reinterpret_cast<const char*>(bytes.data), length);
    bytes.data += length;
    bytes.size -= length;
    return text;
  }
  // An address: mostly one of a few, so that updates meet earlier ones.
  std::string Address() {
    static constexpr const char* kKnown[] = {kUserAnswersFuzzSelf, "bob@example.com", "carol@example.com",
                                             "Bob@Example.com", "dave@example.com/phone"};
    const std::uint8_t pick = Byte();
    return pick < 5 * 40 ? kKnown[pick % 5] : Text();
  }
};

void UserAnswersFuzzCheck(bool condition) {
  if (!condition) std::abort();
}

// A search item's fields: names the user reads, and any other.
qel::test::SearchItemSpec UserAnswersFuzzItem(UserAnswersFuzzInput& in, int depth) {
  static constexpr const char* kNames[] = {"jid",
                                           "FN",
                                           "NICKNAME",
                                           "PHOTO",
                                           "TIMESTAMP",
                                           "id",
                                           "type",
                                           "public",
                                           "name",
                                           "subject",
                                           "owner",
                                           "num_users",
                                           "last_activity_time",
                                           "favorite",
                                           "language",
                                           "creation_time",
                                           "joined",
                                           "messages",
                                           "userId",
                                           "messageId",
                                           "text",
                                           "time"};
  qel::test::SearchItemSpec item;
  const int fields = in.Byte() % 8;
  for (int f = 0; f < fields; ++f) {
    const std::uint8_t pick = in.Byte();
    qel::test::SearchFieldSpec field;
    field.name = pick < std::size(kNames) * 10 ? kNames[pick % std::size(kNames)] : in.Text();
    const std::uint8_t shape = in.Byte();
    if (depth == 0 && shape % 4 == 3) {
      const int records = shape / 4 % 4;
      for (int r = 0; r < records; ++r) field.records.push_back(UserAnswersFuzzItem(in, depth + 1));
    } else {
      const int texts = shape % 4;
      for (int t = 0; t < texts; ++t) field.texts.push_back(in.Text());
    }
    item.push_back(std::move(field));
  }
  return item;
}

// The next answer of the directory, as the input writes it.
struct UserAnswersFuzzAnswer {
  std::vector<qel::test::SearchItemSpec> items;
  QelInt count = 0;
  QelInt status = 0;
  bool none = false;  // answered without a result
};

UserAnswersFuzzAnswer userAnswersFuzzNext;

UserAnswersFuzzAnswer UserAnswersFuzzRead(UserAnswersFuzzInput& in) {
  UserAnswersFuzzAnswer answer;
  const int items = in.Byte() % 12;
  for (int i = 0; i < items; ++i) answer.items.push_back(UserAnswersFuzzItem(in, 0));
  answer.count = static_cast<std::int8_t>(in.Byte());
  const std::uint8_t status = in.Byte();
  answer.status = status % 8;
  answer.none = status >= 248;
  return answer;
}

template <class Request>
void UserAnswersFuzzReply(const Request* request) {
  QelSearchResult result;
  qel::test::MakeSearchResult(&result, userAnswersFuzzNext.items, userAnswersFuzzNext.count, userAnswersFuzzNext.status,
                              QelAllocatorGetDefault());
  request->callback(request, userAnswersFuzzNext.none ? nullptr : &result, request->userData);
  QelSearchResultDestruct(&result);
}

// What the page heard of the last request.
int userAnswersFuzzHeard = 0;

void UserAnswersFuzzLogin(const ZoketUser*, ZoketUserLoginResult, QelBool) {}

void UserAnswersFuzzUsers(const ZoketUser*, const char* text, ZoketUserSearchResult result,
                          const QelVector_ZoketUserSearchContact* contacts, QelSizeT numRecords) {
  const auto made = static_cast<QelSizeT>(contacts->end - contacts->begin);
  UserAnswersFuzzCheck(text != nullptr && result >= ZOKET_USERSEARCHRESULT_OK &&
                       result <= ZOKET_USERSEARCHRESULT_MiscRemoteError);
  UserAnswersFuzzCheck(made <= userAnswersFuzzNext.items.size() && numRecords >= made);
  for (const ZoketUserSearchContact* c = contacts->begin; c != contacts->end; ++c) {
    UserAnswersFuzzCheck(!QelStringIsEmpty(&c->id));
    std::strlen(QelStringCStr(&c->name));
    std::strlen(QelStringCStr(&c->photo));
  }
  ++userAnswersFuzzHeard;
}

void UserAnswersFuzzRooms(const ZoketUser*, const char* text, ZoketUserSearchResult result,
                          const QelVector_ZoketRoomInfo* rooms, QelSizeT) {
  UserAnswersFuzzCheck(text != nullptr && result >= ZOKET_USERSEARCHRESULT_OK &&
                       result <= ZOKET_USERSEARCHRESULT_MiscRemoteError);
  UserAnswersFuzzCheck(static_cast<QelSizeT>(rooms->end - rooms->begin) <= userAnswersFuzzNext.items.size());
  for (const ZoketRoomInfo* r = rooms->begin; r != rooms->end; ++r) {
    UserAnswersFuzzCheck(!QelStringIsEmpty(&r->id) && r->type >= ZOKET_ROOMTYPE_Unknown &&
                         r->type <= ZOKET_ROOMTYPE_Scheduled);
    for (const ZoketChatMessage* m = r->messageList.begin; m != r->messageList.end; ++m)
      std::strlen(QelStringCStr(&m->body));
  }
  ++userAnswersFuzzHeard;
}

void UserAnswersFuzzConversation(const ZoketUser*, const ZoketRoom* room, ZoketUserRoomCreateResult result,
                                 const char* token) {
  UserAnswersFuzzCheck(result >= ZOKET_USERROOMCREATERESULT_OK && result <= ZOKET_USERROOMCREATERESULT_DuplicateName);
  UserAnswersFuzzCheck(token != nullptr && std::strcmp(token, "fuzz") == 0);
  UserAnswersFuzzCheck((room != nullptr) == (result == ZOKET_USERROOMCREATERESULT_OK));
  if (room != nullptr) UserAnswersFuzzCheck(ZoketRoomGetType(room->object) == ZOKET_ROOMTYPE_Conversation);
  ++userAnswersFuzzHeard;
}

// The roster the updates leave: by the id's text up to its first NUL (the
// key the user files it under), the whole id last given.
using UserAnswersFuzzRoster = std::map<std::string, std::string>;

void UserAnswersFuzzCompare(ZoketUserImpl* user, const UserAnswersFuzzRoster& expected) {
  QelVector_ZoketContact roster;
  QelVector_ZoketContactConstructDefault(&roster, QelAllocatorGetDefault());
  UserAnswersFuzzCheck(ZoketUserGetCurrentRoster(user, &roster));
  auto next = expected.begin();
  for (const ZoketContact* c = roster.begin; c != roster.end; ++c) {
    while (next != expected.end() && next->second == kUserAnswersFuzzSelf) ++next;
    UserAnswersFuzzCheck(next != expected.end() && std::string(QelStringCStr(&c->id), c->id.length) == next->second);
    ++next;
  }
  while (next != expected.end() && next->second == kUserAnswersFuzzSelf) ++next;
  UserAnswersFuzzCheck(next == expected.end());
  QelVector_ZoketContactDestruct(&roster);
}

bool UserAnswersFuzzContact(const std::string& id, QelContact* contact) {
  QelString text;
  QelStringConstructCStrLen(&text, id.data(), id.size(), QelAllocatorGetDefault());
  const bool made = QelContactConstruct(contact, &text, QelAllocatorGetDefault()) != nullptr;
  QelStringDestruct(&text);
  return made;
}

// The client library, the scripted technology, one endpoint and its user,
// logged in for the whole run.
struct UserAnswersFuzzWorld {
  ZoketEndpoint endpoint{};
  ZoketUser user{};
  QelUserRosterListener* listener = nullptr;
  UserAnswersFuzzWorld() {
    ZoketUserSetServiceFactory(qel::test::ScriptedUserServiceFactory());
    qel::test::ScriptedUserServicesOnCreate([](qel::test::ScriptedUser* service) {
      qel::test::ScriptedUserServicesDirectory(service);
      service->SetUserSearchAnswer(UserAnswersFuzzReply<QelUserSearchRequest>);
      service->SetRoomSearchAnswer(UserAnswersFuzzReply<QelRoomSearchRequest>);
    });
    if (!ZoketClientInitialize() ||
        ZoketEndpointConstruct(&endpoint, nullptr, ZOKET_LOCALRENDERERVIEWSTYLE_Default, 8, nullptr, nullptr, nullptr,
                               QelAllocatorGetDefault()) == nullptr ||
        ZoketUserConstruct(&user, &endpoint, QelAllocatorGetDefault()) == nullptr ||
        !ZoketUserLogin(user.object, kUserAnswersFuzzSelf, "pw", "127.0.0.1", 0, "xmpp", UserAnswersFuzzLogin, nullptr,
                        nullptr, nullptr, nullptr))
      std::abort();
    listener = qel::test::ScriptedUserServicesLast()->RosterListener();
    UserAnswersFuzzCheck(listener != nullptr);
  }

  // Removes every contact the last input left, the user's own record too.
  void EmptyRoster() {
    QelVector_ZoketContact roster;
    QelVector_ZoketContactConstructDefault(&roster, QelAllocatorGetDefault());
    UserAnswersFuzzCheck(ZoketUserGetCurrentRoster(user.object, &roster));
    for (const ZoketContact* c = roster.begin; c != roster.end; ++c)
      listener->functions->contactRemoved(listener, nullptr, QelStringCStr(&c->id));
    QelVector_ZoketContactDestruct(&roster);
    listener->functions->contactRemoved(listener, nullptr, kUserAnswersFuzzSelf);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static UserAnswersFuzzWorld world;
  world.EmptyRoster();
  const ZoketUser& user = world.user;
  QelUserRosterListener* listener = world.listener;
  UserAnswersFuzzInput in{{data, size}};
  UserAnswersFuzzRoster expected;
  while (in.More()) {
    // Rooms cost the engine most: the conversation is one choice in eleven.
    static constexpr std::uint8_t kOps[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5};
    const std::uint8_t op = kOps[in.Byte() % std::size(kOps)];
    if (op == 0 || op == 1) {
      const std::string id = in.Address();
      QelContact contact;
      if (!UserAnswersFuzzContact(id, &contact)) continue;  // an empty id is no contact
      const std::string name = in.Text();
      QelStringAssignCStrLen(&contact.name, name.data(), name.size());
      // A whole roster brings this contact and takes one address away.
      const std::string gone = op == 1 ? in.Address() : std::string();
      if (op == 0) {
        listener->functions->contactUpdated(listener, nullptr, &contact);
      } else {
        QelVector_QelContact contacts;
        QelVector_QelString removed;
        QelVector_QelContactConstructDefault(&contacts, QelAllocatorGetDefault());
        QelVector_QelStringConstructDefault(&removed, QelAllocatorGetDefault());
        QelVector_QelContactPushBack(&contacts, &contact);
        QelString text;
        QelStringConstructCStrLen(&text, gone.data(), gone.size(), QelAllocatorGetDefault());
        QelVector_QelStringPushBack(&removed, &text);
        QelStringDestruct(&text);
        listener->functions->rosterReceived(listener, nullptr, &contacts, &removed);
        QelVector_QelStringDestruct(&removed);
        QelVector_QelContactDestruct(&contacts);
      }
      expected[id.c_str()] = id;
      if (op == 1) expected.erase(gone.c_str());
      QelContactDestruct(&contact);
    } else if (op == 2) {
      const std::string gone = in.Address();
      listener->functions->contactRemoved(listener, nullptr, gone.c_str());
      expected.erase(gone.c_str());
    } else {
      userAnswersFuzzNext = UserAnswersFuzzRead(in);
      userAnswersFuzzHeard = 0;
      if (op == 3) {
        UserAnswersFuzzCheck(ZoketUserSearchUsers(user.object, "al", 0, 10, UserAnswersFuzzUsers));
      } else if (op == 4) {
        UserAnswersFuzzCheck(ZoketUserSearchRooms(user.object, "lobby", 0, 10, UserAnswersFuzzRooms));
      } else {
        QelVector_QelString ids;
        QelVector_QelStringConstructDefault(&ids, QelAllocatorGetDefault());
        QelString peer;
        QelStringConstructCStr(&peer, "bob@example.com", QelAllocatorGetDefault());
        QelVector_QelStringPushBack(&ids, &peer);
        QelStringDestruct(&peer);
        UserAnswersFuzzCheck(ZoketUserGetConversationRoom(user.object, &ids, "fuzz", UserAnswersFuzzConversation));
        QelVector_QelStringDestruct(&ids);
      }
      // A user search answered OK reports once; every other answer at most once.
      UserAnswersFuzzCheck(userAnswersFuzzHeard <= 1);
    }
    UserAnswersFuzzCompare(user.object, expected);
  }
  return 0;
}
