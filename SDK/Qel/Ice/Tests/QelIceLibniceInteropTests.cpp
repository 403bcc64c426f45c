// Our agent against libnice, a standard ICE agent that insists on
// FINGERPRINT and strict STUN rules, behind a small harness of our own
// (Tests/Peers/libnice_agent.c) speaking JSON lines: on loopback in both
// families and every role, and behind port-restricted NATs on both sides.
#include "Ice/Tests/QelIceHarnessTestSupport.h"
#include "Ice/Tests/QelIceNatTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using qel::test::IceAgent;
using qel::test::JsonField;
using qel::test::LinePeer;
using qel::test::NatKind;
using qel::test::NatTopology;

#ifdef QEL_LIBNICE_AGENT
const char kAgent[] = QEL_LIBNICE_AGENT;
#else
const char kAgent[] = "";
#endif

// The harness is built only where libnice's development files were found.
void RequireLibnice() {
  if (kAgent[0] != '\0' && access(kAgent, X_OK) == 0) return;
  if (qel::test::RunningInCi()) FAIL() << "the libnice harness is missing (libnice-dev)";
  GTEST_SKIP() << "the libnice harness is not built (libnice-dev missing)";
}

// Which side starts as controlling, how libnice nominates, and which role
// ours ends in. libnice's "controlling-mode" keeps the role it was given, so
// its final role shows in what ours became: ours ends controlled only through
// libnice's nomination.
struct RoleCase {
  const char* name;
  bool oursControlling;
  bool libniceControlling;
  bool regularNomination;
  // The largest tie-breaker, or 0: greater or smaller than libnice's random one.
  bool oursGreaterTieBreaker;
  bool oursEndsControlling;
};

// Both controlling: the greater tie-breaker keeps controlling. Both
// controlled: ours answers with 487 where its tie-breaker is greater and
// switches where it is smaller, while libnice switches on a 487 and, where its
// own is greater, on our claim; either way libnice ends controlling.
const RoleCase kRoleCases[] = {
    {"OursControlling", true, false, false, true, true},
    {"LibniceControllingAggressive", false, true, false, true, false},
    {"LibniceControllingRegular", false, true, true, true, false},
    {"BothControllingOursGreater", true, true, false, true, true},
    {"BothControllingOursSmaller", true, true, false, false, false},
    {"BothControlledOursGreater", false, false, false, true, false},
    {"BothControlledOursSmaller", false, false, false, false, false},
};

struct Family {
  const char* name;
  const char* address;
};

const Family kFamilies[] = {{"IPv4", "127.0.0.1"}, {"IPv6", "::1"}};

std::vector<std::string> HarnessArguments(const RoleCase& role, const std::string& address) {
  std::vector<std::string> arguments{kAgent, "--address", address, "--controlling",
                                     role.libniceControlling ? "1" : "0"};
  if (role.regularNomination) arguments.push_back("--regular");
  return arguments;
}

// The types of the selected pair as the harness reported them.
std::string HarnessPair(const std::string& connected) {
  return JsonField(connected, "local") + " -> " + JsonField(connected, "remote");
}

class IceLibniceInteropTest : public qel::test::IceHarnessTest,
                              public ::testing::WithParamInterface<std::tuple<Family, RoleCase>> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RequireLibnice());
    if (IsSkipped()) return;
    IceHarnessTest::SetUp();
  }
};

TEST_P(IceLibniceInteropTest, ConnectsAndCarriesMediaBothWays) {
  const auto& [family, role] = GetParam();
  const std::string local = std::string(family.address).find(':') != std::string::npos
                                ? "[" + std::string(family.address) + "]:0"
                                : std::string(family.address) + ":0";
  IceAgent* ours = NewAgent(local.c_str());
  ours->session()->tieBreaker = role.oursGreaterTieBreaker ? 0xFFFFFFFFFFFFFFFFu : 0;
  LinePeer peer(HarnessArguments(role, family.address));
  ASSERT_TRUE(ours->StartGathering());
  const Outcome outcome = Exchange(ours, role.oursControlling, &peer);
  ASSERT_EQ(JsonField(outcome.connected, "event"), "connected") << outcome.connected;
  EXPECT_TRUE(ours->success());
  EXPECT_TRUE(outcome.mediaBothWays);
  EXPECT_EQ(ours->controlling(), role.oursEndsControlling);
  EXPECT_EQ(ours->SelectedTypes(1), "host -> host");
  EXPECT_EQ(HarnessPair(outcome.connected), "host -> host");
  RecordProperty("ours", ours->SelectedTypes(1));
  RecordProperty("libnice", HarnessPair(outcome.connected));
}

INSTANTIATE_TEST_SUITE_P(Roles, IceLibniceInteropTest,
                         ::testing::Combine(::testing::ValuesIn(kFamilies), ::testing::ValuesIn(kRoleCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

class IceLibniceInteropBehindNatsTest : public qel::test::WithNatNetwork<qel::test::IceHarnessTest> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RequireLibnice());
    if (IsSkipped()) return;
    WithNatNetwork::SetUp();
  }
};

// Each NAT keeps one mapping whatever the destination and drops what nobody
// asked for: only the server-reflexive candidates reach each other.
TEST_F(IceLibniceInteropBehindNatsTest, PortRestrictedNatsOnBothSidesConnectThroughTheirMappings) {
  ASSERT_NO_FATAL_FAILURE(StartNetwork(NatKind::PortRestricted, NatKind::PortRestricted));
  if (IsSkipped()) return;
  IceAgent* ours = AgentIn(topology_->hostA, NatTopology::kHostA);
  std::unique_ptr<LinePeer> peer;
  topology_->hostB.Run([&] {
    std::vector<std::string> arguments = HarnessArguments(kRoleCases[0], NatTopology::kHostB);
    arguments.insert(arguments.end(), {"--stun-server", qel::test::NatStunServer::kAddress, "--stun-port",
                                       std::to_string(qel::test::NatStunServer::kPort)});
    peer = std::make_unique<LinePeer>(arguments);
  });
  const Outcome outcome = Exchange(ours, true, peer.get(), 20000);
  ASSERT_EQ(JsonField(outcome.connected, "event"), "connected") << outcome.connected;
  EXPECT_TRUE(ours->success());
  EXPECT_TRUE(outcome.mediaBothWays);
  EXPECT_TRUE(ours->controlling());
  EXPECT_EQ(ours->SelectedTypes(1), "srflx -> srflx");
  const std::string selected = ours->Selected(1);
  EXPECT_EQ(selected.rfind(std::string(NatTopology::kNatAPublic) + ":", 0), 0u) << selected;
  EXPECT_NE(selected.find(std::string(" -> ") + NatTopology::kNatBPublic + ":"), std::string::npos) << selected;
  EXPECT_EQ(JsonField(outcome.connected, "remoteAddress").rfind(NatTopology::kNatAPublic, 0), 0u) << outcome.connected;
  RecordProperty("ours", ours->SelectedTypes(1));
  RecordProperty("libnice", HarnessPair(outcome.connected));
}

}  // namespace
