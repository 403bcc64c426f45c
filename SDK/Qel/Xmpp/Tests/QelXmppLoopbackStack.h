// The transaction stack with the XMPP protocol over loopback TCP, one remote
// entity for "xmpp:example.org" at a scripted server, and a timer manager on
// a clock the test moves.
#pragma once

#include "Http/QelWsTransport.h"
#include "Net/QelCsTlsModule.h"
#include "Net/QelCsTlsTransport.h"
#include "Net/QelCsTlsTransportAddressData.h"
#include "Net/QelSocketAddress.h"
#include "Net/QelSocketTimerLoop.h"
#include "Net/QelTcpTransport.h"
#include "Net/QelTransportAddress.h"
#include "Os/QelMallocAllocator.h"
#include "Os/Tests/QelOsTestRuntime.h"
#include "Support/QelProsodyFixture.h"
#include "Support/QelXmppScriptedServer.h"
#include "Xmpp/QelXmppModule.h"
#include "Xmpp/QelXmppProtocol.h"
#include "Xmpp/QelXmppSignalingConnection.h"
#include "Xmpp/QelXmppSignalingStack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace qel::test {

class XmppLoopbackStackTest : public OsRuntimeTest {
 protected:
  static constexpr QelTime kSecond = 1000000000LL;

  void SetUp() override {
    OsRuntimeTest::SetUp();
    ASSERT_TRUE(QelXmppInitialize());
    allocator_ = QelAllocatorGetDefault();
    ASSERT_NE(QelTimerManagerConstruct(&timers_, 64, 1, allocator_), nullptr);
    QelTimerManagerSetClock(&timers_, &XmppLoopbackStackTest::ReadClock, &now_);
    ASSERT_NE(QelSocketTimerLoopConstruct(&loop_, "xmpp-stack-test", QelThreadGetNormalPriority(), allocator_),
              nullptr);
    ASSERT_NE(QelTcpTransportConstructSingle(&tcp_, QelSocketTimerLoopGetSocketEngine(&loop_), allocator_), nullptr);
    tcpBuilt_ = true;
  }
  void TearDown() override {
    if (entity_ != nullptr) QelRemoteEntityRelease(entity_);
    if (stackBuilt_) {
      QelProtocolStackStop(&stack_);
      QelProtocolStackDestruct(&stack_);
    }
    QelSocketTimerLoopStop(&loop_);
    if (wsBuilt_) QelWsTransportDestruct(&ws_);
    if (tlsBuilt_) QelCsTlsTransportDestruct(&tls_);
    if (tcpBuilt_) QelTcpTransportDestruct(&tcp_);
    QelSocketTimerLoopDestruct(&loop_);
    if (factoryBuilt_) QelXmppProtocolFactoryDestruct(&factory_);
    QelTimerManagerDestruct(&timers_);
    if (tlsBuilt_) QelCsTlsUninitialize();
    QelXmppUninitialize();
    OsRuntimeTest::TearDown();
  }

  // Later signalling stacks reach their server over TLS started inside the
  // stream, trusting the PEM file `authorityFile` for a server named `serverName`.
  void UseStartTls(const std::string& authorityFile, const std::string& serverName) {
    if (!tlsBuilt_) {
      ASSERT_TRUE(QelCsTlsInitialize());
      ASSERT_NE(QelCsTlsTransportConstruct(&tls_, nullptr, QelTcpTransportGetBase(&tcp_),
                                           QelSocketTimerLoopGetTimerManager(&loop_), allocator_),
                nullptr);
      tlsBuilt_ = true;
    }
    authorityFile_ = authorityFile;
    serverName_ = serverName;
  }

