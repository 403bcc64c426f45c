// Logging in to a prosody of the benchmark's own on loopback, over TCP with
// STARTTLS and SCRAM-SHA-1, until the resource is bound; beside slixmpp's
// log-in to the same server until its session is bound, timed by its script.
// Both pay the server's share; the figures are wall-clock times. Then the
// same log-in followed by entering an existing room of the server's room
// component, until the room echoes our presence, beside slixmpp doing the same.
#include "Net/QelCsTlsModule.h"
#include "Net/QelCsTlsTransport.h"
#include "Net/QelCsTlsTransportAddressData.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelOsModule.h"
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
    if (!prosody_->Configure(options) || !prosody_->Register("alice", "secret") || !prosody_->Start()) return;
    transports_ = std::make_unique<qel::bench::XmppStartTlsTransports>("xmpp-login-bench", allocator_);
    ready_ = transports_->ready();
  }

  bool ready() const { return ready_; }
  unsigned port() const { return prosody_->clientPort(); }
  std::string authority() const { return prosody_->folder() + "/certificate.pem"; }
  QelTransport* tls() { return transports_->tls(); }
  QelTimerManager* timers() { return transports_->timers(); }
  QelAllocator* allocator() const { return allocator_; }

 private:
  bool ready_ = false;
  QelAllocator* allocator_ = nullptr;
  std::unique_ptr<qel::test::ProsodyFixture> prosody_;
  std::unique_ptr<qel::bench::XmppStartTlsTransports> transports_;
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
  LoginProsodyClient(LoginProsodyWorld& world, LoginProsodyOutcome* outcome) {
    QelAllocator* allocator = world.allocator();
    if (QelXmppSignalingStackConstruct(&signaling_, &connection_, world.timers(), allocator) == nullptr) return;
    signalingBuilt_ = true;
    QelTransportAddress local;
    if (QelTransportAddressConstructFromString(&local, world.tls(), "127.0.0.1:0", 11) == nullptr) return;
    QelString authority;
    QelStringConstructCStr(&authority, world.authority().c_str(), allocator);
    bool listening = QelCsTlsTransportAddressSetTlsInfo(&local, nullptr, nullptr, nullptr, &authority, nullptr, 0, 1);
    QelStringDestruct(&authority);
    QelCsTlsTransportAddressEnableHostNameCheck(&local);
    listening = listening && QelXmppSignalingStackAddListener(&signaling_, "xmpp:dummy", world.tls(), &local);
    QelTransportAddressDestruct(&local);
    if (!listening || !QelXmppSignalingStackStart(&signaling_)) return;
    const std::string text = "127.0.0.1:" + std::to_string(world.port());
    QelTransportAddress server;
    if (QelTransportAddressConstructFromString(&server, world.tls(), text.c_str(), text.size()) == nullptr) return;
    auto* settings = static_cast<QelCsTlsTransportAddressData*>(QelTransportAddressGetPlugInData(&server));
    QelStringAssignCStr(&settings->hostName, "localhost");
    QelCsTlsTransportAddressSetStartPlain(&server, 1);
    QelRemoteEntity* entity = QelXmppSignalingStackGetRemote(&signaling_, world.tls(), &server);
    QelTransportAddressDestruct(&server);
    if (entity == nullptr) return;
    QelLoginCredentials credentials;
    QelLoginCredentialsConstruct(&credentials, "alice@localhost", "secret", QEL_LOGINCREDENTIALSTYPE_Password, "",
                                 allocator);
    connectionBuilt_ =
        QelXmppSignalingConnectionConstruct(&connection_, &kLoginProsodyHandler, outcome, &signaling_.factory, entity,
                                            "localhost", false, &credentials, world.timers(), allocator) != nullptr;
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

void BM_LogIn_TcpStartTlsScram(benchmark::State& state) {
  LoginProsodyWorld& world = LoginProsody();
  if (!world.ready()) {
    state.SkipWithError("prosody or the transports did not start");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    LoginProsodyOutcome outcome;
    auto client = std::make_unique<LoginProsodyClient>(world, &outcome);
    if (!client->built()) {
      state.SkipWithError("the client could not be built");
      break;
    }
    state.ResumeTiming();
    const bool bound = client->LogIn() && outcome.Wait();
    state.PauseTiming();
    client.reset();
    state.ResumeTiming();
    if (!bound) {
      state.SkipWithError("the log-in did not bind");
      break;
    }
  }
}
BENCHMARK(BM_LogIn_TcpStartTlsScram)->Iterations(kLoginProsodyRuns)->UseRealTime()->Unit(benchmark::kMillisecond);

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
  std::vector<std::string> command = {
      "/usr/bin/python3", QEL_XMPP_SLIXMPP_LOGINS,          "alice@localhost", "secret", std::to_string(world.port()),
      world.authority(),  std::to_string(kLoginProsodyRuns)};
  if (!room.empty()) command.push_back(room);
  qel::bench::XmppReportScriptTimes(state, command, "/tmp/qel-xmpp-slixmpp-logins.txt", kLoginProsodyRuns);
}

void BM_LogIn_Slixmpp(benchmark::State& state) { LoginProsodySlixmpp(state, ""); }
BENCHMARK(BM_LogIn_Slixmpp)->Iterations(kLoginProsodyRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EnterRoom_Slixmpp(benchmark::State& state) { LoginProsodySlixmpp(state, kLoginProsodyRoom); }
BENCHMARK(BM_EnterRoom_Slixmpp)->Iterations(kLoginProsodyRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
