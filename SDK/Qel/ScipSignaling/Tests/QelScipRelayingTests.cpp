// A relaying stack passes requests between the users registered with it,
// and ignores a request whose sender pretends to be another user.
#include "ScipSignaling/Tests/QelScipStackTestSupport.h"

#include <memory>
#include <string>

namespace qel::test {
namespace {

class ScipRelaying : public ScipStackTest {
 protected:
  void SetUp() override {
    ScipStackTest::SetUp();
    if (HasFatalFailure()) return;
    relay_ = std::make_unique<ScipPeer>("relay", transport_, &timers_, heap_, true);
    alice_ = std::make_unique<ScipPeer>("alice", transport_, &timers_, heap_);
    bob_ = std::make_unique<ScipPeer>("bob", transport_, &timers_, heap_);
    ASSERT_TRUE(relay_->ok() && alice_->ok() && bob_->ok());
    registrations_.core = relay_->core();
    QelScipSignalingStackSetRegistrationListener(relay_->core(), &registrations_.base);
    for (ScipPeer* peer : {alice_.get(), bob_.get()}) {
      peer->connection()->table->setListener(peer->connection(), &connectionEvents_.base);
      const std::string identity = peer == alice_.get() ? "alice" : "bob";
      ASSERT_TRUE(SetServer(peer, relay_.get(), identity.c_str(), "good"));
      ASSERT_EQ(peer->connection()->table->login(peer->connection()), QEL_SIGNALINGCONNECTIONCALL_Started);
    }
    ASSERT_TRUE(events_.WaitForCount("login 0", 2));
  }
  void TearDown() override {
    alice_.reset();
    bob_.reset();
    relay_.reset();
    ScipStackTest::TearDown();
  }
  std::vector<QelUint> Send(ScipPeer* from, RawOptions options) {
    QelRemoteEntity* toRelay = EntityOf(from, relay_.get());
    std::vector<QelScipCommand> commands = {MakeCommand(QEL_SCIPCOMMAND_Subscribe, 3, 0, heap_)};
    const std::vector<QelUint> codes = SendRaw(from, toRelay, commands, 0, options);
    QelScipCommandDestruct(&commands[0]);
    QelRemoteEntityRelease(toRelay);
    return codes;
  }

  RegistrationRecorder registrations_{&events_};
  ConnectionRecorder connectionEvents_{&events_};
  std::unique_ptr<ScipPeer> relay_;
  std::unique_ptr<ScipPeer> alice_;
  std::unique_ptr<ScipPeer> bob_;
};

TEST_P(ScipRelaying, PassesARequestToTheAddressedUserAndItsAnswerBack) {
  RawOptions options;
  options.from = "alice-id";
  options.to = "bob-id";
  // Bob's stack offers no subscriptions: its 501 comes back through the relay.
  EXPECT_EQ(Send(alice_.get(), options), std::vector<QelUint>{501});
  EXPECT_EQ(events_.Count("route alice-id bob-id"), 1u);
}

TEST_P(ScipRelaying, IgnoresARequestFromAnotherPeerInTheNameOfAUser) {
  ScipPeer mallory("mallory", transport_, &timers_, heap_);
  ASSERT_TRUE(mallory.ok());
  RawOptions options;
  options.from = "alice-id";
  options.to = "bob-id";
  options.pump = [this] { Advance(kSecond); };  // until the unanswered request times out
  EXPECT_TRUE(Send(&mallory, options).empty());
  EXPECT_EQ(events_.Count("route alice-id bob-id"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Transports, ScipRelaying, ::testing::Values("TCP"));

}  // namespace
}  // namespace qel::test
