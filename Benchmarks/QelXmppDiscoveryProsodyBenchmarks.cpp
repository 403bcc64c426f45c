// The XMPP service logging in to a prosody of the benchmark's own on
// loopback (STARTTLS, SCRAM-SHA-1) until its discovery says it is done,
// beside slixmpp logging in and walking the same server's discovery tree by
// the same rules, timed by its script. The server's MUC host holds 200 rooms,
// made before the runs; both pay the server's share; wall-clock times.
#include "Model/QelLoginCredentials.h"
#include "Net/QelCsTlsModule.h"
#include "Net/QelCsTlsTransport.h"
#include "Net/QelCsTlsTransportAddressData.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelOsModule.h"
#include "QelXmppProsodyBenchSupport.h"
#include "Support/QelPeerProcess.h"
#include "Support/QelProsodyFixture.h"
#include "Utils/QelUri.h"
#include "Xmpp/QelXmppService.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kDiscoveryProsodyRuns = 20;
constexpr int kDiscoveryProsodyRooms = 200;

std::vector<std::string> DiscoveryProsodyScript(const std::string& mode, unsigned port, const std::string& authority) {
  return {"/usr/bin/python3", QEL_XMPP_SLIXMPP_DISCO_WALK, mode,     "alice@localhost",
          "secret",           std::to_string(port),        authority};
}

// The server with its rooms, the transports and the network thread, made
// once for both benchmarks.
class DiscoveryProsodyWorld {
 public:
  DiscoveryProsodyWorld() {
    if (!QelOsInitialize() || !QelXmppServiceInitialize() || !QelCsTlsInitialize()) return;
    allocator_ = QelAllocatorGetDefault();
    prosody_ = std::make_unique<qel::test::ProsodyFixture>("/tmp");
    qel::test::ProsodyOptions options;
    // Rooms outlive their maker's visit, all stay in memory (the host lists
    // only those) and are listed in the host's items.
    options.settings = {"c2s_require_encryption = true",        "Component \"conference.localhost\" \"muc\"",
                        "  muc_room_default_persistent = true", "  muc_room_default_public = true",
                        "  muc_room_locking = false",           "  muc_room_cache_size = 400"};
    if (!prosody_->Configure(options) || !prosody_->Register("alice", "secret") || !prosody_->Start()) return;
    if (!MakeRooms()) return;
    transports_ = std::make_unique<qel::bench::XmppStartTlsTransports>("xmpp-disco-bench", allocator_);
    ready_ = transports_->ready();
  }

  bool ready() const { return ready_; }
  unsigned port() const { return prosody_->clientPort(); }
  std::string authority() const { return prosody_->folder() + "/certificate.pem"; }
  QelTransport* tls() { return transports_->tls(); }
  QelTimerManager* timers() { return transports_->timers(); }
  QelAllocator* allocator() const { return allocator_; }

 private:
  bool MakeRooms() {
    std::vector<std::string> arguments = DiscoveryProsodyScript("rooms", port(), authority());
    arguments.push_back("conference.localhost");
    arguments.push_back(std::to_string(kDiscoveryProsodyRooms));
    const std::string log = prosody_->folder() + "/rooms.out";
    qel::test::PeerProcess maker(arguments, log);
    const bool finished = maker.started() && maker.Wait(std::chrono::seconds(60)) == 0;
    std::ifstream in(log);
    for (std::string line; finished && std::getline(in, line);) {
      if (line == "done") return true;
    }
    std::fprintf(stderr, "the rooms were not made:\n%s\n%s\n", maker.Log().c_str(), prosody_->Log().c_str());
    return false;
  }

  bool ready_ = false;
  QelAllocator* allocator_ = nullptr;
  std::unique_ptr<qel::test::ProsodyFixture> prosody_;
  std::unique_ptr<qel::bench::XmppStartTlsTransports> transports_;
};

DiscoveryProsodyWorld& DiscoveryProsody() {
  static DiscoveryProsodyWorld world;
  return world;
}

