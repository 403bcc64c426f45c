// Server-reflexive gathering against a real STUN server (coturn's
// turnserver) on loopback, where no NAT stands between: the mapped address
// is the host's own.
#include "Ice/Tests/QelIceStreamTestSupport.h"
#include "Ice/Tests/QelStunPeerProcess.h"

namespace {

using qel::test::IceStreamTest;
using qel::test::OnGathering;
using qel::test::TestStream;

class IceStunInteropGatheringTest : public IceStreamTest {
 protected:
  void TearDown() override {
    server_.reset();
    IceStreamTest::TearDown();
  }
  std::unique_ptr<qel::test::PeerProcess> server_;
};

TEST_F(IceStunInteropGatheringTest, ServerReflexiveOnLoopbackIsADuplicateOfTheHost) {
  if (!qel::test::ProgramExists("/usr/bin/turnserver")) {
    if (qel::test::RunningInCi()) FAIL() << "/usr/bin/turnserver is missing";
    GTEST_SKIP() << "/usr/bin/turnserver is missing";
  }
  int port = qel::test::FreeLoopbackPort();
  ASSERT_NE(port, 0);
  const std::string directory = ::testing::TempDir();
  server_ = std::make_unique<qel::test::PeerProcess>(qel::test::StunServerCommand(port, directory),
                                                     directory + "turnserver-ice-" + std::to_string(port) + ".log");
  ASSERT_TRUE(server_->started());
  ASSERT_TRUE(QelIceMultimediaSessionSetStunServer(Session(), "127.0.0.1", static_cast<QelUint16>(port)));
  TestStream* owner = NewLoopbackStream(1);
  ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(&owner->stream, nullptr, OnGathering, nullptr, nullptr));
  // Retransmissions run on the test's clock: move it while the server starts.
  auto done = [&] {
    std::lock_guard<std::mutex> lock(owner->events.mutex);
    return !owner->events.gathering.empty() && owner->events.gathering.back().complete;
  };
  for (QelInt64 at = 0; at <= 7900 && !done(); at += 20) {
    At(at);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(done());
  EXPECT_TRUE(owner->events.gathering.back().success);
  std::vector<QelIceLocalCandidate*> candidates = Candidates(owner, 1);
  ASSERT_EQ(candidates.size(), 2u);
  qel::MutexLock lock(&Session()->lock);
  EXPECT_EQ(QelTransportAddressGetState(&candidates[1]->address), QEL_ICECANDIDATESTATE_Duplicate);
  QelSocketAddress host = AddressOf(candidates[0]);
  EXPECT_TRUE(QelSocketAddressEqual(QelTransportAddressGetSocketAddress(&candidates[1]->address), &host));
}

}  // namespace
