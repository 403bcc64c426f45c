// Requests through the page's one method, as the shells run them: the
// request text parsed relative to "http://localhost/", dispatched to the
// bridge, the handler's reply written and dropped. The small request reads
// a live endpoint's id ({"result":"ok","data":{"retValue":"<id>"}}).
// RapidJSON's Writer producing the same reply text is the peer; it does only
// the reply's writing, so its figure bounds the part of ours that is JSON.
// 1,000 room chat events are queued (each record written as text on the
// way in) and the page's poll collects them in one reply; the peer writes
// the same records from plain data.
#include "Api/ZoketClient.h"
#include "Json/QelJson.h"
#include "QelBenchmarkHeap.h"
#include "Utils/QelUri.h"
#include "ZoketClientPlugIn/ZoketScriptBridge.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeRequest.h"

#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The client library, one bridge and one endpoint in its object table for
// the whole run.
struct BridgeWithEndpoint {
  ZoketScriptBridge bridge{};
  std::string id;

  BridgeWithEndpoint() {
    if (!ZoketClientInitialize() || ZoketScriptBridgeConstruct(&bridge, QelBenchmarkHeap()) == nullptr) std::abort();
    if (Ask("api/ZoketEndpointConstruct?viewId=&viewStyle=ZOKET_LOCALRENDERERVIEWSTYLE_Default&remoteParticipants=4"
            "&consoleLogFilter=&fileLogFilter=&fileLogName=")
            .find("\"objId\":1") == std::string::npos)
      std::abort();
    const std::string reply = Ask("api/ZoketEndpointGetId?e=1");
    const std::size_t start = reply.find("\"retValue\":\"");
    if (start == std::string::npos) std::abort();
    id = reply.substr(start + 12, reply.find('"', start + 12) - start - 12);
  }

  std::string Ask(const char* text) {
    QelUri request;
    if (!ZoketScriptBridgeParseRequest(&request, text, strlen(text), QelBenchmarkHeap())) return "";
    QelString reply;
    QelStringConstructDefault(&reply, QelBenchmarkHeap());
    ZoketScriptBridgeDispatch(&bridge, &request, &reply);
    std::string result(QelStringCStr(&reply), reply.length);
    QelStringDestruct(&reply);
    QelUriDestruct(&request);
    return result;
  }
};

BridgeWithEndpoint& Shared() {
  static BridgeWithEndpoint shared;
  return shared;
}

