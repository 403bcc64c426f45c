// Logging in to a prosody of the benchmark's own on loopback, over TCP with
// STARTTLS and over XMPP on secure WebSocket, with SCRAM-SHA-1, until the
// resource is bound; beside slixmpp's log-in (TCP with STARTTLS, the only
// road it has) to the same server until its session is bound, timed by its
// script. Both pay the server's share; the figures are wall-clock times.
// Each road's round trips from connected to bound are counted once more
// through a counting relay, outside the timed runs. Then the same log-in
// followed by entering an existing room of the server's room component,
// until the room echoes our presence, beside slixmpp doing the same.
#include "Http/QelWsTransport.h"
#include "Net/QelCsTlsModule.h"
#include "Net/QelCsTlsTransport.h"
#include "Net/QelCsTlsTransportAddressData.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelOsModule.h"
#include "QelRoundTripCountingRelay.h"
#include "QelXmppProsodyBenchSupport.h"
#include "Support/QelFakeMembershipHost.h"
#include "Support/QelProsodyFixture.h"
#include "Support/QelRecordingConferenceListeners.h"
#include "Xmpp/QelXmppModule.h"
#include "Xmpp/QelXmppRoomMembership.h"
#include "Xmpp/QelXmppSignalingConnection.h"
#include "Xmpp/QelXmppSignalingStack.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kLoginProsodyRuns = 20;

// How a client reaches the server.
enum class LoginProsodyRoad { StartTls, SecureWebSocket };

// The server, the transports and the network thread, made once for both benchmarks.
class LoginProsodyWorld {
 public:
  LoginProsodyWorld() {
    if (!QelOsInitialize() || !QelXmppInitialize() || !QelCsTlsInitialize()) return;
    allocator_ = QelAllocatorGetDefault();
    prosody_ = std::make_unique<qel::test::ProsodyFixture>("/tmp");
    qel::test::ProsodyOptions options;
    // The room stays when its last occupant leaves, so that every entry
    // after the first finds it there.
    options.settings = {"c2s_require_encryption = true", "Component \"conference.localhost\" \"muc\"",
                        "  muc_room_locking = false", "  muc_room_default_persistent = true"};
    options.websocket = true;
    if (!prosody_->Configure(options) || !prosody_->Register("alice", "secret") || !prosody_->Start()) return;
    transports_ = std::make_unique<qel::bench::XmppStartTlsTransports>("xmpp-login-bench", allocator_);
    if (!transports_->ready()) return;
    // XMPP over WebSocket over TLS from the start, the server verified as on the STARTTLS road.
    QelTransportAddress local;
    if (!VerifyingLocal(&local)) return;
    wsBuilt_ = QelWsTransportConstruct(&ws_, tls(), &local, "xmpp", true, allocator_) != nullptr;
    QelTransportAddressDestruct(&local);
    ready_ = wsBuilt_;
  }
  ~LoginProsodyWorld() {
    transports_.reset();  // the network thread first
    if (wsBuilt_) QelWsTransportDestruct(&ws_);
  }
  LoginProsodyWorld(const LoginProsodyWorld&) = delete;
  LoginProsodyWorld& operator=(const LoginProsodyWorld&) = delete;

  bool ready() const { return ready_; }
  unsigned port() const { return prosody_->clientPort(); }
  unsigned port(LoginProsodyRoad road) const {
    return road == LoginProsodyRoad::StartTls ? prosody_->clientPort() : prosody_->httpsPort();
  }
  std::string authority() const { return prosody_->folder() + "/certificate.pem"; }
  QelTransport* tls() { return transports_->tls(); }
  QelTransport* ws() { return &ws_.base; }
  // A local TLS address on loopback that verifies the server's certificate
  // against the world's authority and checks its name.
  bool VerifyingLocal(QelTransportAddress* local) {
    if (QelTransportAddressConstructFromString(local, tls(), "127.0.0.1:0", 11) == nullptr) return false;
    QelString authorityFile;
    QelStringConstructCStr(&authorityFile, authority().c_str(), allocator_);
    const bool verifying =
        QelCsTlsTransportAddressSetTlsInfo(local, nullptr, nullptr, nullptr, &authorityFile, nullptr, 0, 1);
    QelStringDestruct(&authorityFile);
    QelCsTlsTransportAddressEnableHostNameCheck(local);
    if (!verifying) QelTransportAddressDestruct(local);
    return verifying;
  }
  QelTimerManager* timers() { return transports_->timers(); }
  QelAllocator* allocator() const { return allocator_; }

