// Gathering on an address other than loopback, inside a network namespace
// of the test's own.
#include "Ice/Private/QelIceStreamInternal.h"
#include "Ice/Tests/QelIceStreamTestSupport.h"
#include "Net/Tests/QelNetTestSupport.h"
#include "Support/QelPeerProcess.h"

#include <algorithm>
#include <chrono>
#include <thread>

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

  // A stream on 2001:db8::1 whose gathering waits for the NAT64 discovery
  // lookup (no name server answers in the namespace) and has ended; null
  // when it did not end.
  TestStream* GatherOnGlobalIpv6() {
    if (qel::test::Ip("link add ice0 type veth peer name ice1") != 0 ||
        qel::test::Ip("addr add 2001:db8::1/64 dev ice0 nodad") != 0 || qel::test::Ip("link set ice0 up") != 0 ||
        qel::test::Ip("link set ice1 up") != 0) {
      ADD_FAILURE() << "the namespace's link could not be set up";
      return nullptr;
    }
    QelSocketAddress address{};
    address.address.family = QEL_ADDRESSFAMILY_IPv6;
    const QelUint8 bytes[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    std::copy(bytes, bytes + 16, address.address.address);
    TestStream* owner = NewStream(Udp(), {address}, 1);
    QelBool complete = true;
    if (!QelIceMediaStreamStartAddressGathering(&owner->stream, nullptr, OnGathering, nullptr, &complete)) {
      ADD_FAILURE() << "gathering did not start";
      return nullptr;
    }
    EXPECT_FALSE(complete);
    bool ended = false;
    for (int round = 0; round < 6 && !ended; ++round) {
      ended = owner->events.Wait([&] { return !owner->events.gathering.empty(); });
    }
    EXPECT_TRUE(ended);
    return ended ? owner : nullptr;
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

TEST_F(IceGatheringNamespaceTest, AGlobalIpv6HostLooksForNat64PrefixesBeforeGatheringEnds) {
  InNamespace([&] {
    TestStream* owner = GatherOnGlobalIpv6();
    ASSERT_NE(owner, nullptr);
    std::lock_guard<std::mutex> lock(owner->events.mutex);
    EXPECT_TRUE(owner->events.gathering.back().complete);
    EXPECT_TRUE(owner->events.gathering.back().success);
    QelIceMediaStreamDestruct(&owner->stream);
    owner->built = false;
  });
}

// The stream is closed as soon as gathering ends, while the lookup's callback
// still holds the instance: the close must wait for it, or the instance dies
// on the resolver's thread after its timers' manager is gone.
TEST_F(IceGatheringNamespaceTest, ClosingRightAfterTheNat64LookupReportsWaitsForItsCallback) {
  InNamespace([&] {
    qel::ice::SetSeam([](qel::ice::Seam) { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
    TestStream* owner = GatherOnGlobalIpv6();
    EXPECT_NE(owner, nullptr);
    if (owner != nullptr) {
      QelIceMediaStreamDestruct(&owner->stream);
      owner->built = false;
    }
    qel::ice::SetSeam(nullptr);
  });
}

}  // namespace