  // A prosody of the test's own below `folder` with an account for each of
  // `users` (password "secret"), started, and later signalling stacks
  // reaching it over TLS started inside the stream.
  void StartProsody(std::unique_ptr<ProsodyFixture>* prosody, const std::string& folder,
                    const std::vector<std::string>& users) {
    *prosody = std::make_unique<ProsodyFixture>(folder);
    ASSERT_TRUE((*prosody)->Configure(ProsodyOptions{}));
    for (const std::string& user : users) ASSERT_TRUE((*prosody)->Register(user, "secret")) << (*prosody)->Log();
    ASSERT_TRUE((*prosody)->Start()) << (*prosody)->Log();
    UseStartTls((*prosody)->folder() + "/certificate.pem", "localhost");
  }

  // Later signalling stacks reach their server through XMPP over WebSocket
  // at `uri` ("ws://host:port/path" over TCP, or "wss://..." over TLS
  // trusting the PEM file `authorityFile` for the URI's host). Once a test.
  void UseWebSocket(const std::string& authorityFile, const std::string& uri) {
    QelTransportAddress baseLocal;
    QelTransport* base = QelTcpTransportGetBase(&tcp_);
    if (uri.rfind("wss://", 0) == 0) {
      UseStartTls(authorityFile, "");
      base = QelCsTlsTransportGetBase(&tls_);
      MakeVerifyingTlsAddress(&baseLocal);
    } else {
      ASSERT_NE(QelTransportAddressConstructFromString(&baseLocal, base, "127.0.0.1:0", 11), nullptr);
    }
    const bool built = QelWsTransportConstruct(&ws_, base, &baseLocal, "xmpp", true, allocator_) != nullptr;
    QelTransportAddressDestruct(&baseLocal);
    ASSERT_TRUE(built);
    wsBuilt_ = true;
    webSocketUri_ = uri;
  }

  // Builds the factory with the handler, the stack with the request callback,
  // and the server's entity.
  void StartStack(const QelXmppProtocolHandlerOps* ops, void* handler, QelProtocolStackRequestCallback onRequest,
                  void* userData) {
    ASSERT_NE(QelXmppProtocolFactoryConstruct(&factory_, ops, handler, false, allocator_), nullptr);
    factoryBuilt_ = true;
    ASSERT_NE(QelProtocolStackConstruct(&stack_, &factory_.base, &timers_, userData, allocator_), nullptr);
    stackBuilt_ = true;
    stack_.requestCallback = onRequest;
    QelProtocolStackConfig config;
    QelProtocolStackConfigConstructReliable(&config);
    config.packetCoalescingDelay = 0;
    QelTransport* tcp = QelTcpTransportGetBase(&tcp_);
    QelProtocolStackAddTransport(&stack_, tcp, &config);
    // The stack opens its connections through a socket of its own: one on
    // loopback, whose accepted connections get no stream.
    QelSocketAddress loopback{};
    ASSERT_TRUE(QelSocketAddressConstructFromString(&loopback, "127.0.0.1:0", 11));
    QelTransportAddress local;
    QelTransportAddressConstructFromSocketAddress(&local, tcp, &loopback);
    EXPECT_NE(QelProtocolStackAddListener(&stack_, "xmpp:dummy", tcp, &local), nullptr);
    QelTransportAddressDestruct(&local);
    ASSERT_TRUE(QelProtocolStackStart(&stack_));
    ASSERT_NE(server_.port(), 0);
    const std::string text = "127.0.0.1:" + std::to_string(server_.port());
    QelTransportAddress address;
    ASSERT_NE(QelTransportAddressConstructFromString(&address, tcp, text.c_str(), text.size()), nullptr);
    entity_ = QelProtocolStackGetRemoteByAddress(&stack_, "xmpp:example.org", tcp, &address);
    QelTransportAddressDestruct(&address);
    ASSERT_NE(entity_, nullptr);
  }

  // The transport later signalling stacks use: TLS started inside the
  // stream after UseStartTls, else plain TCP.
  QelTransport* StreamTransport() {
    if (wsBuilt_) return &ws_.base;
    return tlsBuilt_ ? QelCsTlsTransportGetBase(&tls_) : QelTcpTransportGetBase(&tcp_);
  }