// Waits for the end of one run: discovery's last notification, or a log-in
// result that is not success.
struct DiscoveryProsodyOutcome {
  QelUserLoginListener listener{&kFunctions};
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  bool failed = false;

  void Set(bool ok) {
    std::lock_guard<std::mutex> hold(lock);
    (ok ? done : failed) = true;
    changed.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait_for(hold, std::chrono::seconds(20), [this] { return done || failed; });
    return done;
  }
  static void Services(QelUserSignalingInterface*, const QelVector_QelDiscoveredService*,
                       const QelVector_QelDiscoveredService*, QelBool more, void* data) {
    if (!more) static_cast<DiscoveryProsodyOutcome*>(data)->Set(true);
  }
  static void Login(QelUserLoginListener* l, QelUserLoginInterface*, QelInt result) {
    if (result != 0) reinterpret_cast<DiscoveryProsodyOutcome*>(l)->Set(false);
  }
  static void Logout(QelUserLoginListener*, QelUserLoginInterface*, QelInt) {}
  static void Token(QelUserLoginListener*, QelUserLoginInterface*, const char*) {}
  static void Watchdog(QelUserLoginListener*, QelUserLoginInterface*) {}
  static void Status(QelUserLoginListener*, QelUserLoginInterface*, QelInt) {}
  static constexpr QelUserLoginListenerFunctions kFunctions = {&Login, &Logout, &Token, &Watchdog, &Status};
};

QelXmppService* DiscoveryProsodyService(DiscoveryProsodyWorld& world) {
  return qel::bench::XmppStartTlsClientService(world.tls(), world.timers(), world.port(), world.authority(),
                                               "alice@localhost", world.allocator());
}

void BM_LogInToDiscovery_Service(benchmark::State& state) {
  DiscoveryProsodyWorld& world = DiscoveryProsody();
  if (!world.ready()) {
    state.SkipWithError("prosody, its rooms or the transports did not start");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    DiscoveryProsodyOutcome outcome;
    QelXmppService* service = DiscoveryProsodyService(world);
    if (service == nullptr || !QelXmppServiceStart(service)) {
      if (service != nullptr) QelXmppServiceRelease(service);
      state.SkipWithError("the service could not be built");
      break;
    }
    QelXmppServiceAddServicesChangedCallback(service, &DiscoveryProsodyOutcome::Services, &outcome);
    QelUserSignalingInterface* user = QelXmppServiceGetUserSignalingInterface(service);
    QelUserLoginInterface* login = user->functions->getLoginInterface(user);
    login->functions->setListener(login, &outcome.listener);
    state.ResumeTiming();
    const bool done = login->functions->startLogin(login) == 0 && outcome.Wait();
    state.PauseTiming();
    login->functions->setListener(login, nullptr);
    QelXmppServiceRemoveServicesChangedCallback(service, &DiscoveryProsodyOutcome::Services, &outcome);
    QelXmppServiceStop(service);
    QelXmppServiceRelease(service);
    state.ResumeTiming();
    if (!done) {
      state.SkipWithError("discovery did not complete");
      break;
    }
  }
}
BENCHMARK(BM_LogInToDiscovery_Service)->Iterations(kDiscoveryProsodyRuns)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LogInToDiscovery_Slixmpp(benchmark::State& state) {
  DiscoveryProsodyWorld& world = DiscoveryProsody();
  if (!world.ready()) {
    state.SkipWithError("prosody, its rooms or the transports did not start");
    return;
  }
  std::vector<std::string> arguments = DiscoveryProsodyScript("walk", world.port(), world.authority());
  arguments.push_back(std::to_string(kDiscoveryProsodyRuns));
  qel::bench::XmppReportScriptTimes(state, arguments, "/tmp/qel-xmpp-slixmpp-disco-walks.txt", kDiscoveryProsodyRuns);
}
BENCHMARK(BM_LogInToDiscovery_Slixmpp)
    ->Iterations(kDiscoveryProsodyRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
