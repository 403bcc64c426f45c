// Our endpoint's transactions against coturn's STUN server over UDP and TCP,
// IPv4 and IPv6, and through the impairment relay when requests are lost.
#include "Ice/Tests/QelStunEndpointTestSupport.h"
#include "Ice/Tests/QelStunPeerProcess.h"
#include "Ice/Tests/QelStunRawSocket.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using qel::test::Agent;
using qel::test::OwnedStunMessage;

constexpr char kTurnServer[] = "/usr/bin/turnserver";
constexpr char kPython[] = "/usr/bin/python3";
// The unreliable schedule, in milliseconds after the first transmission.
constexpr QelInt64 kSchedule[] = {0, 100, 300, 700, 1500, 3100, 6300, 7900};

int kTag = 0;
void* const kUserData = &kTag;

#define QEL_REQUIRE_PEER(path)                                       \
  do {                                                               \
    if (!qel::test::ProgramExists(path)) {                           \
      if (qel::test::RunningInCi()) FAIL() << path << " is missing"; \
      GTEST_SKIP() << path << " is missing";                         \
    }                                                                \
  } while (false)

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Waits (bounded) until a started peer writes `text` to its log.
bool WaitForLog(const std::string& path, const std::string& text) {
  for (int i = 0; i < 100; ++i) {
    if (ReadFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

QelSocketAddress LoopbackAt(const char* host, int port) {
  QelSocketAddress address{};
  const std::string text = std::string(host) + ":" + std::to_string(port);
  EXPECT_TRUE(QelSocketAddressConstructFromString(&address, text.c_str(), text.size()));
  return address;
}

class EndpointStunInteropTest : public qel::test::EndpointTest {
 protected:
  void StartServer() {
    port_ = qel::test::FreeLoopbackPort();
    ASSERT_NE(port_, 0);
    const std::string directory = ::testing::TempDir();
    server_ = std::make_unique<qel::test::PeerProcess>(qel::test::StunServerCommand(port_, directory),
                                                       directory + "turnserver-" + std::to_string(port_) + ".log");
    ASSERT_TRUE(server_->started());
    // Listening on TCP tells that the server is up on both transports.
    bool listening = false;
    for (int i = 0; i < 100 && !listening; ++i) {
      qel::test::RawSocket probe(SOCK_STREAM, LoopbackAt("127.0.0.1", port_));
      listening = probe.connected();
      if (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(listening) << "the STUN server did not start";
  }
  void TearDown() override {
    EndpointTest::TearDown();
    server_.reset();
  }

  // Sends the request and moves the clock along the schedule until an answer
  // or the time-out; true when the request was answered.
  bool Transact(Agent* agent, QelStunMessage* request, QelStunConnection* connection) {
    At(0);
    if (!QelStunEndpointSendRequest(&agent->endpoint, request, connection, nullptr, 0, false, kUserData, nullptr)) {
      return false;
    }
    for (QelInt64 at : kSchedule) {
      At(at);
      if (agent->Wait([&] { return agent->MessageCount() == 1 || !agent->Ended().empty(); })) break;
    }
    return agent->MessageCount() == 1;
  }

  int port_ = 0;
  std::unique_ptr<qel::test::PeerProcess> server_;
};

struct Route {
  const char* name;
  bool tcp;
  const char* host;
};

class EndpointStunInteropRouteTest : public EndpointStunInteropTest, public ::testing::WithParamInterface<Route> {};

TEST_P(EndpointStunInteropRouteTest, TheServerMapsOurAddress) {
  QEL_REQUIRE_PEER(kTurnServer);
  StartServer();
  const Route& route = GetParam();
  const std::string local = std::string(route.host) + ":0";
  Agent* agent = NewAgent(route.tcp ? Tcp() : Udp(), route.tcp ? nullptr : local.c_str());
  QelStunConnection* connection = agent->Open(LoopbackAt(route.host, port_), kUserData);
  ASSERT_NE(connection, nullptr);
  OwnedStunMessage request(allocator);
  ASSERT_TRUE(Transact(agent, request.get(), connection));
  const qel::test::SeenMessage answer = agent->Messages()[0];
  EXPECT_EQ(answer.type, QEL_STUN_METHOD_BINDING | QEL_STUN_CLASS_SUCCESS_RESPONSE);
  EXPECT_EQ(answer.transactionUserData, kUserData);
  ASSERT_TRUE(answer.hasMapped);
  QelTransportAddress ours;
  QelTransportAddressConstruct(&ours, route.tcp ? Tcp() : Udp());
  ASSERT_TRUE(QelTransportConnectionGetLocalAddress(connection->transportConnection, &ours));
  EXPECT_TRUE(QelSocketAddressEqual(&answer.mapped, QelTransportAddressGetSocketAddress(&ours)));
  QelTransportAddressDestruct(&ours);
}

INSTANTIATE_TEST_SUITE_P(Routes, EndpointStunInteropRouteTest,
                         ::testing::Values(Route{"UdpIpv4", false, "127.0.0.1"}, Route{"UdpIpv6", false, "[::1]"},
                                           Route{"TcpIpv4", true, "127.0.0.1"}, Route{"TcpIpv6", true, "[::1]"}),
                         [](const ::testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

TEST_F(EndpointStunInteropTest, TheServersErrorResponseEndsTheTransaction) {
  QEL_REQUIRE_PEER(kTurnServer);
  StartServer();
  Agent* agent = NewAgent(Udp(), "127.0.0.1:0");
  QelStunConnection* connection = agent->Open(LoopbackAt("127.0.0.1", port_));
  ASSERT_NE(connection, nullptr);
  OwnedStunMessage request(allocator);
  // A comprehension-required attribute the server does not know.
  QelStunAttribute unknown;
  ASSERT_NE(QelStunAttributeConstruct(&unknown, 0x7F01, "what", 4, allocator), nullptr);
  ASSERT_TRUE(QelVector_QelStunAttributePushBack(&request->attributes, &unknown));
  QelStunAttributeDestruct(&unknown);
  ASSERT_TRUE(Transact(agent, request.get(), connection));
  EXPECT_EQ(agent->Messages()[0].type, QEL_STUN_METHOD_BINDING | QEL_STUN_CLASS_ERROR_RESPONSE);
  EXPECT_EQ(agent->Messages()[0].errorCode, 420);
  At(10000);
  EXPECT_TRUE(agent->Ended().empty());
}

// The relay drops the first two requests on their way to an endpoint of
// ours; the third transmission, at 300 ms, is answered.
TEST_F(EndpointStunInteropTest, RetransmissionsGetThroughWhenTheFirstRequestsAreLost) {
  QEL_REQUIRE_PEER(kPython);
  Agent* server = NewAgent(Udp(), "127.0.0.1:0");
  server->SetAnswer(
      [](Agent* self, QelStunMessage* request, QelStunConnection* from) { self->Respond(request, from); });
  char target[64];
  const QelSocketAddress serverAddress = server->Local();
  QelSocketAddressToString(&serverAddress, target, sizeof target);
  const int relayPort = qel::test::FreeLoopbackPort();
  const std::string log = ::testing::TempDir() + "endpoint-relay-" + std::to_string(relayPort) + ".log";
  {
    qel::test::PeerProcess relay({kPython, QEL_IMPAIRMENT_RELAY, "--listen=127.0.0.1:" + std::to_string(relayPort),
                                  std::string("--target=") + target, "--seed=7", "--drop-first=2"},
                                 log);
    ASSERT_TRUE(relay.started());
    ASSERT_TRUE(WaitForLog(log, "READY")) << ReadFile(log);
    Agent* client = NewAgent(Udp(), "127.0.0.1:0");
    QelStunConnection* connection = client->Open(LoopbackAt("127.0.0.1", relayPort));
    ASSERT_NE(connection, nullptr);
    OwnedStunMessage request(allocator);
    At(0);
    ASSERT_TRUE(QelStunEndpointSendRequest(&client->endpoint, request.get(), connection, nullptr, 0, false, kUserData,
                                           nullptr));
    At(100);
    At(300);
    ASSERT_TRUE(client->Wait([&] { return client->MessageCount() == 1; }));
    EXPECT_EQ(client->Messages()[0].transactionUserData, kUserData);
    EXPECT_EQ(server->MessageCount(), 1u);
  }
  EXPECT_TRUE(WaitForLog(log, "up: seen=3 forwarded=1 dropped=2")) << ReadFile(log);
}

}  // namespace
