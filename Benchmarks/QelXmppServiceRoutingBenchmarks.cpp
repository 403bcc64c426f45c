// Received stanzas (a chat message with a receipt request, a receipt, a
// groupchat message and a presence for a room the user is in) read into
// records and routed through the XMPP service into a counting chat
// listener and recording memberships, beside reading the same stanzas
// alone. Goal: routing adds at most half the reading time.
#include "Net/QelSocketTimerLoop.h"
#include "Net/QelTcpTransport.h"
#include "QelBenchmarkHeap.h"
#include "Utils/QelUri.h"
#include "Xmpp/QelXmppModule.h"
#include "Xmpp/Tests/QelXmppServiceHarness.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

struct RoutingBenchStanza {
  bool message;
  std::string text;
};

const std::vector<RoutingBenchStanza>& RoutingBenchStanzas() {
  static const std::vector<RoutingBenchStanza> stanzas = {
      {true,
       "<message xmlns='jabber:client' type='chat' id='17' from='bob@example.org/desk' to='alice@example.org/r'>"
       "<body>Are we still on for the review at three?</body><request xmlns='urn:xmpp:receipts'/>"
       "<active xmlns='http://jabber.org/protocol/chatstates'/></message>"},
      {true,
       "<message xmlns='jabber:client' from='bob@example.org/desk' to='alice@example.org/r'>"
       "<received xmlns='urn:xmpp:receipts' id='12345'/></message>"},
      {true,
       "<message xmlns='jabber:client' type='groupchat' id='g1' from='lobby@muc.example.org/bob' "
       "to='alice@example.org/r'><body>Slides are up.</body></message>"},
      {false,
       "<presence xmlns='jabber:client' from='lobby@muc.example.org/carol' to='alice@example.org/r'>"
       "<show>away</show><status>in a meeting</status><x xmlns='http://jabber.org/protocol/muc#user'>"
       "<item affiliation='member' role='participant'/></x></presence>"},
  };
  return stanzas;
}

struct RoutingBenchChat {
  QelUserChatListener listener{&kFunctions};
  long count = 0;
  static void Message(QelUserChatListener* l, const QelChatMessage*, QelBool* acknowledge) {
    ++reinterpret_cast<RoutingBenchChat*>(l)->count;
    *acknowledge = false;
  }
  static void Receipt(QelUserChatListener* l, const char*, QelUint64, QelInt) {
    ++reinterpret_cast<RoutingBenchChat*>(l)->count;
  }
  static constexpr QelUserChatListenerFunctions kFunctions = {&Message, &Receipt};
};

// A service that is never started: its stanzas come from the benchmark.
struct RoutingBenchService {
  QelTimerManager timers{};
  QelSocketTimerLoop loop{};
  QelTcpTransport tcp{};
  qel::test::XmppIqRecorder recorder;
  qel::test::FakeXmppMemberships memberships;
  RoutingBenchChat chat;
  QelXmppService* service = nullptr;

  RoutingBenchService() {
    QelAllocator* heap = QelBenchmarkHeap();
    QelXmppInitialize();
    QelTimerManagerConstruct(&timers, 64, 1, heap);
    QelSocketTimerLoopConstruct(&loop, "xmpp-routing-bench", QelThreadGetNormalPriority(), heap);
    QelTcpTransportConstructSingle(&tcp, QelSocketTimerLoopGetSocketEngine(&loop), heap);
    QelTransport* transport = QelTcpTransportGetBase(&tcp);
    QelVector_QelTransportAddress locals;
    QelVector_QelTransportAddressConstructDefault(&locals, heap);
    QelTransportAddress local;
    QelTransportAddressConstructFromString(&local, transport, "127.0.0.1:0", 11);
    QelVector_QelTransportAddressPushBack(&locals, &local);
    QelTransportAddressDestruct(&local);
    QelTransportAddress server;
    QelTransportAddressConstructFromString(&server, transport, "127.0.0.1:9", 11);
    QelUri uri;
    QelUriConstructCStr(&uri, "xmpp://example.org", heap);
    QelLoginCredentials credentials;
    QelLoginCredentialsConstruct(&credentials, "alice@example.org", "secret", QEL_LOGINCREDENTIALSTYPE_Password, "",
                                 heap);
    service =
        QelXmppServiceCreate(&uri, &server, &credentials, &locals, "Bench", QEL_XMPPSERVICEROLE_Client, &timers, heap);
    QelLoginCredentialsDestruct(&credentials);
    QelUriDestruct(&uri);
    QelTransportAddressDestruct(&server);
    QelVector_QelTransportAddressDestruct(&locals);
    if (service == nullptr) return;
    recorder.Install(service);
    QelXmppServiceSetMembershipFunctions(service, qel::test::FakeXmppMemberships::Functions());
    memberships.Enter(service, "lobby@muc.example.org");
    QelXmppServiceSetChatListener(service, &chat.listener);
  }
  ~RoutingBenchService() {
    if (service != nullptr) {
      QelXmppServiceSetChatListener(service, nullptr);
      QelXmppServiceStop(service);
      QelXmppServiceRelease(service);
    }
    QelSocketTimerLoopStop(&loop);
    QelTcpTransportDestruct(&tcp);
    QelSocketTimerLoopDestruct(&loop);
    QelTimerManagerDestruct(&timers);
  }
};

// Reads every stanza; with `route`, hands each to the service as the
// connection does.
void RoutingBenchRun(benchmark::State& state, QelXmppService* service) {
  QelAllocator* heap = QelBenchmarkHeap();
  for (auto _ : state) {
    for (const RoutingBenchStanza& stanza : RoutingBenchStanzas()) {
      if (stanza.message) {
        QelXmppMessage* message = QelXmppClientMessageCreateFromXmlString(stanza.text.c_str(), heap);
        if (service != nullptr) QelXmppServiceStanzaHandlerOps.messageReceived(service, message);
        QelXmppClientMessageDelete(message);
      } else {
        QelXmppPresence* presence = QelXmppClientPresenceCreateFromXmlString(stanza.text.c_str(), heap);
        if (service != nullptr) QelXmppServiceStanzaHandlerOps.presenceReceived(service, presence);
        QelXmppClientPresenceDelete(presence);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(RoutingBenchStanzas().size()));
}

void BM_XmppService_ReadStanzas(benchmark::State& state) { RoutingBenchRun(state, nullptr); }
BENCHMARK(BM_XmppService_ReadStanzas);

void BM_XmppService_ReadAndRoute(benchmark::State& state) {
  RoutingBenchService bench;
  if (bench.service == nullptr) {
    state.SkipWithError("no service");
    return;
  }
  RoutingBenchRun(state, bench.service);
  state.counters["delivered"] = static_cast<double>(bench.chat.count);
}
BENCHMARK(BM_XmppService_ReadAndRoute);

}  // namespace