 private:
  bool ready_ = false;
  QelAllocator* allocator_ = nullptr;
  std::unique_ptr<qel::test::ProsodyFixture> prosody_;
  std::unique_ptr<qel::bench::XmppStartTlsTransports> transports_;
  QelWsTransport ws_{};
  bool wsBuilt_ = false;
};

LoginProsodyWorld& LoginProsody() {
  static LoginProsodyWorld world;
  return world;
}

// Waits for the end of one log-in: bound, or a result that is not success.
struct LoginProsodyOutcome {
  std::mutex lock;
  std::condition_variable changed;
  bool bound = false;
  bool failed = false;
  bool entered = false;
  // The membership the received presences go to; held while one is handed over.
  std::mutex routeLock;
  QelXmppMembership* membership = nullptr;

  static LoginProsodyOutcome* Of(void* data) { return static_cast<LoginProsodyOutcome*>(data); }
  // Marks `step` (bound or entered) done, or the attempt failed.
  void Set(bool LoginProsodyOutcome::*step, bool ok) {
    std::lock_guard<std::mutex> hold(lock);
    (ok ? this->*step : failed) = true;
    changed.notify_all();
  }
  bool Wait(bool LoginProsodyOutcome::*step = &LoginProsodyOutcome::bound) {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait_for(hold, std::chrono::seconds(10), [this, step] { return this->*step || failed; });
    return this->*step;
  }
  static void Established(void* handler) { Of(handler)->Set(&LoginProsodyOutcome::bound, true); }
  static void Presence(void* handler, const QelXmppPresence* presence) {
    LoginProsodyOutcome* outcome = Of(handler);
    std::lock_guard<std::mutex> hold(outcome->routeLock);
    if (outcome->membership != nullptr) QelXmppMembershipProcessPresence(outcome->membership, presence);
  }
  static void Message(void*, const QelXmppMessage*) {}
  static void Request(void*, const QelXmppIq*, QelXmppIq*) {}
  static void Login(void* listener, QelXmppSignalingConnection*, QelInt result) {
    if (result != 0) Of(listener)->Set(&LoginProsodyOutcome::bound, false);  // 0: logged in
  }
  static void Logout(void*, QelXmppSignalingConnection*, QelInt) {}
  static void Token(void*, QelXmppSignalingConnection*, const QelLoginCredentials*) {}
  static void Watchdog(void*, QelXmppSignalingConnection*) {}
};

constexpr QelXmppStanzaHandlerOps kLoginProsodyHandler = {&LoginProsodyOutcome::Established,
                                                          &LoginProsodyOutcome::Presence, &LoginProsodyOutcome::Message,
                                                          &LoginProsodyOutcome::Request};
constexpr QelXmppSignalingConnectionListenerOps kLoginProsodyListener = {
    &LoginProsodyOutcome::Login, &LoginProsodyOutcome::Logout, &LoginProsodyOutcome::Token,
    &LoginProsodyOutcome::Watchdog};

// One client's stack and connection, as the service builds them, to the
// world's server: its certificate verified, its name checked, TLS started
// inside the stream.
class LoginProsodyClient {
 public:
  // Reaches the server on `port`, the world's own unless a relay stands in front of it.
  LoginProsodyClient(LoginProsodyWorld& world, LoginProsodyOutcome* outcome,
                     LoginProsodyRoad road = LoginProsodyRoad::StartTls, unsigned port = 0) {
    QelAllocator* allocator = world.allocator();
    if (port == 0) port = world.port(road);
    if (QelXmppSignalingStackConstruct(&signaling_, &connection_, world.timers(), allocator) == nullptr) return;
    signalingBuilt_ = true;
    const bool framed = road == LoginProsodyRoad::SecureWebSocket;
    QelTransport* transport = framed ? world.ws() : world.tls();
    QelTransportAddress local;
    if (framed ? QelTransportAddressConstruct(&local, transport) == nullptr : !world.VerifyingLocal(&local)) return;
    const bool listening = QelXmppSignalingStackAddListener(&signaling_, "xmpp:dummy", transport, &local);
    QelTransportAddressDestruct(&local);
    if (!listening || !QelXmppSignalingStackStart(&signaling_)) return;
    const std::string text =
        framed ? "wss://localhost:" + std::to_string(port) + "/xmpp-websocket" : "127.0.0.1:" + std::to_string(port);
    QelTransportAddress server;
    if (QelTransportAddressConstructFromString(&server, transport, text.c_str(), text.size()) == nullptr) return;
    if (!framed) {
      auto* settings = static_cast<QelCsTlsTransportAddressData*>(QelTransportAddressGetPlugInData(&server));
      QelStringAssignCStr(&settings->hostName, "localhost");
      QelCsTlsTransportAddressSetStartPlain(&server, 1);
    }
    QelRemoteEntity* entity = QelXmppSignalingStackGetRemote(&signaling_, transport, &server);
    QelTransportAddressDestruct(&server);
    if (entity == nullptr) return;
    QelLoginCredentials credentials;
    QelLoginCredentialsConstruct(&credentials, "alice@localhost", "secret", QEL_LOGINCREDENTIALSTYPE_Password, "",
                                 allocator);
    connectionBuilt_ =
        QelXmppSignalingConnectionConstruct(&connection_, &kLoginProsodyHandler, outcome, &signaling_.factory, entity,
                                            "localhost", framed, &credentials, world.timers(), allocator) != nullptr;
    QelLoginCredentialsDestruct(&credentials);
    QelRemoteEntityRelease(entity);
    if (connectionBuilt_) QelXmppSignalingConnectionSetListener(&connection_, &kLoginProsodyListener, outcome);
  }
  ~LoginProsodyClient() {
    if (connectionBuilt_) QelXmppSignalingConnectionStopTimers(&connection_);
    if (signalingBuilt_) QelXmppSignalingStackStop(&signaling_);
    if (connectionBuilt_) QelXmppSignalingConnectionDestruct(&connection_);
    if (signalingBuilt_) QelXmppSignalingStackDestruct(&signaling_);
  }
  LoginProsodyClient(const LoginProsodyClient&) = delete;
  LoginProsodyClient& operator=(const LoginProsodyClient&) = delete;