void Get_EndpointGetId_Qel(benchmark::State& state) {
  BridgeWithEndpoint& shared = Shared();
  constexpr const char kRequest[] = "api/ZoketEndpointGetId?e=1";
  for (auto _ : state) {
    QelUri request;
    ZoketScriptBridgeParseRequest(&request, kRequest, sizeof kRequest - 1, QelBenchmarkHeap());
    QelString reply;
    QelStringConstructDefault(&reply, QelBenchmarkHeap());
    ZoketScriptBridgeDispatch(&shared.bridge, &request, &reply);
    benchmark::DoNotOptimize(reply.length);
    QelStringDestruct(&reply);
    QelUriDestruct(&request);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(Get_EndpointGetId_Qel);

// The reply alone, built as the handler builds it: the like-for-like figure
// beside RapidJSON.
void Get_EndpointGetIdReply_Qel(benchmark::State& state) {
  BridgeWithEndpoint& shared = Shared();
  QelString id;
  QelStringConstructCStr(&id, shared.id.c_str(), QelBenchmarkHeap());
  for (auto _ : state) {
    QelJson value, data;
    QelJsonConstructString(&value, &id, QelBenchmarkHeap());
    QelJsonConstructObject(&data, QelBenchmarkHeap());
    QelJsonObjectSet(&data, "retValue", &value);
    QelString reply;
    QelStringConstructDefault(&reply, QelBenchmarkHeap());
    ZoketScriptBridgeReplyOk(&shared.bridge, &data, &reply);
    benchmark::DoNotOptimize(reply.length);
    QelStringDestruct(&reply);
    QelJsonDestruct(&data);
    QelJsonDestruct(&value);
  }
  QelStringDestruct(&id);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(Get_EndpointGetIdReply_Qel);

void Get_EndpointGetIdReply_RapidJson(benchmark::State& state) {
  const std::string id = Shared().id;
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("result");
    writer.String("ok");
    writer.Key("data");
    writer.StartObject();
    writer.Key("retValue");
    writer.String(id.c_str(), static_cast<rapidjson::SizeType>(id.size()));
    writer.EndObject();
    writer.EndObject();
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(Get_EndpointGetIdReply_RapidJson);

// One chat event as the room's message listener queues it.
struct BridgeBenchMessage {
  std::string body;
  std::int64_t id;
  std::uint64_t timestamp;
};

constexpr int kBridgeBenchEvents = 1000;

std::vector<BridgeBenchMessage> BridgeBenchMessages() {
  std::vector<BridgeBenchMessage> messages;
  for (int i = 0; i < kBridgeBenchEvents; ++i) {
    messages.push_back({"message " + std::to_string(i) + " about the plans for the week", 1000 + i,
                        1797000000000000000ull + static_cast<std::uint64_t>(i) * 1000000});
  }
  return messages;
}

void BridgeBenchRecord(const BridgeBenchMessage& m, QelJson* record) {
  QelJsonConstructObject(record, QelBenchmarkHeap());
  QelJson room, message;
  QelJsonConstructObject(&room, QelBenchmarkHeap());
  QelJsonConstructObject(&message, QelBenchmarkHeap());
  QelJsonObjectSetString(record, "callback", "ZoketRoomOnMessageReceived");
  QelJsonObjectSetInt64(&room, "objId", 2);
  QelJsonObjectSetString(&room, "id", "r1@rooms.example.com");
  QelJsonObjectSetString(&room, "type", "ZOKET_ROOMTYPE_Topic");
  QelJsonObjectSet(record, "ZoketRoom", &room);
  QelJsonObjectSetString(&message, "body", m.body.c_str());
  QelJsonObjectSetInt64(&message, "id", m.id);
  QelJsonObjectSetString(&message, "senderType", "ZOKET_CHATMESSAGESENDERTYPE_User");
  QelJsonObjectSetUint64(&message, "timestamp", m.timestamp);
  QelJsonObjectSetString(&message, "type", "ZOKET_CHATMESSAGETYPE_Chat");
  QelJsonObjectSetString(&message, "userId", "bob@example.com");
  QelJsonObjectSet(record, "ZoketChatMessage", &message);
  QelJsonDestruct(&message);
  QelJsonDestruct(&room);
}

void BridgeBenchWriteRapidJson(const std::vector<BridgeBenchMessage>& messages,
                               rapidjson::Writer<rapidjson::StringBuffer>* writer) {
  writer->StartObject();
  writer->Key("result");
  writer->String("ok");
  writer->Key("data");
  writer->StartArray();
  for (const BridgeBenchMessage& m : messages) {
    writer->StartObject();
    writer->Key("callback");
    writer->String("ZoketRoomOnMessageReceived");
    writer->Key("ZoketRoom");
    writer->StartObject();
    writer->Key("id");
    writer->String("r1@rooms.example.com");
    writer->Key("objId");
    writer->Int64(2);
    writer->Key("type");
    writer->String("ZOKET_ROOMTYPE_Topic");
    writer->EndObject();
    writer->Key("ZoketChatMessage");
    writer->StartObject();
    writer->Key("id");
    writer->Int64(m.id);
    writer->Key("body");
    writer->String(m.body.c_str(), static_cast<rapidjson::SizeType>(m.body.size()));
    writer->Key("senderType");
    writer->String("ZOKET_CHATMESSAGESENDERTYPE_User");
    writer->Key("timestamp");
    writer->Uint64(m.timestamp);
    writer->Key("type");
    writer->String("ZOKET_CHATMESSAGETYPE_Chat");
    writer->Key("userId");
    writer->String("bob@example.com");
    writer->EndObject();
    writer->EndObject();
  }
  writer->EndArray();
  writer->EndObject();
}

// A bridge of its own with the 1,000 records ready to queue; both sides'
// replies are checked to be the same text once (the peer writes the members
// in the order the bridge's objects keep them).
struct BridgeBenchQueue {
  ZoketScriptBridge bridge{};
  std::vector<BridgeBenchMessage> messages = BridgeBenchMessages();
  std::vector<QelJson> records;

  BridgeBenchQueue() {
    Shared();  // the library runs
    if (ZoketScriptBridgeConstruct(&bridge, QelBenchmarkHeap()) == nullptr) std::abort();
    records.resize(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) BridgeBenchRecord(messages[i], &records[i]);
    Fill();
    QelString reply;
    QelStringConstructDefault(&reply, QelBenchmarkHeap());
    if (!ZoketScriptBridgeGetCallbacks(&bridge, nullptr, &reply)) std::abort();
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    BridgeBenchWriteRapidJson(messages, &writer);
    if (std::string(QelStringCStr(&reply), reply.length) != buffer.GetString()) std::abort();
    QelStringDestruct(&reply);
  }
  void Fill() {
    for (const QelJson& record : records)
      if (!ZoketScriptBridgeQueueEvent(&bridge, &record)) std::abort();
  }
};

void GetCallbacks_1000RoomEvents_Qel(benchmark::State& state) {
  static BridgeBenchQueue queue;
  for (auto _ : state) {
    queue.Fill();
    QelString reply;
    QelStringConstructDefault(&reply, QelBenchmarkHeap());
    ZoketScriptBridgeGetCallbacks(&queue.bridge, nullptr, &reply);
    benchmark::DoNotOptimize(reply.length);
    QelStringDestruct(&reply);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBridgeBenchEvents);
}
BENCHMARK(GetCallbacks_1000RoomEvents_Qel);

void GetCallbacks_1000RoomEvents_RapidJson(benchmark::State& state) {
  const std::vector<BridgeBenchMessage> messages = BridgeBenchMessages();
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    BridgeBenchWriteRapidJson(messages, &writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBridgeBenchEvents);
}
BENCHMARK(GetCallbacks_1000RoomEvents_RapidJson);

}  // namespace
