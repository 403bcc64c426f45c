// The page's road timed through the client API against a prosody of the
// benchmark's own: from the user's log-in request (secure WebSockets,
// SCRAM-SHA-1) through discovery and the room's creation on the server's
// room service to the room entered, when chat is possible; beside slixmpp
// logging in (TCP with STARTTLS) and entering a room of the same server.
// Wall-clock times; both pay the server's share.
#include "Api/ZoketApi.h"
#include "Os/QelMallocAllocator.h"
#include "QelXmppProsodyBenchSupport.h"
#include "Support/QelProsodyFixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kEndToEndRoomRuns = 10;

// The median of the runs' times, as a counter beside the mean.
void EndToEndRoomMedian(benchmark::State& state, std::vector<double> seconds) {
  if (seconds.empty()) return;
  std::sort(seconds.begin(), seconds.end());
  const std::size_t half = seconds.size() / 2;
  const double median = seconds.size() % 2 != 0 ? seconds[half] : (seconds[half - 1] + seconds[half]) / 2;
  state.counters["median_ms"] = median * 1000;
}

// What the callbacks heard, one flag each; the road waits on them in turn.
struct EndToEndRoomHeard {
  std::mutex lock;
  std::condition_variable changed;
  bool loggedIn = false;
  bool loggedOut = false;
  bool created = false;
  bool entered = false;
  bool exited = false;
  ZoketRoom room{};
};
EndToEndRoomHeard endToEndRoomHeard;

void EndToEndRoomSet(bool EndToEndRoomHeard::*flag) {
  std::lock_guard<std::mutex> hold(endToEndRoomHeard.lock);
  endToEndRoomHeard.*flag = true;
  endToEndRoomHeard.changed.notify_all();
}

bool EndToEndRoomWait(bool EndToEndRoomHeard::*flag) {
  std::unique_lock<std::mutex> hold(endToEndRoomHeard.lock);
  return endToEndRoomHeard.changed.wait_for(hold, std::chrono::seconds(20), [&] { return endToEndRoomHeard.*flag; });
}

void EndToEndRoomLogin(const ZoketUser*, ZoketUserLoginResult result, QelBool) {
  if (result == ZOKET_USERLOGINRESULT_OK) EndToEndRoomSet(&EndToEndRoomHeard::loggedIn);
}
void EndToEndRoomLogout(const ZoketUser*, ZoketUserLogoutReason) { EndToEndRoomSet(&EndToEndRoomHeard::loggedOut); }
void EndToEndRoomCreated(const ZoketUser*, const ZoketRoom* room, ZoketUserRoomCreateResult result, const char*) {
  if (room == nullptr || result != ZOKET_USERROOMCREATERESULT_OK) return;
  {
    std::lock_guard<std::mutex> hold(endToEndRoomHeard.lock);
    ZoketRoomConstructCopy(&endToEndRoomHeard.room, room);
  }
  EndToEndRoomSet(&EndToEndRoomHeard::created);
}
void EndToEndRoomEntered(const ZoketRoom*, ZoketRoomEnterResult result) {
  if (result == ZOKET_ROOMENTERRESULT_OK) EndToEndRoomSet(&EndToEndRoomHeard::entered);
}
void EndToEndRoomExited(const ZoketRoom*, ZoketRoomExitReason) { EndToEndRoomSet(&EndToEndRoomHeard::exited); }

// The server with its room service, and one endpoint and user for every run.
class EndToEndRoomWorld {
 public:
  EndToEndRoomWorld() {
    if (!ZoketClientInitialize()) return;
    started_ = true;
    prosody_ = std::make_unique<qel::test::ProsodyFixture>("/tmp");
    qel::test::ProsodyOptions options;
    options.websocket = true;
    options.pluginFolder = QEL_END_TO_END_PROSODY_MODULES;
    options.settings = {"http_paths = { websocket = \"/ws-xmpp\" }", "Component \"conference.localhost\" \"muc\"",
                        "  modules_enabled = { \"qel_test_roomservice\" }"};
    if (!prosody_->Configure(options) || !prosody_->Register("alice", "secret") || !prosody_->Start()) return;
    if (ZoketEndpointConstruct(&endpoint_, nullptr, ZOKET_LOCALRENDERERVIEWSTYLE_Default, 8, nullptr, nullptr, nullptr,
                               QelAllocatorGetDefault()) == nullptr ||
        ZoketUserConstruct(&user_, &endpoint_, QelAllocatorGetDefault()) == nullptr)
      return;
    const std::string authority = prosody_->folder() + "/certificate.pem";
    ZoketUserSetCA(user_.object, nullptr, authority.c_str(), nullptr);
    ready_ = true;
  }
  ~EndToEndRoomWorld() {
    if (user_.ref != nullptr) ZoketUserDestruct(&user_);
    if (endpoint_.ref != nullptr) ZoketEndpointDestruct(&endpoint_);
    prosody_.reset();
    if (started_) ZoketClientUninitialize();
  }

