// The gateway keeps one connection request and refuses a second one.
#include "Api/ZoketGateway.h"
#include "Os/Tests/QelOsTestRuntime.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void GatewayTestSuccess(const ZoketGateway*) {}
void GatewayTestFailure(const ZoketGateway*, ZoketGatewayFailReason) {}
void GatewayTestDisconnected(const ZoketGateway*, ZoketGatewayDisconnectReason) {}

class ZoketGatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ZoketGatewayInitialize());
    ASSERT_NE(ZoketGatewayConstruct(&gateway, allocator), nullptr);
  }
  void TearDown() override {
    ZoketGatewayDestruct(&gateway);
    allocator.ExpectNoLeaks();
    ZoketGatewayUninitialize();
  }
  QelBool Connect(bool allCallbacks) {
    return ZoketGatewayConnect(gateway.object, "gw.example", "token", "Ann", "room-7", GatewayTestSuccess,
                               allCallbacks ? GatewayTestFailure : nullptr, GatewayTestDisconnected);
  }
  // The messages of the gateway's ERROR records since the last call.
  std::string Errors(qel::test::RecordingConsumer& log) {
    std::string text;
    for (const auto& record : log.records())
      if (record.category == "ZoketGateway" && record.level == QEL_LOGLEVEL_Error) text += record.message + "|";
    return text;
  }
  qel::test::CountingAllocator allocator;
  ZoketGateway gateway{};
};

TEST_F(ZoketGatewayTest, AMissingCallbackLeavesTheGatewayIdleForALaterConnect) {
  qel::test::RecordingConsumer log("all");
  EXPECT_FALSE(Connect(false));
  EXPECT_FALSE(ZoketGatewayIsConnecting(gateway.object));
  EXPECT_EQ(Errors(log), "Invalid callback pointers.|");
  EXPECT_TRUE(Connect(true));
  EXPECT_TRUE(ZoketGatewayIsConnecting(gateway.object));
}

TEST_F(ZoketGatewayTest, ASecondConnectIsRefusedAndDisconnectChangesNothing) {
  ASSERT_TRUE(Connect(true));
  qel::test::RecordingConsumer log("all");
  ZoketGatewayDisconnect(gateway.object);
  EXPECT_FALSE(Connect(true));
  EXPECT_TRUE(ZoketGatewayIsConnecting(gateway.object));
  EXPECT_EQ(Errors(log), "Gateway state is not idle when trying to establish new conneciton.|");
}

TEST_F(ZoketGatewayTest, HandlesAreEqualOnlyForTheSameGateway) {
  ZoketGateway copy, other;
  ZoketGatewayConstructCopy(&copy, &gateway);
  ASSERT_NE(ZoketGatewayConstruct(&other, allocator), nullptr);
  EXPECT_TRUE(ZoketGatewayEqual(&copy, &gateway));
  EXPECT_FALSE(ZoketGatewayEqual(&other, &gateway));
  ZoketGatewaySetUserData(gateway.object, &copy);
  EXPECT_EQ(ZoketGatewayGetUserData(copy.object), &copy);
  ZoketGatewayDestruct(&copy);
  ZoketGatewayDestruct(&other);
}

}  // namespace