  bool built() const { return connectionBuilt_; }
  bool LogIn() { return QelXmppSignalingConnectionLogin(&connection_) == QEL_XMPPLOGIN_Started; }
  QelXmppSignalingConnection* connection() { return &connection_; }

 private:
  QelXmppSignalingStack signaling_{};
  QelXmppSignalingConnection connection_{};
  bool signalingBuilt_ = false;
  bool connectionBuilt_ = false;
};

// One log-in on `road` (to `port`, 0 for the world's own) until bound; with
// `timed`, only the log-in counts; with `relay`, its count is read into
// `roundTrips` the moment the session is bound.
bool LoginProsodyOnce(LoginProsodyWorld& world, benchmark::State* timed, LoginProsodyRoad road, unsigned port = 0,
                      const qel::bench::RoundTripCountingRelay* relay = nullptr, int* roundTrips = nullptr) {
  if (timed != nullptr) timed->PauseTiming();
  LoginProsodyOutcome outcome;
  auto client = std::make_unique<LoginProsodyClient>(world, &outcome, road, port);
  if (timed != nullptr) timed->ResumeTiming();
  const bool bound = client->built() && client->LogIn() && outcome.Wait();
  if (timed != nullptr) timed->PauseTiming();
  if (relay != nullptr) *roundTrips = relay->roundTrips();
  client.reset();
  if (timed != nullptr) timed->ResumeTiming();
  return bound;
}

void LoginProsodyTimed(benchmark::State& state, LoginProsodyRoad road) {
  LoginProsodyWorld& world = LoginProsody();
  if (!world.ready()) {
    state.SkipWithError("prosody or the transports did not start");
    return;
  }
  for (auto _ : state) {
    if (!LoginProsodyOnce(world, &state, road)) {
      state.SkipWithError("the log-in did not bind");
      return;
    }
  }
  qel::bench::RoundTripCountingRelay relay(static_cast<std::uint16_t>(world.port(road)));
  int roundTrips = 0;
  if (relay.port() == 0 || !LoginProsodyOnce(world, nullptr, road, relay.port(), &relay, &roundTrips)) {
    state.SkipWithError("the log-in through the counting relay did not bind");
    return;
  }
  state.counters["round_trips"] = roundTrips;
}

void BM_LogIn_TcpStartTlsScram(benchmark::State& state) { LoginProsodyTimed(state, LoginProsodyRoad::StartTls); }
BENCHMARK(BM_LogIn_TcpStartTlsScram)->Iterations(kLoginProsodyRuns)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LogIn_WssScram(benchmark::State& state) { LoginProsodyTimed(state, LoginProsodyRoad::SecureWebSocket); }
BENCHMARK(BM_LogIn_WssScram)->Iterations(kLoginProsodyRuns)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr const char* kLoginProsodyRoom = "bench@conference.localhost";

