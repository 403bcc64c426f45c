// Registration over datagrams through the seeded impairment relay (a Python
// tool): a lost register is sent again and the log-in completes.
#include "ScipSignaling/Tests/QelScipStackTestSupport.h"
#include "Support/QelDropFirstRelay.h"
#include "Support/QelPeerProcess.h"

namespace qel::test {
namespace {

class ScipRelayInterop : public ScipStackTest {
 protected:
  void SetUp() override {
    ScipStackTest::SetUp();
    if (HasFatalFailure()) return;
    if (!RelayPythonPresent()) {
      if (RunningInCi()) FAIL() << kRelayPython << " missing";
      GTEST_SKIP() << kRelayPython << " missing";
    }
  }
};

TEST_P(ScipRelayInterop, LostRegisterIsSentAgainAndTheLogInCompletes) {
  ScipPeer server("server", transport_, &timers_, heap_);
  ScipPeer client("client", transport_, &timers_, heap_);
  ASSERT_TRUE(server.ok() && client.ok());
  RegistrationRecorder registrations(&events_);
  QelScipSignalingStackSetRegistrationListener(server.core(), &registrations.base);
  ConnectionRecorder connectionEvents(&events_);
  client.connection()->table->setListener(client.connection(), &connectionEvents.base);
  DropFirstRelay relay(QEL_IMPAIRMENT_RELAY, server.port(), "1");
  ASSERT_NE(relay.port(), 0);
  ASSERT_TRUE(SetServer(&client, &server, "alice", "good", relay.port()));
  ASSERT_EQ(client.connection()->table->login(client.connection()), QEL_SIGNALINGCONNECTIONCALL_Started);
  Advance(1999 * kMs);
  EXPECT_EQ(events_.Count("authorize alice 1"), 0u);
  Advance(kMs);  // the first retransmission
  ASSERT_TRUE(events_.WaitFor("login 0"));
  EXPECT_STREQ(client.connection()->table->registeredUser(client.connection()), "alice-id");
  EXPECT_EQ(client.connection()->table->logout(client.connection()), QEL_SIGNALINGCONNECTIONCALL_Started);
  ASSERT_TRUE(events_.WaitFor("logout 0"));
  ASSERT_TRUE(events_.WaitFor("unregistered alice-id"));
}

INSTANTIATE_TEST_SUITE_P(Datagrams, ScipRelayInterop, ::testing::Values("UDP"));

}  // namespace
}  // namespace qel::test
