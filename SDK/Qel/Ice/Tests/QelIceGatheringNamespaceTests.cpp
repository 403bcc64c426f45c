// Gathering on an address other than loopback, inside a network namespace
// of the test's own.
#include "Ice/Tests/QelIceStreamTestSupport.h"
#include "Net/Tests/QelNetTestSupport.h"
#include "Support/QelPeerProcess.h"

namespace {

using qel::test::IceStreamTest;
using qel::test::OnGathering;
using qel::test::TestStream;

class IceGatheringNamespaceTest : public IceStreamTest {
 protected:
  // The body inside a namespace; skips, or fails under CI=true, without one.
  void InNamespace(const std::function<void()>& body) {
    if (qel::test::InNetworkNamespace(body)) return;
    if (qel::test::RunningInCi()) FAIL() << "network namespaces are not available";
    GTEST_SKIP() << "network namespaces are not available";
  }
};

TEST_F(IceGatheringNamespaceTest, HostCandidatesTakeTheInterfaceAddress) {
  InNamespace([&] {
    ASSERT_EQ(qel::test::Ip("link add ice0 type veth peer name ice1"), 0);
    ASSERT_EQ(qel::test::Ip("addr add 10.77.0.1/24 dev ice0"), 0);
    ASSERT_EQ(qel::test::Ip("link set ice0 up"), 0);
    ASSERT_EQ(qel::test::Ip("link set ice1 up"), 0);
    QelSocketAddress address{};
    address.address.family = QEL_ADDRESSFAMILY_IPv4;
    address.address.address[0] = 10;
    address.address.address[1] = 77;
    address.address.address[3] = 1;
    TestStream* owner = NewStream(Udp(), {address});
    QelBool complete = false;
    ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(&owner->stream, nullptr, OnGathering, nullptr, &complete));
    EXPECT_TRUE(complete);
    for (QelUint component = 1; component <= 2; ++component) {
      std::vector<QelIceLocalCandidate*> candidates = Candidates(owner, component);
      ASSERT_EQ(candidates.size(), 1u);
      QelSocketAddress gathered = AddressOf(candidates[0]);
      EXPECT_TRUE(QelIpAddressEqual(&gathered.address, &address.address));
      EXPECT_EQ(Foundation(candidates[0]), "H0");
    }
    // The streams' sockets live in the namespace: close them on its thread.
    QelIceMediaStreamDestruct(&owner->stream);
    owner->built = false;
  });
}

}  // namespace
