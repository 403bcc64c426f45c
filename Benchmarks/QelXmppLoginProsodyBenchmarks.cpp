// Logging in to a prosody of the benchmark's own on loopback, over TCP with
// STARTTLS and SCRAM-SHA-1, until the resource is bound; beside slixmpp's
// log-in to the same server until its session is bound, timed by its script.
// Both pay the server's share; the figures are wall-clock times.
#include "Net/QelCsTlsModule.h"
#include "Net/QelCsTlsTransport.h"
#include "Net/QelCsTlsTransportAddressData.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelOsModule.h"
#include "QelXmppProsodyBenchSupport.h"
#include "Support/QelProsodyFixture.h"
#include "Xmpp/QelXmppModule.h"
#include "Xmpp/QelXmppSignalingConnection.h"
#include "Xmpp/QelXmppSignalingStack.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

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
    options.settings = {"c2s_require_encryption = true"};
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

  static LoginProsodyOutcome* Of(void* data) { return static_cast<LoginProsodyOutcome*>(data); }
  void Set(bool ok) {
    std::lock_guard<std::mutex> hold(lock);
    (ok ? bound : failed) = true;
    changed.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait_for(hold, std::chrono::seconds(10), [this] { return bound || failed; });
    return bound;
  }
  static void Established(void* handler) { Of(handler)->Set(true); }
  static void Presence(void*, const QelXmppPresence*) {}
  static void Message(void*, const QelXmppMessage*) {}
  static void Request(void*, const QelXmppIq*, QelXmppIq*) {}
  static void Login(void* listener, QelXmppSignalingConnection*, QelInt result) {
    if (result != 0) Of(listener)->Set(false);  // 0: logged in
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

void BM_LogIn_Slixmpp(benchmark::State& state) {
  LoginProsodyWorld& world = LoginProsody();
  if (!world.ready()) {
    state.SkipWithError("prosody or the transports did not start");
    return;
  }
  qel::bench::XmppReportScriptTimes(
      state,
      {"/usr/bin/python3", QEL_XMPP_SLIXMPP_LOGINS, "alice@localhost", "secret", std::to_string(world.port()),
       world.authority(), std::to_string(kLoginProsodyRuns)},
      "/tmp/qel-xmpp-slixmpp-logins.txt", kLoginProsodyRuns);
}
BENCHMARK(BM_LogIn_Slixmpp)->Iterations(kLoginProsodyRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
