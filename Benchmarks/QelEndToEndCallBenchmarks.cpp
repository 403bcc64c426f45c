// From a call's offer to the first audio frame decoded at the far end, on
// the whole road: two client users logged in to a prosody of the
// benchmark's own through XMPP services, each behind a symmetric NAT of
// network namespaces and gathering on a relay of coturn alone, the call
// offered over Jingle, answered as soon as the callee has gathered, Opus
// over ICE and SRTP. Each repetition is one call; the median of ten is the
// figure (goal: under 1 s). Needs root, coturn, nftables and prosody.
#include "AudioCodecs/QelAudioCodecsModule.h"
#include "Client/Conference/QelCall.h"
#include "Client/Conference/Tests/QelCallMediaUser.h"
#include "Client/Conference/Tests/QelNatTurnConferenceFixture.h"
#include "Net/QelCsTlsModule.h"
#include "Net/QelTransportManager.h"
#include "Os/QelOsModule.h"
#include "QelXmppProsodyBenchSupport.h"
#include "RtpSession/Tests/QelMediaTestNetwork.h"
#include "Support/QelProsodyFixture.h"
#include "Xmpp/QelXmppModule.h"
#include "Xmpp/QelXmppService.h"
#include "Xmpp/Tests/QelEndToEndCallAudio.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The first decoded frame at the callee, once a call.
std::atomic<Clock::rep> gEndToEndCallHeard{0};

void EndToEndCallBenchHeard(QelClientUser*, const QelCall*, const QelRemoteSource*, const QelMediaFrame* frame, void*) {
  Clock::rep none = 0;
  if (frame != nullptr) gEndToEndCallHeard.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
}

// Everything the calls run through, made once.
class EndToEndCallBenchWorld {
 public:
  EndToEndCallBenchWorld() {
    folder_ = std::filesystem::temp_directory_path() / ("qel-end-to-end-call-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    if (!QelOsInitialize() || !QelXmppInitialize() || !QelCsTlsInitialize() || !QelClientInitialize() ||
        !QelIceInitialize() || !QelOpusPlugInInitialize() || !QelTurnInitialize())
      return;
    prosody_ = std::make_unique<qel::test::ProsodyFixture>(folder_.string());
    if (!prosody_->Configure(qel::test::ProsodyOptions{}) || !prosody_->Register("alice", "secret") ||
        !prosody_->Register("bob", "secret") || !prosody_->Start())
      return;
    transports_ = std::make_unique<qel::bench::XmppStartTlsTransports>("e2e-call-bench", QelAllocatorGetDefault());
    if (!transports_->ready()) return;
    network_.Start("EndToEndCallBench", false);
    networkStarted_ = true;
    QelTransportManagerConstruct(&transportManager_, QelAllocatorGetDefault());
    managerBuilt_ = QelTransportManagerRegisterTransport(&transportManager_, network_.udp);
    nat_ = std::make_unique<qel::test::NatTurnConferenceNetwork>();
    const char* missing = nat_->Start(network_.udp, network_.timers, folder_.string() + "/");
    if (missing != nullptr) {
      std::fprintf(stderr, "no NAT network: %s\n", missing);
      return;
    }
    ready_ = managerBuilt_ && LogIn("alice", &aliceService_, &alice_, qel::test::NatTopology::kHostA) &&
             LogIn("bob", &bobService_, &bob_, qel::test::NatTopology::kHostB);
  }
  ~EndToEndCallBenchWorld() {
    for (auto* end : {&alice_, &bob_}) {
      if (*end != nullptr) (*end)->Release();
    }
    for (QelXmppService* service : {aliceService_, bobService_}) {
      if (service == nullptr) continue;
      QelXmppServiceStop(service);
      QelXmppServiceRelease(service);
    }
    alice_.reset();
    bob_.reset();
    nat_.reset();
    if (managerBuilt_) QelTransportManagerUnregisterTransport(&transportManager_, network_.udp);
    if (networkStarted_) {
      QelTransportManagerDestruct(&transportManager_);
      network_.Stop();
    }
    transports_.reset();
    prosody_.reset();
    std::filesystem::remove_all(folder_);
  }

  bool ready() const { return ready_; }
  qel::test::CallMediaEnd& alice() { return *alice_; }
  qel::test::CallMediaEnd& bob() { return *bob_; }
  qel::test::NatTurnConferenceNetwork& nat() { return *nat_; }