  // A local TLS address on loopback that verifies the server's certificate
  // against the authority and checks its name.
  void MakeVerifyingTlsAddress(QelTransportAddress* local) {
    ASSERT_NE(QelTransportAddressConstructFromString(local, QelCsTlsTransportGetBase(&tls_), "127.0.0.1:0", 11),
              nullptr);
    QelString authority;
    QelStringConstructCStr(&authority, authorityFile_.c_str(), allocator_);
    const bool configured =
        QelCsTlsTransportAddressSetTlsInfo(local, nullptr, nullptr, nullptr, &authority, nullptr, 0, 1);
    QelStringDestruct(&authority);
    ASSERT_TRUE(configured);
    QelCsTlsTransportAddressEnableHostNameCheck(local);
  }

  // A local address on loopback to listen on and the server's address on
  // 127.0.0.1:`port`, both set up for STARTTLS after UseStartTls.
  void MakeAddresses(QelTransportAddress* local, QelTransportAddress* server, QelUint16 port) {
    QelTransport* transport = StreamTransport();
    if (wsBuilt_) {
      ASSERT_NE(QelTransportAddressConstruct(local, transport), nullptr);
      ASSERT_NE(QelTransportAddressConstructFromString(server, transport, webSocketUri_.c_str(), webSocketUri_.size()),
                nullptr);
      return;
    }
    if (tlsBuilt_) {
      // What the API does with an XMPP server's TLS settings: the server's
      // certificate verified against the authority, its name checked.
      MakeVerifyingTlsAddress(local);
    } else {
      ASSERT_NE(QelTransportAddressConstructFromString(local, transport, "127.0.0.1:0", 11), nullptr);
    }
    const std::string text = "127.0.0.1:" + std::to_string(port);
    ASSERT_NE(QelTransportAddressConstructFromString(server, transport, text.c_str(), text.size()), nullptr);
    if (tlsBuilt_) {
      auto* settings = static_cast<QelCsTlsTransportAddressData*>(QelTransportAddressGetPlugInData(server));
      ASSERT_NE(QelStringAssignCStr(&settings->hostName, serverName_.c_str()), nullptr);
      QelCsTlsTransportAddressSetStartPlain(server, 1);
    }
  }

  // A signalling stack listening on loopback and a connection through it to
  // the server on 127.0.0.1:`port`, for `host`; `framed`: the WebSocket
  // framing's elements open and close the stream.
  void StartSignaling(QelXmppSignalingStack* signaling, QelXmppSignalingConnection* connection,
                      const QelXmppStanzaHandlerOps* ops, void* handler, QelUint16 port, const char* host,
                      const QelLoginCredentials* credentials, bool framed = false) {
    ASSERT_NE(QelXmppSignalingStackConstruct(signaling, connection, &timers_, allocator_), nullptr);
    signalingBuilt_ = true;
    QelTransport* transport = StreamTransport();
    QelTransportAddress local;
    QelTransportAddress address;
    MakeAddresses(&local, &address, port);
    const bool listening = QelXmppSignalingStackAddListener(signaling, "xmpp:dummy", transport, &local);
    QelTransportAddressDestruct(&local);
    ASSERT_TRUE(listening);
    ASSERT_TRUE(QelXmppSignalingStackStart(signaling));
    QelRemoteEntity* entity = QelXmppSignalingStackGetRemote(signaling, transport, &address);
    QelRemoteEntity* other = QelXmppSignalingStackGetRemote(signaling, transport, &address);
    QelTransportAddressDestruct(&address);
    ASSERT_NE(entity, nullptr);
    EXPECT_NE(other, entity) << "connections never share an entity";
    if (other != nullptr) QelRemoteEntityRelease(other);
    connectionBuilt_ = QelXmppSignalingConnectionConstruct(connection, ops, handler, &signaling->factory, entity, host,
                                                           framed, credentials, &timers_, allocator_) != nullptr;
    QelRemoteEntityRelease(entity);
  }
  // The stack stops first: nothing reaches the connection afterwards.
  void StopSignaling(QelXmppSignalingStack* signaling, QelXmppSignalingConnection* connection) {
    if (connectionBuilt_) QelXmppSignalingConnectionStopTimers(connection);
    if (signalingBuilt_) QelXmppSignalingStackStop(signaling);
    if (connectionBuilt_) QelXmppSignalingConnectionDestruct(connection);
    if (signalingBuilt_) QelXmppSignalingStackDestruct(signaling);
    connectionBuilt_ = signalingBuilt_ = false;
  }

