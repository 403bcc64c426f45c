// A signed-in user's large answers reaching the page, as the shells run
// them: the roster of 5,000 contacts the page loads with
// "ZoketUserGetCurrentRoster", and a user search answered with 1,000 results
// that the page collects through "GetCallbacks" (the search request, the
// scripted technology's answer turned into the user's records, the event
// queued, polled and acknowledged). The user logs in to the scripted
// signalling technology. RapidJSON's Writer producing the same reply text
// is the peer; it does only the writing, so the ratio bounds everything
// else ours does on the way. Each peer's text is checked to be as long as
// ours before the runs start.
#include "Api/ZoketClient.h"
#include "Api/ZoketUser.h"
#include "Client/Model/QelContact.h"
#include "Client/Model/QelSearchRequest.h"
#include "QelBenchmarkHeap.h"
#include "Support/QelScriptedUserServices.h"
#include "Utils/QelUri.h"
#include "ZoketClientPlugIn/ZoketScriptBridge.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeRequest.h"

#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kUserBenchRosterSize = 5000;
constexpr int kUserBenchResultCount = 1000;

std::string UserBenchAddress(const char* stem, int index) {
  char text[48];
  std::snprintf(text, sizeof text, "%s%05d@example.com", stem, index);
  return text;
}

std::string UserBenchName(int index) {
  char text[32];
  std::snprintf(text, sizeof text, "Person %05d", index);
  return text;
}

// The scripted directory's answer, built once: 1,000 users with an address,
// a full name and a nickname.
QelSearchResult* UserBenchSearchAnswer() {
  static QelSearchResult* answer = [] {
    std::vector<qel::test::SearchItemSpec> items;
    for (int i = 0; i < kUserBenchResultCount; ++i) {
      items.push_back(
          {{"jid", {UserBenchAddress("found", i)}, {}}, {"FN", {UserBenchName(i)}, {}}, {"NICKNAME", {"nick"}, {}}});
    }
    auto* result = new QelSearchResult;
    qel::test::MakeSearchResult(result, items, kUserBenchResultCount, 0, QelBenchmarkHeap());
    return result;
  }();
  return answer;
}

// The client library with the scripted technology, one bridge, an endpoint
// and a logged-in user (object 2) whose roster holds 5,000 contacts.
struct UserBenchPage {
  ZoketScriptBridge bridge{};

  UserBenchPage() {
    ZoketUserSetServiceFactory(qel::test::ScriptedUserServiceFactory());
    qel::test::ScriptedUserServicesOnCreate([](qel::test::ScriptedUser* service) {
      qel::test::ScriptedUserServicesDirectory(service);
      service->SetUserSearchAnswer([](const QelUserSearchRequest* request) {
        request->callback(request, UserBenchSearchAnswer(), request->userData);
      });
    });
    if (!ZoketClientInitialize() || ZoketScriptBridgeConstruct(&bridge, QelBenchmarkHeap()) == nullptr) std::abort();
    Expect("api/ZoketEndpointConstruct?viewId=&viewStyle=&remoteParticipants=4", "\"objId\":1");
    Expect("api/ZoketUserConstruct?endpoint=1", "\"objId\":2");
    Expect("api/ZoketUserLogin?u=2&username=me%40example.com&password=pw&host=127.0.0.1&port=0&serviceType=xmpp",
           "true");
    Expect("api/GetCallbacks", "ZoketUserOnLoginComplete");
    Expect("api/ZoketUserOnLoginCompleteComplete?u=2", "ok");
    QelUserRosterListener* roster = qel::test::ScriptedUserServicesLast()->RosterListener();
    if (roster == nullptr) std::abort();
    for (int i = 0; i < kUserBenchRosterSize; ++i) {
      QelString id;
      QelContact contact;
      QelStringConstructCStr(&id, UserBenchAddress("contact", i).c_str(), QelBenchmarkHeap());
      if (QelContactConstruct(&contact, &id, QelBenchmarkHeap()) == nullptr) std::abort();
      roster->functions->contactUpdated(roster, nullptr, &contact);
      QelContactDestruct(&contact);
      QelStringDestruct(&id);
    }
  }

  void Expect(const char* text, const char* part);
};

UserBenchPage& UserBenchShared() {
  static UserBenchPage page;
  return page;
}

