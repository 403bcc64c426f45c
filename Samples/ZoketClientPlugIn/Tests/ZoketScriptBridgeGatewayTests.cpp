// The gateway family over a gateway that entered the table the way an event
// would put it there: connect once, a second connect answers false, the
// acknowledgement gives the reference back.
#include "Api/ZoketGateway.h"
#include "Os/QelMallocAllocator.h"
#include "ZoketClientPlugIn/Tests/ZoketBridgeTestSupport.h"
#include "ZoketClientPlugIn/ZoketScriptBridge.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ZoketScriptBridgeGatewayTest : public qel::test::ClientLibraryTest {
 protected:
  void SetUp() override {
    ClientLibraryTest::SetUp();
    ASSERT_TRUE(ZoketGatewayInitialize());
    ASSERT_NE(ZoketScriptBridgeConstruct(&bridge, QelAllocatorGetDefault()), nullptr);
    ASSERT_NE(ZoketGatewayConstruct(&gateway, QelAllocatorGetDefault()), nullptr);
    id = ZoketScriptBridgeObjectIdGet(&gateway);
    ASSERT_TRUE(ZoketScriptBridgeObjectTableAdd(&bridge, id, &gateway, ZOKET_SCRIPTBRIDGEOBJECTTYPE_Gateway));
  }
  void TearDown() override {
    ZoketGatewayDestruct(&gateway);
    QelSharedPtr_ZoketScriptBridgeImplDestruct(&bridge);
    ZoketGatewayUninitialize();
    ClientLibraryTest::TearDown();
  }
  std::string Ask(const std::string& request) { return qel::test::Ask(&bridge, request); }

  ZoketScriptBridge bridge{};
  ZoketGateway gateway{};
  QelUint id = 0;
};

TEST_F(ZoketScriptBridgeGatewayTest, AGatewayConnectsOnceAndIsReleasedByItsAcknowledgement) {
  const std::string g = std::to_string(id);
  const std::string connect = "api/ZoketGatewayConnect?gateway=" + g + "&host=gw.example&token=t&resourceId=7";
  EXPECT_EQ(Ask(connect), R"({"result":"ok","data":{"retValue":true}})");
  EXPECT_EQ(Ask(connect), R"({"result":"ok","data":{"retValue":false}})");
  EXPECT_EQ(Ask("api/ZoketGatewayDisconnect?gateway=" + g), R"({"result":"ok"})");
  EXPECT_EQ(Ask("api/ZoketGatewayConnect?gateway=0"), R"({"result":"fail","data":{"retValue":null}})");
  EXPECT_EQ(Ask("api/ZoketGatewayDisconnect?gateway=0"), R"({"result":"fail"})");
  EXPECT_EQ(Ask("api/ZoketGatewayOnFailureComplete?gateway=" + g), R"({"result":"ok"})");
  EXPECT_EQ(Ask("api/ZoketGatewayDisconnect?gateway=" + g), R"({"result":"fail"})");
  EXPECT_EQ(gateway.ref->useCount, 1);
}

}  // namespace