  bool ready() const { return ready_; }
  unsigned clientPort() const { return prosody_->clientPort(); }
  unsigned httpsPort() const { return prosody_->httpsPort(); }
  std::string authority() const { return prosody_->folder() + "/certificate.pem"; }
  ZoketUserImpl* user() { return user_.object; }

 private:
  bool started_ = false;
  bool ready_ = false;
  std::unique_ptr<qel::test::ProsodyFixture> prosody_;
  ZoketEndpoint endpoint_{};
  ZoketUser user_{};
};

EndToEndRoomWorld& EndToEndRoom() {
  static EndToEndRoomWorld world;
  return world;
}

// One road, timed from the log-in request to the room entered (its seconds,
// or a negative number when the room was not entered); leaving and logging
// out after it are not timed.
double EndToEndRoomRoad(EndToEndRoomWorld& world, int run) {
  {
    std::lock_guard<std::mutex> hold(endToEndRoomHeard.lock);
    endToEndRoomHeard.loggedIn = endToEndRoomHeard.loggedOut = endToEndRoomHeard.created = false;
    endToEndRoomHeard.entered = endToEndRoomHeard.exited = false;
  }
  const std::string roomId = "road" + std::to_string(run);
  const auto began = std::chrono::steady_clock::now();
  const bool entered = ZoketUserLogin(world.user(), "alice@localhost", "secret", "localhost", world.httpsPort(), "wss",
                                      EndToEndRoomLogin, EndToEndRoomLogout, nullptr, nullptr, nullptr) &&
                       EndToEndRoomWait(&EndToEndRoomHeard::loggedIn) &&
                       ZoketUserCreateRoomWithId(world.user(), roomId.c_str(), nullptr, EndToEndRoomCreated) &&
                       EndToEndRoomWait(&EndToEndRoomHeard::created) &&
                       ZoketRoomEnter(endToEndRoomHeard.room.object, EndToEndRoomEntered, EndToEndRoomExited) &&
                       EndToEndRoomWait(&EndToEndRoomHeard::entered);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  if (entered && ZoketRoomLeave(endToEndRoomHeard.room.object)) EndToEndRoomWait(&EndToEndRoomHeard::exited);
  {
    std::lock_guard<std::mutex> hold(endToEndRoomHeard.lock);
    if (endToEndRoomHeard.room.ref != nullptr) ZoketRoomDestruct(&endToEndRoomHeard.room);
    endToEndRoomHeard.room.ref = nullptr;
  }
  if (ZoketUserLogout(world.user())) EndToEndRoomWait(&EndToEndRoomHeard::loggedOut);
  return entered ? seconds : -1;
}

void BM_LogInToRoomEntered_ApiSecureWebSocket(benchmark::State& state) {
  EndToEndRoomWorld& world = EndToEndRoom();
  if (!world.ready()) {
    state.SkipWithError("prosody or the client library did not start");
    return;
  }
  std::vector<double> times;
  for (auto _ : state) {
    const double seconds = EndToEndRoomRoad(world, static_cast<int>(times.size()));
    if (seconds < 0) {
      state.SkipWithError("the room was not entered");
      break;
    }
    state.SetIterationTime(seconds);
    times.push_back(seconds);
  }
  EndToEndRoomMedian(state, times);
}
BENCHMARK(BM_LogInToRoomEntered_ApiSecureWebSocket)
    ->Iterations(kEndToEndRoomRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_LogInToRoomEntered_Slixmpp(benchmark::State& state) {
  EndToEndRoomWorld& world = EndToEndRoom();
  if (!world.ready()) {
    state.SkipWithError("prosody did not start");
    return;
  }
  qel::bench::XmppReportScriptTimes(
      state,
      {"/usr/bin/python3", QEL_XMPP_SLIXMPP_LOGINS, "alice@localhost", "secret", std::to_string(world.clientPort()),
       world.authority(), std::to_string(kEndToEndRoomRuns), "slix@conference.localhost"},
      "/tmp/qel-end-to-end-slixmpp-rooms.txt", kEndToEndRoomRuns);
  EndToEndRoomMedian(state, qel::bench::XmppScriptSeconds("/tmp/qel-end-to-end-slixmpp-rooms.txt"));
}
BENCHMARK(BM_LogInToRoomEntered_Slixmpp)->Iterations(kEndToEndRoomRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