// One request as the shells make it; the reply's length, and its text when
// asked for.
QelSizeT UserBenchRun(ZoketScriptBridge* bridge, const char* text, std::string* copy = nullptr) {
  QelUri request;
  if (!ZoketScriptBridgeParseRequest(&request, text, strlen(text), QelBenchmarkHeap())) return 0;
  QelString reply;
  QelStringConstructDefault(&reply, QelBenchmarkHeap());
  ZoketScriptBridgeDispatch(bridge, &request, &reply);
  const QelSizeT length = reply.length;
  if (copy != nullptr) copy->assign(QelStringCStr(&reply), reply.length);
  QelStringDestruct(&reply);
  QelUriDestruct(&request);
  return length;
}

QelSizeT UserBenchRun(UserBenchPage& page, const char* text) { return UserBenchRun(&page.bridge, text); }

void UserBenchPage::Expect(const char* text, const char* part) {
  std::string reply;
  UserBenchRun(&bridge, text, &reply);
  if (reply.find(part) == std::string::npos) std::abort();
}

constexpr const char kUserBenchRosterRequest[] = "api/ZoketUserGetCurrentRoster?u=2";
constexpr const char kUserBenchSearchRequest[] = "api/ZoketUserSearchUsers?u=2&searchText=per&index=0&pageSize=1000";

// The search, then the poll that collects its event and the acknowledgement
// that gives the event's reference back; the poll's length.
QelSizeT UserBenchSearchRound(UserBenchPage& page) {
  UserBenchRun(page, kUserBenchSearchRequest);
  const QelSizeT length = UserBenchRun(page, "api/GetCallbacks");
  UserBenchRun(page, "api/ZoketUserOnUserSearchResultsComplete?u=2");
  return length;
}

// ---- RapidJSON writing the same texts ----

using UserBenchWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void UserBenchEmptyArray(UserBenchWriter& writer, const char* key) {
  writer.Key(key);
  writer.StartArray();
  writer.EndArray();
}

void UserBenchString(UserBenchWriter& writer, const char* key, const std::string& value) {
  writer.Key(key);
  writer.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
}

// A roster contact's form: its address only, unknown presence, no time.
void UserBenchRosterContact(UserBenchWriter& writer, const std::string& id) {
  writer.StartObject();
  UserBenchEmptyArray(writer, "emails");
  UserBenchEmptyArray(writer, "groups");
  UserBenchString(writer, "handle", "");
  UserBenchString(writer, "id", id);
  UserBenchString(writer, "name", "");
  UserBenchString(writer, "nickname", "");
  UserBenchString(writer, "photo", "");
  UserBenchString(writer, "presenceState", "ZOKET_CONTACTPRESENCESTATE_Unavailable");
  UserBenchString(writer, "presenceStatus", "");
  UserBenchString(writer, "publicationState", "ZOKET_CONTACTSUBSCRIPTIONSTATE_Unavailable");
  UserBenchString(writer, "subscriptionState", "ZOKET_CONTACTSUBSCRIPTIONSTATE_Unavailable");
  UserBenchEmptyArray(writer, "telephones");
  writer.Key("timestamp");
  writer.Uint64(9223372036854775807ULL);
  writer.EndObject();
}

// A search result's form: address, full name and nickname, no time.
void UserBenchFoundContact(UserBenchWriter& writer, const std::string& id, const std::string& name) {
  writer.StartObject();
  UserBenchEmptyArray(writer, "emails");
  UserBenchEmptyArray(writer, "groups");
  UserBenchString(writer, "handle", "");
  UserBenchString(writer, "id", id);
  UserBenchString(writer, "name", name);
  UserBenchString(writer, "nickname", "nick");
  UserBenchString(writer, "photo", "");
  UserBenchEmptyArray(writer, "telephones");
  writer.Key("timestamp");
  writer.Uint64(9223372036854775807ULL);
  writer.EndObject();
}

// The same data the page is given, prepared outside the runs as our side has
// it in its records.
struct UserBenchPeerData {
  std::vector<std::string> rosterIds;
  std::vector<std::string> foundIds;
  std::vector<std::string> foundNames;
  UserBenchPeerData() {
    for (int i = 0; i < kUserBenchRosterSize; ++i) rosterIds.push_back(UserBenchAddress("contact", i));
    for (int i = 0; i < kUserBenchResultCount; ++i) {
      foundIds.push_back(UserBenchAddress("found", i));
      foundNames.push_back(UserBenchName(i));
    }
  }
};

