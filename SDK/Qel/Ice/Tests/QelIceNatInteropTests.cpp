// Two agents of ours, each behind a NAT of its own, find each other through
// coturn's STUN server on the public network between the NATs.
#include "Ice/Tests/QelIceNatTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using qel::test::IceAgent;
using qel::test::NatKind;
using qel::test::NatTopology;

std::vector<IceAgent::Candidate> OfType(const std::vector<IceAgent::Candidate>& candidates, QelUint type) {
  std::vector<IceAgent::Candidate> found;
  std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(found),
               [&](const IceAgent::Candidate& candidate) { return candidate.type == type; });
  return found;
}

std::string Described(const std::vector<IceAgent::Candidate>& candidates) {
  std::string text;
  for (const IceAgent::Candidate& candidate : candidates) {
    text += std::to_string(candidate.type) + ":" + candidate.address + " ";
  }
  return text;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

class IceNatInteropTest : public qel::test::WithNatNetwork<qel::test::IceAgentTest> {
 protected:
  // Gathers both agents and gives each the other's candidates; A controls.
  void GatherAndCheck(IceAgent* a, IceAgent* b) {
    Run([&] { return a->gathered() && b->gathered(); }, 20000);
    ASSERT_TRUE(a->gathered() && b->gathered());
    ASSERT_TRUE(a->Learn(b, true));
    ASSERT_TRUE(b->Learn(a, false));
    ASSERT_TRUE(a->StartChecks());
    ASSERT_TRUE(b->StartChecks());
    Run([&] { return a->checked() && b->checked(); }, 40000);
    ASSERT_TRUE(a->checked() && b->checked());
    EXPECT_TRUE(a->success());
    EXPECT_TRUE(b->success());
  }

  static void ExpectMedia(IceAgent* a, IceAgent* b, IceNatInteropTest* test) {
    ASSERT_TRUE(a->Send(1, "from a"));
    ASSERT_TRUE(b->Send(1, "from b"));
    test->Run([&] { return !a->Received().empty() && !b->Received().empty(); }, 2000);
    EXPECT_EQ(b->Received(), std::vector<std::string>{"from a"});
    EXPECT_EQ(a->Received(), std::vector<std::string>{"from b"});
  }
};

// The one server-reflexive candidate of an agent, on its NAT's public address.
std::string ReflexiveOf(IceAgent* agent, const char* natPublic) {
  const std::vector<IceAgent::Candidate> local = agent->LocalCandidates(1);
  const std::vector<IceAgent::Candidate> reflexive = OfType(local, QEL_TRANSPORTADDRESSTYPE_Srflx);
  EXPECT_EQ(reflexive.size(), 1u) << Described(local);
  if (reflexive.size() != 1) return "";
  EXPECT_TRUE(StartsWith(reflexive[0].address, std::string(natPublic) + ":")) << reflexive[0].address;
  return reflexive[0].address;
}

TEST_F(IceNatInteropTest, PortRestrictedNatsOnBothSidesConnectTheServerReflexiveCandidates) {
  ASSERT_NO_FATAL_FAILURE(StartNetwork(NatKind::PortRestricted, NatKind::PortRestricted));
  if (IsSkipped()) return;
  IceAgent* a = AgentIn(topology_->hostA, NatTopology::kHostA);
  IceAgent* b = AgentIn(topology_->hostB, NatTopology::kHostB);
  ASSERT_NO_FATAL_FAILURE(GatherAndCheck(a, b));
  const std::string aReflexive = ReflexiveOf(a, NatTopology::kNatAPublic);
  const std::string bReflexive = ReflexiveOf(b, NatTopology::kNatBPublic);
  // Each NAT keeps one mapping whatever the destination, so the checks come
  // from the addresses the server saw and nothing peer-reflexive is learnt.
  EXPECT_EQ(a->Selected(1), aReflexive + " -> " + bReflexive);
  EXPECT_EQ(b->Selected(1), bReflexive + " -> " + aReflexive);
  for (IceAgent* agent : {a, b}) {
    EXPECT_TRUE(OfType(agent->LocalCandidates(1), QEL_TRANSPORTADDRESSTYPE_Prflx).empty());
    EXPECT_TRUE(OfType(agent->RemoteCandidates(1), QEL_TRANSPORTADDRESSTYPE_Prflx).empty());
  }
  ExpectMedia(a, b, this);
}

TEST_F(IceNatInteropTest, ASymmetricNatsNewMappingIsLearntAsPeerReflexiveOnBothSides) {
  // B's NAT takes a new port towards A; A's lets it in, so A learns that
  // mapping from B's checks and B learns it from A's answers.
  ASSERT_NO_FATAL_FAILURE(StartNetwork(NatKind::OpenToHost, NatKind::Symmetric));
  if (IsSkipped()) return;
  IceAgent* a = AgentIn(topology_->hostA, NatTopology::kHostA);
  IceAgent* b = AgentIn(topology_->hostB, NatTopology::kHostB);
  ASSERT_NO_FATAL_FAILURE(GatherAndCheck(a, b));
  const std::string aReflexive = ReflexiveOf(a, NatTopology::kNatAPublic);
  const std::string bReflexive = ReflexiveOf(b, NatTopology::kNatBPublic);
  const std::vector<IceAgent::Candidate> learnt = OfType(a->RemoteCandidates(1), QEL_TRANSPORTADDRESSTYPE_Prflx);
  const std::vector<IceAgent::Candidate> own = OfType(b->LocalCandidates(1), QEL_TRANSPORTADDRESSTYPE_Prflx);
  ASSERT_EQ(learnt.size(), 1u) << Described(a->RemoteCandidates(1));
  ASSERT_EQ(own.size(), 1u) << Described(b->LocalCandidates(1));
  EXPECT_EQ(learnt[0].address, own[0].address);
  EXPECT_TRUE(StartsWith(learnt[0].address, std::string(NatTopology::kNatBPublic) + ":"));
  EXPECT_NE(learnt[0].address, bReflexive);
  EXPECT_EQ(a->Selected(1), aReflexive + " -> " + learnt[0].address);
  EXPECT_EQ(b->Selected(1), learnt[0].address + " -> " + aReflexive);
  ExpectMedia(a, b, this);
}

}  // namespace