// Logs in and enters the world's room; the membership's host is a fake, as
// no service runs here. With `timed`, only the log-in and the entry count.
bool LoginProsodyEnterRoom(LoginProsodyWorld& world, benchmark::State* timed) {
  if (timed != nullptr) timed->PauseTiming();
  LoginProsodyOutcome outcome;
  auto client = std::make_unique<LoginProsodyClient>(world, &outcome);
  qel::test::FakeMembershipHost host("conference.localhost");
  qel::test::RecordingRoomListeners listeners;
  listeners.Log().SetReaction([&outcome](const qel::test::ConferenceEvent& event) {
    if (event.slot == static_cast<int>(qel::test::RoomListenerSlot::EnterResult)) {
      outcome.Set(&LoginProsodyOutcome::entered, !event.values.empty() && event.values[0] == 0);
    }
  });
  if (!client->built()) return false;
  if (timed != nullptr) timed->ResumeTiming();
  QelXmppMembership* membership = nullptr;
  if (client->LogIn() && outcome.Wait()) {
    membership = QelXmppMembershipCreateFromAddressWithHost(kLoginProsodyRoom, host.Host(), client->connection(),
                                                            world.allocator());
  }
  QelRoomSignalingInterface* room =
      membership != nullptr ? QelXmppMembershipGetSignalingInterface(membership) : nullptr;
  if (room != nullptr) {
    std::lock_guard<std::mutex> hold(outcome.routeLock);
    outcome.membership = membership;
  }
  const bool entered =
      room != nullptr && room->functions->enter(room, listeners.Room()) && outcome.Wait(&LoginProsodyOutcome::entered);
  if (timed != nullptr) timed->PauseTiming();
  if (room != nullptr) {
    room->functions->stop(room);
    {
      std::lock_guard<std::mutex> hold(outcome.routeLock);
      outcome.membership = nullptr;
    }
    QelXmppMembershipRelease(membership);
  }
  client.reset();
  host.ReleaseAll();
  if (timed != nullptr) timed->ResumeTiming();
  return entered;
}

void BM_EnterRoom_TcpStartTlsScram(benchmark::State& state) {
  LoginProsodyWorld& world = LoginProsody();
  // The first entry makes the room; it is not measured.
  if (!world.ready() || !LoginProsodyEnterRoom(world, nullptr)) {
    state.SkipWithError("prosody, the transports or the room did not start");
    return;
  }
  for (auto _ : state) {
    if (!LoginProsodyEnterRoom(world, &state)) {
      state.SkipWithError("the room was not entered");
      break;
    }
  }
}
BENCHMARK(BM_EnterRoom_TcpStartTlsScram)->Iterations(kLoginProsodyRuns)->UseRealTime()->Unit(benchmark::kMillisecond);

// Runs the slixmpp script against the world's server (entering `room` after
// each log-in unless empty) and replays the times it printed; skips when it
// fails or reports too few.
void LoginProsodySlixmpp(benchmark::State& state, const std::string& room) {
  LoginProsodyWorld& world = LoginProsody();
  if (!world.ready()) {
    state.SkipWithError("prosody or the transports did not start");
    return;
  }
  const auto command = [&world, &room](unsigned port, int runs) {
    std::vector<std::string> arguments = {"/usr/bin/python3",   QEL_XMPP_SLIXMPP_LOGINS, "alice@localhost",   "secret",
                                          std::to_string(port), world.authority(),       std::to_string(runs)};
    if (!room.empty()) arguments.push_back(room);
    return arguments;
  };
  const std::string log = "/tmp/qel-xmpp-slixmpp-logins.txt";
  qel::bench::XmppReportScriptTimes(state, command(world.port(), kLoginProsodyRuns), log, kLoginProsodyRuns);
  if (!room.empty() || state.error_occurred()) return;
  // Once more through the counting relay, the connection dropped the moment
  // the session is bound, so that its closing exchange is not counted.
  qel::bench::RoundTripCountingRelay relay(static_cast<std::uint16_t>(world.port()));
  static const std::string kDropWhenBound = "--drop-when-bound";
  std::vector<std::string> counted = command(relay.port(), 1);
  counted.push_back(kDropWhenBound);
  qel::test::PeerProcess script(counted, log);
  if (relay.port() == 0 || !script.started() || script.Wait(std::chrono::seconds(30)) != 0 ||
      qel::bench::XmppScriptSeconds(log).size() != 1) {
    state.SkipWithError("slixmpp's log-in through the counting relay did not bind");
    return;
  }
  state.counters["round_trips"] = relay.roundTrips();
}

void BM_LogIn_Slixmpp(benchmark::State& state) { LoginProsodySlixmpp(state, ""); }
BENCHMARK(BM_LogIn_Slixmpp)->Iterations(kLoginProsodyRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EnterRoom_Slixmpp(benchmark::State& state) { LoginProsodySlixmpp(state, kLoginProsodyRoom); }
BENCHMARK(BM_EnterRoom_Slixmpp)->Iterations(kLoginProsodyRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