const UserBenchPeerData& UserBenchPeer() {
  static const UserBenchPeerData data;
  return data;
}

QelSizeT UserBenchRosterPeer(const UserBenchPeerData& data) {
  rapidjson::StringBuffer buffer;
  UserBenchWriter writer(buffer);
  writer.StartObject();
  UserBenchString(writer, "result", "ok");
  writer.Key("data");
  writer.StartObject();
  writer.Key("roster");
  writer.StartArray();
  for (const std::string& id : data.rosterIds) UserBenchRosterContact(writer, id);
  writer.EndArray();
  writer.Key("retValue");
  writer.Bool(true);
  writer.EndObject();
  writer.EndObject();
  return buffer.GetSize();
}

QelSizeT UserBenchSearchPeer(const UserBenchPeerData& data) {
  rapidjson::StringBuffer buffer;
  UserBenchWriter writer(buffer);
  writer.StartObject();
  UserBenchString(writer, "result", "ok");
  writer.Key("data");
  writer.StartArray();
  writer.StartObject();
  UserBenchString(writer, "callback", "ZoketUserOnUserSearchResults");
  writer.Key("ZoketUser");
  writer.StartObject();
  writer.Key("objId");
  writer.Uint(2);
  UserBenchString(writer, "objType", "ZoketUser");
  writer.EndObject();
  UserBenchString(writer, "searchText", "per");
  UserBenchString(writer, "searchResult", "ZOKET_USERSEARCHRESULT_OK");
  writer.Key("contacts");
  writer.StartArray();
  for (std::size_t i = 0; i < data.foundIds.size(); ++i)
    UserBenchFoundContact(writer, data.foundIds[i], data.foundNames[i]);
  writer.EndArray();
  writer.Key("numRecords");
  writer.Uint(kUserBenchResultCount);
  writer.EndObject();
  writer.EndArray();
  writer.EndObject();
  return buffer.GetSize();
}

// Runs `round` for the state, `items` records each, after checking that
// ours and the peer write as much.
template <class Round>
void UserBenchLoop(benchmark::State& state, QelSizeT ours, QelSizeT peer, int items, Round round) {
  if (ours != peer) {
    state.SkipWithError(
        ("reply lengths differ: ours " + std::to_string(ours) + ", peer " + std::to_string(peer)).c_str());
  }
  for (auto _ : state) benchmark::DoNotOptimize(round());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * items);
}

void BM_UserRoster5000_Qel(benchmark::State& state) {
  UserBenchPage& page = UserBenchShared();
  UserBenchLoop(state, UserBenchRun(page, kUserBenchRosterRequest), UserBenchRosterPeer(UserBenchPeer()),
                kUserBenchRosterSize, [&] { return UserBenchRun(page, kUserBenchRosterRequest); });
}
BENCHMARK(BM_UserRoster5000_Qel)->Unit(benchmark::kMillisecond);

void BM_UserRoster5000_RapidJson(benchmark::State& state) {
  const UserBenchPeerData& data = UserBenchPeer();
  UserBenchLoop(state, 0, 0, kUserBenchRosterSize, [&] { return UserBenchRosterPeer(data); });
}
BENCHMARK(BM_UserRoster5000_RapidJson)->Unit(benchmark::kMillisecond);

void BM_UserSearch1000_Qel(benchmark::State& state) {
  UserBenchPage& page = UserBenchShared();
  UserBenchLoop(state, UserBenchSearchRound(page), UserBenchSearchPeer(UserBenchPeer()), kUserBenchResultCount,
                [&] { return UserBenchSearchRound(page); });
}
BENCHMARK(BM_UserSearch1000_Qel)->Unit(benchmark::kMillisecond);

void BM_UserSearch1000_RapidJson(benchmark::State& state) {
  const UserBenchPeerData& data = UserBenchPeer();
  UserBenchLoop(state, 0, 0, kUserBenchResultCount, [&] { return UserBenchSearchPeer(data); });
}
BENCHMARK(BM_UserSearch1000_RapidJson)->Unit(benchmark::kMillisecond);

}  // namespace
