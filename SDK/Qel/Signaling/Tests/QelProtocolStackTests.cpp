// Two stacks of ours over loopback UDP and TCP: requests and responses,
// time-outs driven through the timer manager's clock, entities coming and
// going, and peers that send garbage or packets without end.
#include "Signaling/Tests/QelSignalingTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace qel::test {
namespace {

// A plain socket of the test's own that plays a misbehaving peer.
class RawPeer {
 public:
  RawPeer(bool datagram, QelUint16 port) : fd_(socket(AF_INET, datagram ? SOCK_DGRAM : SOCK_STREAM, 0)) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{10, 0};  // bounded reads: a missing answer fails the test
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0;
  }
  ~RawPeer() { close(fd_); }
  bool connected() const { return connected_; }
  bool Send(const std::string& bytes) {
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // One datagram, or what a stream delivers next; empty at its end.
  std::string Receive() {
    char buffer[65536];
    const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
  }
  // True when the stream was closed by the far end.
  bool ClosedByPeer() {
    char byte;
    return recv(fd_, &byte, 1, 0) == 0;
  }

 private:
  int fd_;
  bool connected_ = false;
};

bool HasConnection(QelRemoteEntity* entity) {
  QelMutexLock(&entity->lock);
  const bool connected = entity->outbound != nullptr;
  QelMutexUnlock(&entity->lock);
  return connected;
}

std::size_t UnboundConnections(QelProtocolStack* stack) {
  QelMutexLock(&stack->lock);
  std::size_t count = 0;
  for (QelListLink* link = stack->newConnections.next; link != &stack->newConnections; link = link->next) ++count;
  QelMutexUnlock(&stack->lock);
  return count;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_P(SignalingTest, RequestGetsItsResponse) {
  const QelProtocolStackConfig config = Config();
  TestPeer alice("alice", transport_, &config, &timers_, heap_);
  TestPeer bob("bob", transport_, &config, &timers_, heap_);
  ASSERT_TRUE(alice.ok() && bob.ok());
  QelRemoteEntity* toBob = RemoteOf(&alice, &bob);
  ASSERT_NE(toBob, nullptr);
  ASSERT_NE(alice.Send(toBob, "hello"), nullptr);
  ASSERT_NE(alice.Send(toBob, "again"), nullptr);
  ASSERT_TRUE(alice.WaitFor([&] { return alice.Responses().size() == 2; }));
  EXPECT_EQ(alice.Responses(), (std::vector<std::string>{"re:hello", "re:again"}));
  EXPECT_EQ(bob.Requests(), (std::vector<std::string>{"hello", "again"}));
  QelTransactionStatistics statistics;
  QelTransactionManagerGetStatistics(&toBob->transactions, &statistics);
  EXPECT_EQ(statistics.requestsSent, 2u);
  EXPECT_EQ(statistics.responsesReceived, 2u);
  EXPECT_EQ(statistics.requestResends, 0u);
  QelRemoteEntityRelease(toBob);
}

// The answer can be read on one network thread before the thread that wrote
// the request reports the write.
TEST_P(SignalingTest, ResponseBeforeTheSendReportCountsOneSend) {
  const QelProtocolStackConfig config = Config();
  TestPeer alice("alice", transport_, &config, &timers_, heap_);
  TestPeer bob("bob", transport_, &config, &timers_, heap_);
  ASSERT_TRUE(alice.ok() && bob.ok());
  QelRemoteEntity* toBob = RemoteOf(&alice, &bob);
  ASSERT_NE(toBob, nullptr);
  QelTransaction* transaction = QelTransactionManagerGetTransaction(&toBob->transactions, 7, true, true);
  ASSERT_NE(transaction, nullptr);
  QelTransactionQueued(transaction);
  int answer = 0;
  QelTransactionOnRcvdResponse(transaction, &answer);
  EXPECT_EQ(QelTransactionGetState(transaction), QEL_TRANSACTIONSTATE_Finished);
  QelTransactionSent(transaction);
  QelTransactionRemoveReference(transaction);
  QelTransactionStatistics statistics;
  QelTransactionManagerGetStatistics(&toBob->transactions, &statistics);
  EXPECT_EQ(statistics.requestsSent, 1u);
  EXPECT_EQ(statistics.requestResends, 0u);
  EXPECT_EQ(statistics.responsesReceived, 1u);
  EXPECT_EQ(statistics.roundTripAverage, 0) << "no send time to measure from";
  QelRemoteEntityRelease(toBob);
}

// A resend goes out before its write is reported, so its answer can be read
// first: it may answer either copy and gives no round-trip sample, and the
// resend still counts once its write reports. Queued or written at once.
bool queueTheResend = false;
void AnswerBeforeTheResendReports(QelTransaction* transaction, QelRemoteEntity*) {
  if (queueTheResend) QelTransactionQueued(transaction);
  int answer = 0;
  QelTransactionOnRcvdResponse(transaction, &answer);
  QelTransactionSent(transaction);
}

TEST_P(SignalingTest, AnswerReadBeforeTheResendReportsCountsTheResendWithoutSample) {
  if (!Datagram()) GTEST_SKIP() << "streams are not resent";
  const QelProtocolStackConfig config = Config();
  TestPeer alice("alice", transport_, &config, &timers_, heap_);
  TestPeer bob("bob", transport_, &config, &timers_, heap_);
  ASSERT_TRUE(alice.ok() && bob.ok());
  QelRemoteEntity* toBob = RemoteOf(&alice, &bob);
  ASSERT_NE(toBob, nullptr);
  const QelTransactionResendFunction resend = toBob->transactions.resend;
  toBob->transactions.resend = AnswerBeforeTheResendReports;
  QelUint number = 7;
  for (const bool queued : {false, true}) {
    SCOPED_TRACE(queued ? "queued" : "written at once");
    queueTheResend = queued;
    QelTransaction* transaction = QelTransactionManagerGetTransaction(&toBob->transactions, number++, true, true);
    ASSERT_NE(transaction, nullptr);
    QelTransactionSent(transaction);
    Advance(5 * kSecond);  // beyond the first retransmission time-out
    EXPECT_EQ(QelTransactionGetState(transaction), QEL_TRANSACTIONSTATE_Finished);
    QelTransactionRemoveReference(transaction);
  }
  toBob->transactions.resend = resend;
  QelTransactionStatistics statistics;
  QelTransactionManagerGetStatistics(&toBob->transactions, &statistics);
  EXPECT_EQ(statistics.requestsSent, 2u);
  EXPECT_EQ(statistics.requestsResent, 2u);
  EXPECT_EQ(statistics.responsesReceived, 2u);
  EXPECT_FALSE(statistics.estimatorStarted) << "an answer to a resent request gives no sample";
  QelRemoteEntityRelease(toBob);
}

TEST_P(SignalingTest, UnansweredRequestFailsAfterThirtySeconds) {
  const QelProtocolStackConfig config = Config();
  QelProtocolStackConfig patient = Config();
  patient.applicationResponseTimeout = 60 * kSecond;  // retransmissions may arrive late
  TestPeer alice("alice", transport_, &config, &timers_, heap_);
  TestPeer bob("bob", transport_, &patient, &timers_, heap_);
  ASSERT_TRUE(alice.ok() && bob.ok());
  bob.onRequest = [](QelRemoteEntity*, QelTransaction*, const TestMessage&) { return false; };
  QelRemoteEntity* toBob = RemoteOf(&alice, &bob);
  ASSERT_NE(alice.Send(toBob, "anyone?"), nullptr);
  ASSERT_TRUE(bob.WaitFor([&] { return bob.Requests().size() == 1; }));
  // Retransmissions come 2 s, then 2 to 4 s, then up to 5 s apart; none
  // delivers the request again.
  for (int second = 1; second < 30; ++second) {
    Advance(kSecond);
    EXPECT_TRUE(alice.Responses().empty()) << second;
  }
  Advance(kSecond);
  EXPECT_EQ(alice.Responses(), std::vector<std::string>{"null"});
  QelTransactionStatistics statistics;
  QelTransactionManagerGetStatistics(&toBob->transactions, &statistics);
  EXPECT_EQ(statistics.requestsSent, 1u);
  EXPECT_EQ(statistics.requestResends, Datagram() ? 3u : 0u);
  EXPECT_EQ(statistics.requestsTimedOut, 1u);
  EXPECT_EQ(bob.Requests().size(), 1u);
  QelRemoteEntityRelease(toBob);
}

TEST_P(SignalingTest, ApplicationThatNeverAnswersIsDroppedAfterItsTimeout) {
  const QelProtocolStackConfig config = Config();
  TestPeer alice("alice", transport_, &config, &timers_, heap_);
  TestPeer bob("bob", transport_, &config, &timers_, heap_);
  ASSERT_TRUE(alice.ok() && bob.ok());
  bob.onRequest = [](QelRemoteEntity*, QelTransaction*, const TestMessage&) { return false; };
  QelRemoteEntity* toBob = RemoteOf(&alice, &bob);
  ASSERT_NE(alice.Send(toBob, "slow"), nullptr);
  ASSERT_TRUE(bob.WaitFor([&] { return bob.Held().size() == 1; }));
  QelTransaction* held = bob.Held().at(0);
  EXPECT_EQ(QelTransactionGetState(held), QEL_TRANSACTIONSTATE_ResponseAwaited);
  Advance(29 * kSecond + kMs);
  EXPECT_EQ(QelTransactionGetState(held), QEL_TRANSACTIONSTATE_Finished);
  QelRemoteEntityRelease(toBob);
}

TEST_P(SignalingTest, RequestToPeerThatIsNotThereFails) {
  const QelProtocolStackConfig config = Config();
  TestPeer alice("alice", transport_, &config, &timers_, heap_);
  TestPeer bob("bob", transport_, &config, &timers_, heap_);
  ASSERT_TRUE(alice.ok() && bob.ok());
  QelRemoteEntity* toNobody = RemoteOf(&alice, &bob, 9);  // the discard port: nobody listens on loopback
  ASSERT_NE(toNobody, nullptr);
  alice.Send(toNobody, "hello?");
  if (!Datagram()) {
    ASSERT_TRUE(alice.WaitFor([&] { return alice.Responses().size() == 1; }));
  } else {
    Advance(30 * kSecond);
  }
  EXPECT_EQ(alice.Responses(), std::vector<std::string>{"null"});
  QelRemoteEntityRelease(toNobody);
}

TEST_P(SignalingTest, RequestSentFromRequestCallbackLeavesAfterItReturns) {
  const QelProtocolStackConfig config = Config();
  TestPeer alice("alice", transport_, &config, &timers_, heap_);
  TestPeer bob("bob", transport_, &config, &timers_, heap_);
  ASSERT_TRUE(alice.ok() && bob.ok());
  std::vector<QelInt> statesInCallback;
  bob.onRequest = [&](QelRemoteEntity* entity, QelTransaction* transaction, const TestMessage& request) {
    if (request.text == "ping") {
      QelTransaction* back = bob.Send(entity, "pong");
      statesInCallback.push_back(back != nullptr ? QelTransactionGetState(back) : -1);
    }
    TestMessage response("response", "ok");
    return QelRemoteEntitySendResponse(entity, &response.base, transaction) != 0;
  };
  QelRemoteEntity* toBob = RemoteOf(&alice, &bob);
  ASSERT_NE(alice.Send(toBob, "ping"), nullptr);
  ASSERT_TRUE(bob.WaitFor([&] { return bob.Responses().size() == 1; }));
  EXPECT_EQ(statesInCallback, std::vector<QelInt>{QEL_TRANSACTIONSTATE_RequestDeferred});
  EXPECT_EQ(bob.Responses(), std::vector<std::string>{"re:pong"});
  EXPECT_EQ(alice.Requests(), std::vector<std::string>{"pong"});
  ASSERT_TRUE(alice.WaitFor([&] { return alice.Responses().size() == 1; }));
  QelRemoteEntityRelease(toBob);
}

TEST_P(SignalingTest, EntitiesComeAndGo) {
  const QelProtocolStackConfig config = Config();
  TestPeer alice("alice", transport_, &config, &timers_, heap_);
  TestPeer bob("bob", transport_, &config, &timers_, heap_);
  ASSERT_TRUE(alice.ok() && bob.ok());
  QelRemoteEntity* toBob = RemoteOf(&alice, &bob);
  for (int round = 1; round <= 2; ++round) {
    ASSERT_NE(alice.Send(toBob, "round"), nullptr);
    ASSERT_TRUE(alice.WaitFor([&] { return alice.Responses().size() == static_cast<std::size_t>(round); }));
    EXPECT_EQ(QelProtocolStackGetRemoteCount(bob.stack()), 1u);
    // Let go, the peer deletes its entity (over datagrams once the answered
    // request's retention has passed), closing its connection; the next
    // request makes both anew.
    bob.ForgetContacts();
    if (Datagram()) Advance(31 * kSecond);
    ASSERT_TRUE(bob.WaitFor([&] { return QelProtocolStackGetRemoteCount(bob.stack()) == 0; })) << round;
    if (!Datagram()) {
      ASSERT_TRUE(alice.WaitFor([&] { return !HasConnection(toBob); })) << round;
    }
  }
  EXPECT_EQ(bob.Requests().size(), 2u);
  QelRemoteEntityRelease(toBob);
  ASSERT_TRUE(alice.WaitFor([&] { return QelProtocolStackGetRemoteCount(alice.stack()) == 0; }));
}

TEST_P(SignalingTest, GarbageIsDroppedAndTheNextPacketStillParses) {
  if (Secure()) GTEST_SKIP() << "the raw peer speaks no TLS";
  const QelProtocolStackConfig config = Config();
  TestPeer bob("bob", transport_, &config, &timers_, heap_);
  ASSERT_TRUE(bob.ok());
  RawPeer mallory(Datagram(), bob.port());
  ASSERT_TRUE(mallory.connected());
  const std::string good = TestPacket("mallory", "bob", "<request id=\"1\">fine</request>");
  auto wrap = [&](const std::string& payload) { return Datagram() ? payload : Framed(payload); };
  ASSERT_TRUE(mallory.Send(wrap("<packet><<<not xml")));
  ASSERT_TRUE(mallory.Send(wrap(TestPacket("mallory", "bob", "<unknown/>"))));
  ASSERT_TRUE(mallory.Send(wrap(good)));
  ASSERT_TRUE(bob.WaitFor([&] { return bob.Requests().size() == 1; }));
  EXPECT_EQ(bob.Requests(), std::vector<std::string>{"fine"});
  const std::string answer = mallory.Receive();
  EXPECT_TRUE(Contains(answer, "<response id=\"1\">re:fine</response>")) << answer;
  if (!Datagram()) {
    // Bytes that are not framed end the connection.
    ASSERT_TRUE(mallory.Send("this is not a frame header"));
    EXPECT_TRUE(mallory.ClosedByPeer());
  }
}

TEST_P(SignalingTest, EndlessPacketIsMalformed) {
  if (Secure()) GTEST_SKIP() << "the raw peer speaks no TLS";
  const QelProtocolStackConfig config = Config();
  TestPeer bob("bob", transport_, &config, &timers_, heap_);
  ASSERT_TRUE(bob.ok());
  RawPeer mallory(Datagram(), bob.port());
  ASSERT_TRUE(mallory.connected());
  // Countless tiny children: the packet budget is reached long before memory.
  std::string children;
  while (children.size() < 70000) children += "<ack>1</ack>";
  const std::string huge = TestPacket("mallory", "bob", children);
  if (Datagram()) {
    ASSERT_TRUE(mallory.Send(huge.substr(0, 65000)));  // fits a datagram, not the vocabulary's end
  } else {
    ASSERT_TRUE(mallory.Send(Framed("<packet xmlns=\"urn:zoket:test:signaling\" srcUri=\"m\" dstUri=\"b\">", false)));
    for (int i = 0; i < 8 && mallory.Send(Framed(children.substr(0, 10000), false)); ++i) {
    }
    EXPECT_TRUE(mallory.ClosedByPeer());
  }
  EXPECT_TRUE(bob.Requests().empty());
  EXPECT_EQ(QelProtocolStackGetRemoteCount(bob.stack()), 0u);
}

TEST_P(SignalingTest, RequestsGatherInOnePacketUntilTheDelayOrTheSixteenth) {
  QelProtocolStackConfig gathering = Config();
  gathering.packetCoalescingDelay = 20 * kMs;
  const QelProtocolStackConfig config = Config();
  TestPeer alice("alice", transport_, &gathering, &timers_, heap_);
  TestPeer bob("bob", transport_, &config, &timers_, heap_);
  ASSERT_TRUE(alice.ok() && bob.ok());
  QelRemoteEntity* toBob = RemoteOf(&alice, &bob);
  if (!Datagram()) {
    // The first request waits for the connection, then joins the open packet.
    QelTransaction* open = alice.Send(toBob, "open");
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(alice.WaitFor([&] { return QelTransactionGetState(open) == QEL_TRANSACTIONSTATE_RequestInPacket; }));
    Advance(20 * kMs);
    ASSERT_TRUE(alice.WaitFor([&] { return alice.Responses().size() == 1; }));
  }
  const std::size_t before = alice.Responses().size();
  QelTransaction* first = alice.Send(toBob, "gathered");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(QelTransactionGetState(first), QEL_TRANSACTIONSTATE_RequestInPacket);
  Advance(20 * kMs);  // the delay sends the open packet
  ASSERT_TRUE(alice.WaitFor([&] { return alice.Responses().size() == before + 1; }));
  std::vector<QelTransaction*> sent;
  for (int i = 0; i < 15; ++i) sent.push_back(alice.Send(toBob, "batch"));
  for (QelTransaction* transaction : sent) {
    EXPECT_EQ(QelTransactionGetState(transaction), QEL_TRANSACTIONSTATE_RequestInPacket);
  }
  alice.Send(toBob, "sixteenth");  // fills the packet, which leaves at once
  ASSERT_TRUE(alice.WaitFor([&] { return alice.Responses().size() == before + 17; }));
  QelRemoteEntityRelease(toBob);
}

TEST_P(SignalingTest, MessageLargerThanAnyPacketFailsAtOnce) {
  QelProtocolStackConfig config = Config();
  config.maxPacketSize = 512;
  TestPeer alice("alice", transport_, &config, &timers_, heap_);
  TestPeer bob("bob", transport_, &config, &timers_, heap_);
  ASSERT_TRUE(alice.ok() && bob.ok());
  QelRemoteEntity* toBob = RemoteOf(&alice, &bob);
  if (!Datagram()) {
    ASSERT_NE(alice.Send(toBob, "open"), nullptr);
    ASSERT_TRUE(alice.WaitFor([&] { return alice.Responses().size() == 1; }));
  }
  EXPECT_EQ(alice.Send(toBob, std::string(600, 'x')), nullptr);
  ASSERT_NE(alice.Send(toBob, "small"), nullptr);
  ASSERT_TRUE(alice.WaitFor([&] { return !alice.Responses().empty() && alice.Responses().back() == "re:small"; }));
  QelTransactionStatistics statistics;
  QelTransactionManagerGetStatistics(&toBob->transactions, &statistics);
  EXPECT_EQ(statistics.requestSendFailures, 1u);
  QelRemoteEntityRelease(toBob);
}

TEST_P(SignalingTest, NewSourceUriGoesInTheNextPacketsHeader) {
  const QelProtocolStackConfig config = Config();
  TestPeer alice("alice", transport_, &config, &timers_, heap_);
  TestPeer bob("bob", transport_, &config, &timers_, heap_);
  ASSERT_TRUE(alice.ok() && bob.ok());
  QelRemoteEntity* toBob = RemoteOf(&alice, &bob);
  QelString renamed;
  QelStringConstructCStr(&renamed, "alice@home", heap_);
  QelRemoteEntityUpdateSourceUri(toBob, &renamed);
  QelRemoteEntityAppendSourceUri(toBob, "/desk");
  QelStringDestruct(&renamed);
  ASSERT_NE(alice.Send(toBob, "who am I"), nullptr);
  ASSERT_TRUE(alice.WaitFor([&] { return alice.Responses().size() == 1; }));
  QelRemoteEntity* seen = QelProtocolStackFindRemote(bob.stack(), "alice@home/desk");
  EXPECT_NE(seen, nullptr);
  if (seen != nullptr) QelRemoteEntityRelease(seen);
  EXPECT_EQ(QelProtocolStackFindRemote(bob.stack(), "alice"), nullptr);
  QelRemoteEntityRelease(toBob);
}

using StreamTest = SignalingTest;

TEST_P(StreamTest, SilentAcceptedConnectionsAreClosedWhenALaterOneArrives) {
  const QelProtocolStackConfig config = Config();
  TestPeer bob("bob", transport_, &config, &timers_, heap_);
  ASSERT_TRUE(bob.ok());
  RawPeer silent(false, bob.port());
  RawPeer quiet(false, bob.port());
  ASSERT_TRUE(silent.connected() && quiet.connected());
  ASSERT_TRUE(bob.WaitFor([&] { return UnboundConnections(bob.stack()) == 2; }));
  Advance(10 * kSecond + kMs);
  RawPeer late(false, bob.port());
  ASSERT_TRUE(late.connected());
  EXPECT_TRUE(silent.ClosedByPeer());
  EXPECT_TRUE(quiet.ClosedByPeer());
  // The late one is within its time and is served.
  ASSERT_TRUE(late.Send(Framed(TestPacket("carol", "bob", "<request id=\"1\">hi</request>"))));
  EXPECT_NE(late.Receive().find("re:hi"), std::string::npos);
}

TEST_P(StreamTest, PeerConnectingTwiceReplacesItsOlderConnection) {
  const QelProtocolStackConfig config = Config();
  TestPeer bob("bob", transport_, &config, &timers_, heap_);
  ASSERT_TRUE(bob.ok());
  RawPeer first(false, bob.port());
  RawPeer second(false, bob.port());
  ASSERT_TRUE(first.connected() && second.connected());
  ASSERT_TRUE(first.Send(Framed(TestPacket("carol", "bob", "<request id=\"1\">one</request>"))));
  EXPECT_NE(first.Receive().find("re:one"), std::string::npos);
  ASSERT_TRUE(second.Send(Framed(TestPacket("carol", "bob", "<request id=\"2\">two</request>"))));
  EXPECT_NE(second.Receive().find("re:two"), std::string::npos);
  EXPECT_TRUE(first.ClosedByPeer());
  EXPECT_EQ(QelProtocolStackGetRemoteCount(bob.stack()), 1u);
}

INSTANTIATE_TEST_SUITE_P(Signaling, StreamTest, ::testing::Values("TCP"));

INSTANTIATE_TEST_SUITE_P(Transports, SignalingTest, ::testing::Values("UDP", "TCP", "TLS"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace qel::test
