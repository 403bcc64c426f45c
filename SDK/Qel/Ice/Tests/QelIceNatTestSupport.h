// Agents behind NATs: the namespace topology of Tests/Support with coturn's
// STUN server on its public network, around any agent fixture.
#pragma once

#include "Ice/Tests/QelIceAgentTestSupport.h"
#include "Support/QelNatStunServer.h"
#include "Support/QelNatTopology.h"
#include "Support/QelPeerProcess.h"

#include <memory>
#include <string>

namespace qel::test {

template <class AgentFixture>
class WithNatNetwork : public AgentFixture {
 protected:
  void TearDown() override {
    AgentFixture::TearDown();
    server_.reset();
    topology_.reset();
  }

  // The namespaces with their NATs, and the STUN server in the public one;
  // skips (fails under CI=true) without root, nftables or coturn.
  void StartNetwork(NatKind a, NatKind b) {
    if (const char* missing = MissingNatProgram()) {
      if (RunningInCi()) FAIL() << missing << " is missing";
      GTEST_SKIP() << missing << " is missing";
    }
    topology_ = std::make_unique<NatTopology>(a, b);
    if (!topology_->built()) {
      if (RunningInCi()) FAIL() << "the namespaces and NATs could not be built (root needed)";
      GTEST_SKIP() << "the namespaces and NATs could not be built (root needed)";
    }
    server_ = std::make_unique<NatStunServer>(*topology_, ::testing::TempDir());
    ASSERT_TRUE(server_->answers()) << server_->Log();
  }

  // An agent of ours whose socket lives in the host's namespace, gathering
  // through the STUN server.
  IceAgent* AgentIn(const NetworkNamespace& host, const char* address) {
    IceAgent* agent = nullptr;
    host.Run([&] {
      const StunServer stun{NatStunServer::kAddress, NatStunServer::kPort};
      agent = this->NewAgent((std::string(address) + ":0").c_str(), 1, nullptr, &stun);
      EXPECT_TRUE(agent->StartGathering());
    });
    return agent;
  }

  std::unique_ptr<NatTopology> topology_;
  std::unique_ptr<NatStunServer> server_;
};

}  // namespace qel::test
