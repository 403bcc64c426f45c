#include "MediaSession/QelClientMediaSessionRelay.h"
#include "Support/QelStubTransport.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

QelBool RelayTestsRelayed(QelTransport*) { return true; }

struct RelayCase {
  const char* name;
  QelBool relayOnly;
  bool withTurn;
  std::vector<int> expected;  // 0 host transport, 1 relaying transport, 2 TURN transport
};

class ClientMediaSessionRelay : public ::testing::TestWithParam<RelayCase> {
 protected:
  void SetUp() override {
    const QelStubTransportHooks hooks{};
    for (QelStubTransport& stub : stubs_) QelStubTransportConstruct(&stub, "stub", false, hooks);
    stubs_[1].transportTable.IsRelayed = RelayTestsRelayed;
    stubs_[2].transportTable.IsRelayed = RelayTestsRelayed;
    QelVector_QelTransportAddressConstructDefault(&local_, allocator_);
    QelVector_QelTransportAddressConstructDefault(&turn_, allocator_);
    QelVector_QelTransportAddressConstructDefault(&out_, allocator_);
    Add(&local_, 0);
    Add(&local_, 1);
    Add(&local_, 0);
    Add(&turn_, 2);
    QelClientMediaSessionRelayConstruct(&relay_, allocator_);
  }
  void TearDown() override {
    QelClientMediaSessionRelayDestruct(&relay_);
    QelVector_QelTransportAddressDestruct(&out_);
    QelVector_QelTransportAddressDestruct(&turn_);
    QelVector_QelTransportAddressDestruct(&local_);
    EXPECT_EQ(0u, allocator_.liveBlocks());
  }
  void Add(QelVector_QelTransportAddress* vector, int which) {
    QelTransportAddress address;
    ASSERT_NE(nullptr, QelTransportAddressConstruct(&address, &stubs_[which].transport));
    ASSERT_TRUE(QelVector_QelTransportAddressPushBack(vector, &address));
    QelTransportAddressDestruct(&address);
  }
  std::vector<int> Composed() {
    std::vector<int> kinds;
    for (const QelTransportAddress* a = out_.begin; a != out_.end; ++a) {
      for (int i = 0; i < 3; ++i) {
        if (a->plugIn == &stubs_[i].transport) kinds.push_back(i);
      }
    }
    return kinds;
  }

  qel::test::CountingAllocator allocator_;
  QelStubTransport stubs_[3];
  QelVector_QelTransportAddress local_;
  QelVector_QelTransportAddress turn_;
  QelVector_QelTransportAddress out_;
  QelClientMediaSessionRelay relay_;
};

TEST_P(ClientMediaSessionRelay, ComposesTheAddressesToGatherOn) {
  const RelayCase& c = GetParam();
  QelVector_QelTransportAddress none;
  QelVector_QelTransportAddressConstructDefault(&none, allocator_);
  ASSERT_TRUE(QelClientMediaSessionRelaySet(&relay_, c.withTurn ? &turn_ : &none, c.relayOnly));
  QelVector_QelTransportAddressDestruct(&none);
  Add(&out_, 0);  // whatever was there goes
  ASSERT_TRUE(QelClientMediaSessionRelayCompose(&relay_, &local_, &out_));
  EXPECT_EQ(c.expected, Composed());
}

// The first gathering: every component of a description gathers on the
// composed addresses.
TEST_P(ClientMediaSessionRelay, ComposesEveryComponentOfADescription) {
  const RelayCase& c = GetParam();
  QelVector_QelTransportAddress none;
  QelVector_QelTransportAddressConstructDefault(&none, allocator_);
  ASSERT_TRUE(QelClientMediaSessionRelaySet(&relay_, c.withTurn ? &turn_ : &none, c.relayOnly));
  QelVector_QelTransportAddressDestruct(&none);
  EXPECT_EQ(QelClientMediaSessionRelayIsActive(&relay_), c.withTurn || c.relayOnly);
  QelMediaDescription description;
  ASSERT_NE(nullptr,
            QelMediaDescriptionConstruct(&description, 1, QEL_MEDIATYPE_Audio, QEL_MEDIAPROFILE_Avp, allocator_));
  for (const QelMediaComponentKind kind : {QEL_MEDIACOMPONENTKIND_Rtp, QEL_MEDIACOMPONENTKIND_Rtcp}) {
    QelMediaComponent component;
    ASSERT_NE(nullptr, QelMediaComponentConstruct(&component, kind, &local_, allocator_));
    ASSERT_TRUE(QelVector_QelMediaComponentPushBack(&description.components, &component));
    QelMediaComponentDestruct(&component);
  }
  QelMediaDescription composed;
  ASSERT_NE(nullptr, QelClientMediaSessionRelayComposeDescription(&relay_, &description, &composed));
  ASSERT_EQ(composed.components.end - composed.components.begin, 2);
  for (const QelMediaComponent* component = composed.components.begin; component != composed.components.end;
       ++component) {
    ASSERT_TRUE(QelVector_QelTransportAddressAssign(&out_, &component->addresses));
    EXPECT_EQ(c.expected, Composed());
  }
  QelMediaDescriptionDestruct(&composed);
  QelMediaDescriptionDestruct(&description);
}

INSTANTIATE_TEST_SUITE_P(Settings, ClientMediaSessionRelay,
                         ::testing::Values(RelayCase{"Default", false, false, {0, 1, 0}},
                                           RelayCase{"Turn", false, true, {0, 1, 0, 2}},
                                           RelayCase{"RelayOnly", true, false, {1}},
                                           RelayCase{"RelayOnlyWithTurn", true, true, {1, 2}}),
                         [](const ::testing::TestParamInfo<RelayCase>& info) { return info.param.name; });

}  // namespace
