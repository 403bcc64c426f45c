// Our agent against aioice, an independent ICE agent, on loopback. The peer
// runs behind a small harness that speaks JSON lines on its standard input
// and output (Tests/Peers/aioice_agent.py).
#include "Ice/Tests/QelIceHarnessTestSupport.h"

#include <string>
#include <vector>

namespace {

using qel::test::IceAgent;
using qel::test::JsonField;
using qel::test::LinePeer;

const char kPython[] = "/usr/bin/python3";

bool AioiceInstalled() {
  return access(kPython, X_OK) == 0 && std::system("/usr/bin/python3 -c 'import aioice' >/dev/null 2>&1") == 0;
}

class IceAioiceInteropTest : public qel::test::IceHarnessTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    if (!AioiceInstalled()) {
      if (qel::test::RunningInCi()) FAIL() << "python3-aioice is missing";
      GTEST_SKIP() << "python3-aioice is not installed";
    }
    IceHarnessTest::SetUp();
  }
  const char* Local() const { return GetParam() ? "[::1]:0" : "127.0.0.1:0"; }

  // Runs our agent against the harness; returns the harness's "connected"
  // line (or what it said instead).
  std::string Exchange(IceAgent* ours, bool oursOffers, bool peerControlling, QelUint64 peerTieBreaker) {
    std::vector<std::string> arguments{kPython,         QEL_AIOICE_AGENT,
                                       "--controlling", peerControlling ? "1" : "0",
                                       "--tie-breaker", std::to_string(peerTieBreaker)};
    if (GetParam()) arguments.push_back("--ipv6");
    LinePeer peer(arguments);
    EXPECT_TRUE(ours->StartGathering());
    return IceHarnessTest::Exchange(ours, oursOffers, &peer).connected;
  }
};

TEST_P(IceAioiceInteropTest, OursControllingAioiceControlled) {
  IceAgent* ours = NewAgent(Local());
  const std::string connected = Exchange(ours, true, false, 1);
  EXPECT_EQ(JsonField(connected, "event"), "connected") << connected;
  EXPECT_EQ(JsonField(connected, "controlling"), "false");
  EXPECT_TRUE(ours->success());
  EXPECT_TRUE(ours->controlling());
}

TEST_P(IceAioiceInteropTest, AioiceControllingOursControlled) {
  IceAgent* ours = NewAgent(Local());
  const std::string connected = Exchange(ours, false, true, 1);
  EXPECT_EQ(JsonField(connected, "event"), "connected") << connected;
  EXPECT_EQ(JsonField(connected, "controlling"), "true");
  EXPECT_TRUE(ours->success());
  EXPECT_FALSE(ours->controlling());
}

TEST_P(IceAioiceInteropTest, RoleConflictBothControlling) {
  for (const bool oursGreater : {true, false}) {
    IceAgent* ours = NewAgent(Local());
    ours->session()->tieBreaker = oursGreater ? 0x8000000000000000u : 1;
    const std::string connected = Exchange(ours, true, true, 0x4000000000000000u);
    EXPECT_EQ(JsonField(connected, "event"), "connected") << connected;
    EXPECT_TRUE(ours->success()) << oursGreater;
    EXPECT_EQ(ours->controlling(), oursGreater);
    EXPECT_EQ(JsonField(connected, "controlling"), oursGreater ? "false" : "true");
  }
}

INSTANTIATE_TEST_SUITE_P(Families, IceAioiceInteropTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "IPv6" : "IPv4"); });

}  // namespace