 private:
  bool LogIn(const char* user, QelXmppService** service, std::unique_ptr<qel::test::CallMediaEnd>* end,
             const char* host) {
    *service = qel::bench::XmppStartTlsClientService(
        transports_->tls(), transports_->timers(), prosody_->clientPort(), prosody_->folder() + "/certificate.pem",
        (std::string(user) + "@localhost").c_str(), QelAllocatorGetDefault());
    if (*service == nullptr) return false;
    QelXmppServiceSetTransportManager(*service, &transportManager_);
    QelString resource;
    QelStringConstructCStr(&resource, "desk", QelAllocatorGetDefault());
    QelXmppServiceSetResource(*service, &resource);
    QelStringDestruct(&resource);
    if (!QelXmppServiceStart(*service)) return false;
    const std::string address = std::string(host) + ":0";
    *end = std::make_unique<qel::test::CallMediaEnd>(network_.udp, network_.srtpFactory, network_.timers, true, true,
                                                     address.c_str());
    qel::test::EndToEndUseOpus(&(*end)->user, network_.udp, address.c_str());
    if (QelClientUserBindSignalingInterface(&(*end)->user, QelXmppServiceGetUserSignalingInterface(*service)) != 0)
      return false;
    for (int i = 0; i < 500 && QelClientUserGetState(&(*end)->user) != QEL_USERSTATE_LoggedIn; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return QelClientUserGetState(&(*end)->user) == QEL_USERSTATE_LoggedIn;
  }

  std::filesystem::path folder_;
  bool ready_ = false;
  std::unique_ptr<qel::test::ProsodyFixture> prosody_;
  std::unique_ptr<qel::bench::XmppStartTlsTransports> transports_;
  qel::test::MediaTestNetwork network_;
  bool networkStarted_ = false;
  QelTransportManager transportManager_{};
  bool managerBuilt_ = false;
  std::unique_ptr<qel::test::NatTurnConferenceNetwork> nat_;
  QelXmppService* aliceService_ = nullptr;
  QelXmppService* bobService_ = nullptr;
  std::unique_ptr<qel::test::CallMediaEnd> alice_;
  std::unique_ptr<qel::test::CallMediaEnd> bob_;
};

// One call: the time from Alice's offer to Bob's first decoded frame, or a
// negative value when the call failed.
double EndToEndCallBenchOnce(EndToEndCallBenchWorld& world) {
  qel::test::CallMediaEnd& alice = world.alice();
  qel::test::CallMediaEnd& bob = world.bob();
  {
    std::lock_guard<std::mutex> hold(qel::test::CallMediaEnd::gatheredLock);
    qel::test::CallMediaEnd::gatheredCalls.clear();
  }
  alice.recorder->Clear();
  bob.recorder->Clear();
  gEndToEndCallHeard = 0;
  const qel::test::NatTurnConferenceAddresses aliceRelay(world.nat().Turn(0),
                                                         std::string(qel::test::NatTopology::kHostA) + ":0");
  const qel::test::NatTurnConferenceAddresses bobRelay(world.nat().Turn(1),
                                                       std::string(qel::test::NatTopology::kHostB) + ":0");
  alice.prepareSession = [&aliceRelay](QelClientMediaSession* session) {
    QelClientMediaSessionSetTurnAddresses(session, &aliceRelay.vector, true);
  };
  // The callee gathers on the thread that delivers the offer: its sockets
  // open in host B's namespace, those to prosody stay where they are.
  const std::string bobHost = world.nat().topology_->hostB.Path();
  bob.prepareSession = [&bobRelay, bobHost](QelClientMediaSession* session) {
    const int entered = open(bobHost.c_str(), O_RDONLY | O_CLOEXEC);
    if (entered >= 0) {
      setns(entered, CLONE_NEWNET);
      close(entered);
    }
    QelClientMediaSessionSetTurnAddresses(session, &bobRelay.vector, true);
  };
  bob.user.callbacks.peerMediaReceived = &EndToEndCallBenchHeard;

  bool placed = false;
  world.nat().topology_->hostA.Run([&] { placed = qel::test::CallMediaPlace(&alice, &bob, "bob@localhost/desk"); });
  QelLocalSource microphone{};
  if (!placed || !alice.Start(&microphone, QEL_SOURCETYPE_InteractiveAudio, "mic")) return -1;
  std::atomic<bool> speaking{true};
  std::thread speaker([&] {
    unsigned phase = 0;
    while (speaking) {
      qel::test::EndToEndSendTone(&microphone, &phase);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const Clock::time_point offered = Clock::now();
  bool answered = QelCallStart(&alice.call);
  for (int i = 0; answered && i < 500 && bob.call.ref == nullptr; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  answered = answered && bob.call.ref != nullptr && bob.WaitGathered() && QelCallAccept(&bob.call);
  // Each end asks for its peer's sources itself, as a page showing them does.
  bool shown = false;
  for (int i = 0; answered && i < 5000 && gEndToEndCallHeard == 0; ++i) {
    if (!shown) shown = qel::test::CallMediaShowPeerSources(&bob);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const Clock::rep heard = gEndToEndCallHeard;
  speaking = false;
  speaker.join();
  QelCallHangUp(&alice.call);
  bob.recorder->WaitFor("CallEnded " + std::to_string(QEL_CALLENDREASON_ParticipantEnded));
  qel::test::CallMediaRelease({&microphone});
  for (qel::test::CallMediaEnd* end : {&alice, &bob}) {
    QelSharedPtr_QelCallImplDestruct(&end->call);
    end->call = QelCall{};
  }
  if (heard == 0) return -1;
  return std::chrono::duration<double>(Clock::duration(heard) - offered.time_since_epoch()).count();
}

void BM_EndToEndCallOfferToFirstAudio_NatTurn(benchmark::State& state) {
  static EndToEndCallBenchWorld world;
  if (!world.ready()) {
    state.SkipWithError("prosody, the NAT network, coturn or a log-in did not come up");
    return;
  }
  for (auto _ : state) {
    const double seconds = EndToEndCallBenchOnce(world);
    if (seconds < 0) {
      state.SkipWithError("a call carried no audio");
      break;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_EndToEndCallOfferToFirstAudio_NatTurn)
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
