// Transactions between two endpoints of ours on loopback, over UDP and TCP:
// answers, error responses, integrity checks, the retransmission schedule
// and its time-out on a clock the test moves, stops, and the receive path's
// split between STUN and other packets.
#include "Ice/Tests/QelStunEndpointTestSupport.h"

#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

namespace {

using qel::test::Agent;
using qel::test::Bytes;
using qel::test::OwnedStunMessage;

int kTag = 0;
void* const kUserData = &kTag;

struct Route {
  const char* name;
  bool tcp;
  const char* local;  // where the answering side listens
};

class StunEndpointTest : public qel::test::EndpointTest {
 protected:
  QelTransport* TransportOf(const Route& route) { return route.tcp ? Tcp() : Udp(); }
  // A client agent and an answering server agent of the route, and the
  // client's connection to the server.
  QelStunConnection* Pair(const Route& route, Agent** client, Agent** server) {
    *server = NewAgent(TransportOf(route), route.local);
    *client = NewAgent(TransportOf(route), route.tcp ? nullptr : route.local);
    QelStunConnection* connection = (*client)->Open((*server)->Local(), kUserData);
    EXPECT_NE(connection, nullptr);
    return connection;
  }
};

class StunEndpointRouteTest : public StunEndpointTest, public ::testing::WithParamInterface<Route> {};

TEST_P(StunEndpointRouteTest, ARequestIsAnsweredAndMatchedToItsTransaction) {
  Agent* client;
  Agent* server;
  QelStunConnection* connection = Pair(GetParam(), &client, &server);
  server->SetAnswer(
      [](Agent* self, QelStunMessage* request, QelStunConnection* from) { self->Respond(request, from); });
  OwnedStunMessage request(allocator);
  QelStunTransactionStatus status = QEL_STUNTRANSACTIONSTATUS_TimedOut;
  ASSERT_TRUE(
      QelStunEndpointSendRequest(&client->endpoint, request.get(), connection, nullptr, 0, false, kUserData, &status));
  ASSERT_TRUE(client->Wait([&] { return client->MessageCount() == 1; }));
  const auto seen = client->Messages()[0];
  EXPECT_EQ(seen.type, QEL_STUN_METHOD_BINDING | QEL_STUN_CLASS_SUCCESS_RESPONSE);
  EXPECT_EQ(seen.transactionUserData, kUserData);
  // Requests come to the owner without transaction user data.
  ASSERT_EQ(server->MessageCount(), 1u);
  EXPECT_EQ(server->Messages()[0].transactionUserData, nullptr);
  // A matched response ends the transaction without a report, also later.
  At(8000);
  EXPECT_TRUE(client->Ended().empty());
  EXPECT_FALSE(QelStunEndpointStopRequest(&client->endpoint, &request->transactionBuffer));
}

TEST_P(StunEndpointRouteTest, AnErrorResponseReachesTheOwner) {
  Agent* client;
  Agent* server;
  QelStunConnection* connection = Pair(GetParam(), &client, &server);
  server->SetAnswer(
      [](Agent* self, QelStunMessage* request, QelStunConnection* from) { self->Respond(request, from, 438); });
  OwnedStunMessage request(allocator);
  ASSERT_TRUE(
      QelStunEndpointSendRequest(&client->endpoint, request.get(), connection, nullptr, 0, false, kUserData, nullptr));
  ASSERT_TRUE(client->Wait([&] { return client->MessageCount() == 1; }));
  EXPECT_EQ(client->Messages()[0].type, QEL_STUN_METHOD_BINDING | QEL_STUN_CLASS_ERROR_RESPONSE);
  EXPECT_EQ(client->Messages()[0].errorCode, 438);
}

TEST_P(StunEndpointRouteTest, AnIndicationNeedsNoTransaction) {
  Agent* client;
  Agent* server;
  QelStunConnection* connection = Pair(GetParam(), &client, &server);
  OwnedStunMessage indication(allocator, QEL_STUN_CLASS_INDICATION);
  OwnedStunMessage request(allocator);
  EXPECT_FALSE(QelStunEndpointSendIndication(&client->endpoint, request.get(), connection));
  EXPECT_FALSE(QelStunEndpointSendResponse(&client->endpoint, indication.get(), connection));
  ASSERT_TRUE(QelStunEndpointSendIndication(&client->endpoint, indication.get(), connection));
  ASSERT_TRUE(server->Wait([&] { return server->MessageCount() == 1; }));
  EXPECT_EQ(server->Messages()[0].type, QEL_STUN_METHOD_BINDING | QEL_STUN_CLASS_INDICATION);
}

INSTANTIATE_TEST_SUITE_P(Routes, StunEndpointRouteTest,
                         ::testing::Values(Route{"UdpIpv4", false, "127.0.0.1:0"}, Route{"UdpIpv6", false, "[::1]:0"},
                                           Route{"TcpIpv4", true, "127.0.0.1:0"}, Route{"TcpIpv6", true, "[::1]:0"}),
                         [](const ::testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

// A request nobody answers: the transmissions the silent peer counts at each
// step of the clock, and the time-out.
struct Schedule {
  const char* name;
  bool tcp;
  std::vector<QelInt64> sends;  // milliseconds after the first
  QelInt64 timeout;
};

class StunEndpointScheduleTest : public StunEndpointTest, public ::testing::WithParamInterface<Schedule> {};

TEST_P(StunEndpointScheduleTest, AnUnansweredRequestIsRetransmittedThenTimesOut) {
  const Schedule& schedule = GetParam();
  Agent* client;
  Agent* silent;
  QelStunConnection* connection = Pair(Route{"", schedule.tcp, "127.0.0.1:0"}, &client, &silent);
  OwnedStunMessage request(allocator);
  At(0);
  ASSERT_TRUE(
      QelStunEndpointSendRequest(&client->endpoint, request.get(), connection, nullptr, 0, false, kUserData, nullptr));
  for (std::size_t i = 0; i < schedule.sends.size(); ++i) {
    At(schedule.sends[i] - 1);
    At(schedule.sends[i]);
    ASSERT_TRUE(silent->Wait([&] { return silent->MessageCount() >= i + 1; })) << "send " << i;
    EXPECT_EQ(silent->MessageCount(), i + 1) << "at " << schedule.sends[i] << " ms";
  }
  At(schedule.timeout - 1);
  EXPECT_TRUE(client->Ended().empty());
  At(schedule.timeout);
  ASSERT_EQ(client->Ended().size(), 1u);
  EXPECT_EQ(client->Ended()[0].first, QEL_STUNTRANSACTIONSTATUS_TimedOut);
  EXPECT_EQ(client->Ended()[0].second, kUserData);
  EXPECT_EQ(silent->MessageCount(), schedule.sends.size());
  EXPECT_FALSE(QelStunEndpointRetransmitRequest(&client->endpoint, &request->transactionBuffer));
}

INSTANTIATE_TEST_SUITE_P(Transports, StunEndpointScheduleTest,
                         ::testing::Values(Schedule{"Udp", false, {0, 100, 300, 700, 1500, 3100, 6300}, 7900},
                                           Schedule{"Tcp", true, {0}, 7900}),
                         [](const ::testing::TestParamInfo<Schedule>& info) { return std::string(info.param.name); });

TEST_F(StunEndpointTest, AManualRetransmissionCountsTowardsTheLimit) {
  Agent* client;
  Agent* silent;
  QelStunConnection* connection = Pair(Route{"", false, "127.0.0.1:0"}, &client, &silent);
  OwnedStunMessage request(allocator);
  At(0);
  ASSERT_TRUE(
      QelStunEndpointSendRequest(&client->endpoint, request.get(), connection, nullptr, 0, false, kUserData, nullptr));
  ASSERT_TRUE(QelStunEndpointRetransmitRequest(&client->endpoint, &request->transactionBuffer));
  // Each wait follows from the count, which the manual transmission raised.
  for (QelInt64 at : {100, 500, 1300, 2900, 6100}) At(at);
  ASSERT_TRUE(silent->Wait([&] { return silent->MessageCount() == 7; }));
  EXPECT_FALSE(QelStunEndpointRetransmitRequest(&client->endpoint, &request->transactionBuffer));
  At(7699);
  EXPECT_TRUE(client->Ended().empty());
  At(7700);
  ASSERT_EQ(client->Ended().size(), 1u);
  EXPECT_EQ(client->Ended()[0].first, QEL_STUNTRANSACTIONSTATUS_TimedOut);
  EXPECT_EQ(silent->MessageCount(), 7u);
}

TEST_F(StunEndpointTest, ARequestWithAnOutstandingTransactionIdIsRefused) {
  Agent* client;
  Agent* silent;
  QelStunConnection* connection = Pair(Route{"", false, "127.0.0.1:0"}, &client, &silent);
  OwnedStunMessage request(allocator);
  int first = 0;
  int second = 0;
  ASSERT_TRUE(
      QelStunEndpointSendRequest(&client->endpoint, request.get(), connection, nullptr, 0, false, &first, nullptr));
  QelStunTransactionStatus status = QEL_STUNTRANSACTIONSTATUS_TimedOut;
  EXPECT_FALSE(
      QelStunEndpointSendRequest(&client->endpoint, request.get(), connection, nullptr, 0, false, &second, &status));
  EXPECT_EQ(status, QEL_STUNTRANSACTIONSTATUS_SetupFailed);
  // The first keeps running.
  ASSERT_TRUE(QelStunEndpointStopRequest(&client->endpoint, &request->transactionBuffer));
  ASSERT_EQ(client->Ended().size(), 1u);
  EXPECT_EQ(client->Ended()[0].first, QEL_STUNTRANSACTIONSTATUS_Stopped);
  EXPECT_EQ(client->Ended()[0].second, &first);
}

TEST_F(StunEndpointTest, OnlyRequestsStartTransactions) {
  Agent* client;
  Agent* silent;
  QelStunConnection* connection = Pair(Route{"", false, "127.0.0.1:0"}, &client, &silent);
  OwnedStunMessage indication(allocator, QEL_STUN_CLASS_INDICATION);
  QelStunTransactionStatus status = QEL_STUNTRANSACTIONSTATUS_TimedOut;
  EXPECT_FALSE(QelStunEndpointSendRequest(&client->endpoint, indication.get(), connection, nullptr, 0, false, kUserData,
                                          &status));
  EXPECT_EQ(status, QEL_STUNTRANSACTIONSTATUS_SetupFailed);
}

// Integrity of responses: (answer's key, accept flag, answer code) -> delivered.
struct IntegrityCase {
  const char* name;
  const char* answerKey;
  bool accept;
  QelUint16 code;
  bool delivered;
};

class StunEndpointIntegrityTest : public StunEndpointTest, public ::testing::WithParamInterface<IntegrityCase> {};

TEST_P(StunEndpointIntegrityTest, ResponsesAreCheckedUnderTheRequestKey) {
  const IntegrityCase& c = GetParam();
  Agent* client;
  Agent* server;
  QelStunConnection* connection = Pair(Route{"", false, "127.0.0.1:0"}, &client, &server);
  server->SetAnswer([&c](Agent* self, QelStunMessage* request, QelStunConnection* from) {
    self->Respond(request, from, c.code, c.answerKey);
  });
  const std::string key = "right key";
  OwnedStunMessage request(allocator);
  At(0);
  ASSERT_TRUE(QelStunEndpointSendRequest(&client->endpoint, request.get(), connection,
                                         reinterpret_cast<const QelUint8*>(key.data()), key.size(), c.accept, kUserData,
                                         nullptr));
  ASSERT_TRUE(server->Wait([&] { return server->MessageCount() == 1; }));
  if (c.delivered) {
    ASSERT_TRUE(client->Wait([&] { return client->MessageCount() == 1; }));
    EXPECT_EQ(client->Messages()[0].transactionUserData, kUserData);
    // The integrity attribute was checked and taken off.
    EXPECT_FALSE(client->Messages()[0].hasIntegrity);
    return;
  }
  // Dropped: the transaction runs on (the server answers each retransmission
  // alike) and times out.
  for (QelInt64 at : {100, 300, 700, 1500, 3100, 6300}) At(at);
  ASSERT_TRUE(server->Wait([&] { return server->MessageCount() == 7; }));
  At(7900);
  ASSERT_EQ(client->Ended().size(), 1u);
  EXPECT_EQ(client->Ended()[0].first, QEL_STUNTRANSACTIONSTATUS_TimedOut);
  EXPECT_EQ(client->MessageCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, StunEndpointIntegrityTest,
                         ::testing::Values(IntegrityCase{"SignedSuccess", "right key", false, 0, true},
                                           IntegrityCase{"WronglySignedSuccess", "wrong key", false, 0, false},
                                           IntegrityCase{"UnsignedSuccess", "", true, 0, false},
                                           IntegrityCase{"Unsigned401Accepted", "", true, 401, true},
                                           IntegrityCase{"Unsigned401Refused", "", false, 401, false}),
                         [](const ::testing::TestParamInfo<IntegrityCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(StunEndpointTest, AResponseAfterTheStopIsDropped) {
  Agent* client;
  Agent* server;
  QelStunConnection* connection = Pair(Route{"", false, "127.0.0.1:0"}, &client, &server);
  OwnedStunMessage request(allocator);
  ASSERT_TRUE(
      QelStunEndpointSendRequest(&client->endpoint, request.get(), connection, nullptr, 0, false, kUserData, nullptr));
  ASSERT_TRUE(server->Wait([&] { return server->MessageCount() == 1; }));
  ASSERT_TRUE(QelStunEndpointStopRequest(&client->endpoint, &request->transactionBuffer));
  EXPECT_FALSE(QelStunEndpointStopRequest(&client->endpoint, &request->transactionBuffer));
  ASSERT_EQ(client->Ended().size(), 1u);
  EXPECT_EQ(client->Ended()[0].first, QEL_STUNTRANSACTIONSTATUS_Stopped);
  // The late answer, then an indication that arrives after it.
  QelStunConnection* back = server->Open(client->Local());
  ASSERT_NE(back, nullptr);
  server->Respond(request.get(), back);
  OwnedStunMessage marker(allocator, QEL_STUN_CLASS_INDICATION);
  ASSERT_TRUE(QelStunEndpointSendIndication(&server->endpoint, marker.get(), back));
  ASSERT_TRUE(client->Wait([&] { return client->MessageCount() == 1; }));
  EXPECT_EQ(client->Messages()[0].type, QEL_STUN_METHOD_BINDING | QEL_STUN_CLASS_INDICATION);
}

TEST_F(StunEndpointTest, StopAllReportsEveryOutstandingRequestOnce) {
  Agent* client;
  Agent* silent;
  QelStunConnection* connection = Pair(Route{"", false, "127.0.0.1:0"}, &client, &silent);
  EXPECT_FALSE(QelStunEndpointStopAllRequests(&client->endpoint));
  EXPECT_TRUE(client->Ended().empty());
  OwnedStunMessage first(allocator);
  OwnedStunMessage second(allocator);
  int firstData = 0;
  int secondData = 0;
  ASSERT_TRUE(
      QelStunEndpointSendRequest(&client->endpoint, first.get(), connection, nullptr, 0, false, &firstData, nullptr));
  ASSERT_TRUE(
      QelStunEndpointSendRequest(&client->endpoint, second.get(), connection, nullptr, 0, false, &secondData, nullptr));
  EXPECT_TRUE(QelStunEndpointStopAllRequests(&client->endpoint));
  const auto ended = client->Ended();
  ASSERT_EQ(ended.size(), 2u);
  for (const auto& [status, userData] : ended) {
    EXPECT_EQ(status, QEL_STUNTRANSACTIONSTATUS_Stopped);
    EXPECT_TRUE(userData == &firstData || userData == &secondData);
  }
  EXPECT_NE(ended[0].second, ended[1].second);
  // Nothing is left to time out.
  At(8000);
  EXPECT_EQ(client->Ended().size(), 2u);
  EXPECT_FALSE(QelStunEndpointStopAllRequests(&client->endpoint));
}

// A transaction that reaches its last time-out while a stop of all requests
// reports another one still belongs to that stop: each is reported Stopped,
// once, and freed once.
TEST_F(StunEndpointTest, ATimeOutDuringStopAllLeavesTheTransactionToTheStop) {
  Agent* client;
  Agent* silent;
  QelStunConnection* connection = Pair(Route{"", false, "127.0.0.1:0"}, &client, &silent);
  OwnedStunMessage first(allocator);
  OwnedStunMessage second(allocator);
  int firstData = 0;
  int secondData = 0;
  ASSERT_TRUE(
      QelStunEndpointSendRequest(&client->endpoint, first.get(), connection, nullptr, 0, false, &firstData, nullptr));
  ASSERT_TRUE(
      QelStunEndpointSendRequest(&client->endpoint, second.get(), connection, nullptr, 0, false, &secondData, nullptr));
  // Every retransmission; both time out at 7900 ms.
  for (const QelInt64 at : {100, 300, 700, 1500, 3100, 6300, 7899}) At(at);
  ASSERT_TRUE(client->Ended().empty());
  bool moved = false;
  client->SetOnEnded([&](QelStunTransactionStatus, void*) {
    if (moved) return;
    moved = true;
    At(7900);
  });
  EXPECT_TRUE(QelStunEndpointStopAllRequests(&client->endpoint));
  const auto ended = client->Ended();
  ASSERT_EQ(ended.size(), 2u);
  for (const auto& [status, userData] : ended) {
    EXPECT_EQ(status, QEL_STUNTRANSACTIONSTATUS_Stopped);
    EXPECT_TRUE(userData == &firstData || userData == &secondData);
  }
  EXPECT_NE(ended[0].second, ended[1].second);
}

TEST_F(StunEndpointTest, StopEndsTransactionsAndRefusesNewConnections) {
  Agent* client;
  Agent* server;
  QelStunConnection* connection = Pair(Route{"", false, "127.0.0.1:0"}, &client, &server);
  OwnedStunMessage request(allocator);
  ASSERT_TRUE(
      QelStunEndpointSendRequest(&client->endpoint, request.get(), connection, nullptr, 0, false, kUserData, nullptr));
  QelStunEndpointStop(&client->endpoint);
  ASSERT_EQ(client->Ended().size(), 1u);
  EXPECT_EQ(client->Ended()[0].first, QEL_STUNTRANSACTIONSTATUS_Stopped);
  EXPECT_EQ(client->Open(server->Local()), nullptr);
  QelInt status = -1;
  EXPECT_FALSE(QelStunEndpointStart(&client->endpoint, nullptr, &status));
  EXPECT_EQ(status, 0);
  QelStunEndpointStop(&client->endpoint);
}

TEST_F(StunEndpointTest, AConnectionClosedInsideItsConnectCallbackGoesWhenTheCallbackReturns) {
  Agent* server = NewAgent(Tcp(), "127.0.0.1:0");
  Agent* client = NewAgent(Tcp(), nullptr);
  client->SetOnConnectComplete([client](QelStunConnection* connection) {
    client->Forget(connection);
    QelStunEndpointCloseConnection(&client->endpoint, connection);
    // Still usable until the callback returns.
    EXPECT_EQ(connection->transportConnection, nullptr);
  });
  ASSERT_NE(client->Open(server->Local()), nullptr);
  ASSERT_TRUE(client->Wait([&] { return client->ConnectCompletes() == 1; }));
}

}  // namespace
