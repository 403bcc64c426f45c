// Retransmission over datagrams through the seeded impairment relay, and
// duplicate suppression seen from a plain socket of the test's own.
#include "Signaling/Tests/QelSignalingTestSupport.h"
#include "Support/QelDropFirstRelay.h"
#include "Support/QelPeerProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace qel::test {
namespace {

class RelayInterop : public SignalingTest {
 protected:
  void SetUp() override {
    SignalingTest::SetUp();
    if (!RelayPythonPresent()) {
      if (RunningInCi()) FAIL() << kRelayPython << " missing";
      GTEST_SKIP() << kRelayPython << " missing";
    }
  }
};

TEST_P(RelayInterop, LostRequestIsRetransmittedAfterTwoSeconds) {
  const QelProtocolStackConfig config = Config();
  TestPeer alice("alice", transport_, &config, &timers_, heap_);
  TestPeer bob("bob", transport_, &config, &timers_, heap_);
  ASSERT_TRUE(alice.ok() && bob.ok());
  DropFirstRelay relay(QEL_IMPAIRMENT_RELAY, bob.port(), "1");
  ASSERT_NE(relay.port(), 0);
  QelRemoteEntity* toBob = RemoteOf(&alice, &bob, relay.port());
  ASSERT_NE(alice.Send(toBob, "are you there"), nullptr);
  Advance(1999 * kMs);
  EXPECT_TRUE(bob.Requests().empty());
  Advance(kMs);  // the first retransmission
  ASSERT_TRUE(alice.WaitFor([&] { return alice.Responses().size() == 1; }));
  EXPECT_EQ(alice.Responses(), std::vector<std::string>{"re:are you there"});
  // The answer may be read before or after the resend's write is reported
  // (Advance returns after that report): either way one resend, no sample.
  QelTransactionStatistics statistics;
  QelTransactionManagerGetStatistics(&toBob->transactions, &statistics);
  EXPECT_EQ(statistics.requestsSent, 1u);
  EXPECT_EQ(statistics.requestsResent, 1u);
  EXPECT_FALSE(statistics.estimatorStarted);  // a retransmitted request gives no sample
  QelRemoteEntityRelease(toBob);
}

using DatagramTest = SignalingTest;

TEST_P(DatagramTest, DuplicateRequestIsAnsweredAgainButDeliveredOnce) {
  const QelProtocolStackConfig config = Config();
  TestPeer bob("bob", transport_, &config, &timers_, heap_);
  ASSERT_TRUE(bob.ok());
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(bob.port());
  target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target), 0);
  auto send = [&](const std::string& body) {
    const std::string packet = TestPacket("mallory", "bob", body);
    return ::send(fd, packet.data(), packet.size(), 0) == static_cast<ssize_t>(packet.size());
  };
  auto receive = [&] {
    char buffer[2048];
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
  };
  const std::string request = "<request id=\"7\">once</request>";
  ASSERT_TRUE(send(request));
  EXPECT_NE(receive().find("<response id=\"7\">re:once</response>"), std::string::npos);
  ASSERT_TRUE(send(request));
  EXPECT_NE(receive().find("<response id=\"7\">re:once</response>"), std::string::npos);
  // Acknowledged, the number is remembered: a late copy is ignored.
  ASSERT_TRUE(send("<ack>7</ack>"));
  ASSERT_TRUE(send(request));
  ASSERT_TRUE(send("<request id=\"8\">next</request>"));
  EXPECT_NE(receive().find("<response id=\"8\">re:next</response>"), std::string::npos);
  EXPECT_EQ(bob.Requests(), (std::vector<std::string>{"once", "next"}));
  close(fd);
}

INSTANTIATE_TEST_SUITE_P(Signaling, RelayInterop, ::testing::Values("UDP"));
INSTANTIATE_TEST_SUITE_P(Signaling, DatagramTest, ::testing::Values("UDP"));

}  // namespace
}  // namespace qel::test