  // A guest log-in through to the bound resource "x1@example.org/r1", the
  // server's side written by the test.
  void ScriptGuestLogIn(QelXmppSignalingConnection* connection) {
    const std::string header =
        "<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' id='s1' "
        "from='example.org' version='1.0'>";
    ASSERT_EQ(QelXmppSignalingConnectionLogin(connection), QEL_XMPPLOGIN_Started);
    EXPECT_EQ(QelXmppSignalingConnectionLogin(connection), QEL_XMPPLOGIN_Busy);
    ASSERT_TRUE(server_.Accept());
    EXPECT_EQ(server_.Next(">"),
              "<stream:stream xmlns:stream=\"http://etherx.jabber.org/streams\" xmlns=\"jabber:client\" "
              "to=\"example.org\" version=\"1.0\">");
    ASSERT_TRUE(server_.Write(header + "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
                                       "<mechanism>PLAIN</mechanism><mechanism>ANONYMOUS</mechanism></mechanisms>"
                                       "</stream:features>"));
    EXPECT_EQ(server_.Next("</auth>"),
              "<auth xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\" mechanism=\"ANONYMOUS\">=</auth>");
    ASSERT_TRUE(server_.Write("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"));
    EXPECT_NE(server_.Next("version=\"1.0\">"), "");
    ASSERT_TRUE(
        server_.Write(header + "<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></stream:features>"));
    const std::string bind = server_.Next("</iq>");
    EXPECT_NE(bind.find("urn:ietf:params:xml:ns:xmpp-bind"), std::string::npos) << bind;
    ASSERT_TRUE(server_.Write("<iq type='result' id='" + SentId(bind) +
                              "'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><jid>x1@example.org/r1</jid></bind>"
                              "</iq>"));
  }
  // The id attribute of the first element of a sent text.
  static std::string SentId(const std::string& text) {
    const size_t at = text.find("id=\"");
    return at == std::string::npos ? "" : text.substr(at + 4, text.find('"', at + 4) - at - 4);
  }

  // Moves the clock and runs the timers that became due.
  void Advance(QelTime delta) {
    now_ += delta;
    QelTimerManagerExecute(&timers_, 0);
  }

  QelAllocator* allocator_ = nullptr;
  QelTimerManager timers_{};
  QelSocketTimerLoop loop_{};
  QelTcpTransport tcp_{};
  QelXmppProtocolFactory factory_{};
  QelProtocolStack stack_{};
  XmppScriptedServer server_;
  QelRemoteEntity* entity_ = nullptr;
  bool signalingBuilt_ = false;
  bool connectionBuilt_ = false;

 private:
  static QelTime ReadClock(void* data) { return static_cast<std::atomic<QelTime>*>(data)->load(); }

  std::atomic<QelTime> now_{kSecond};
  bool tcpBuilt_ = false;
  QelCsTlsTransport tls_{};
  bool tlsBuilt_ = false;
  QelWsTransport ws_{};
  bool wsBuilt_ = false;
  std::string webSocketUri_;
  std::string authorityFile_;
  std::string serverName_;
  bool factoryBuilt_ = false;
  bool stackBuilt_ = false;
};

}  // namespace qel::test
