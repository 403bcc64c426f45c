// Requests through the page's one method, as the shells run them: the
// request text parsed relative to "http://localhost/", dispatched to the
// bridge, the handler's reply written and dropped. The small request reads
// a live endpoint's id ({"result":"ok","data":{"retValue":"<id>"}}).
// RapidJSON's Writer producing the same reply text is the peer; it does only
// the reply's writing, so its figure bounds the part of ours that is JSON.
#include "Api/ZoketClient.h"
#include "Json/QelJson.h"
#include "QelBenchmarkHeap.h"
#include "Utils/QelUri.h"
#include "ZoketClientPlugIn/ZoketScriptBridge.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeRequest.h"

#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>
#include <cstring>
#include <string>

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

}  // namespace
