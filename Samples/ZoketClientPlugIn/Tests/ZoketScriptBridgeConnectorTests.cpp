// The connector family over the scripted technology table: a page constructs
// a connector, joins a room as a guest, hears the outcome through
// "GetCallbacks", disconnects and lets the connector go.
#include "Api/ZoketUser.h"
#include "Api/ZoketUserServices.h"
#include "Os/QelMallocAllocator.h"
#include "Support/QelScriptedUserServices.h"
#include "ZoketClientPlugIn/Tests/ZoketBridgeTestSupport.h"
#include "ZoketClientPlugIn/ZoketScriptBridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

class ZoketScriptBridgeConnectorTest : public qel::test::ClientLibraryTest {
 protected:
  void SetUp() override {
    // The table goes in while the library is stopped.
    ZoketUserSetServiceFactory(qel::test::ScriptedUserServiceFactory());
    ClientLibraryTest::SetUp();
    ASSERT_NE(ZoketScriptBridgeConstruct(&bridge, QelAllocatorGetDefault()), nullptr);
  }
  void TearDown() override {
    QelSharedPtr_ZoketScriptBridgeImplDestruct(&bridge);
    ClientLibraryTest::TearDown();
    ZoketUserSetServiceFactory(nullptr);
  }
  std::string Ask(const std::string& request) { return qel::test::Ask(&bridge, request); }
  // Polls until a record naming `event` arrived; every polled text.
  std::string PollFor(const std::string& event) {
    std::string seen;
    for (int i = 0; i < 1000 && seen.find(event) == std::string::npos; ++i) {
      const std::string polled = Ask("api/GetCallbacks");
      if (polled != R"({"result":"ok"})") seen += polled;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return seen;
  }
  ZoketScriptBridge bridge{};
};

TEST_F(ZoketScriptBridgeConnectorTest, AGuestConnectsThroughThePageAndDisconnects) {
  const std::string made = Ask("api/ZoketConnectorConstruct?viewStyle=ZOKET_CONNECTORVIEWSTYLE_Default");
  const std::string prefix = R"({"result":"ok","data":{"ZoketConnector":{"objId":)";
  ASSERT_EQ(made.rfind(prefix, 0), 0u) << made;
  const std::string c = made.substr(prefix.size(), made.find(',', prefix.size()) - prefix.size());
  EXPECT_EQ(Ask("api/ZoketConnectorGetState?c=" + c),
            R"({"result":"ok","data":{"retValue":"ZOKET_CONNECTORSTATE_Ready"}})");
  EXPECT_EQ(Ask("api/ZoketConnectorSetLocation?c=" + c + "&latitude=48.1&longitude=11.6"),
            R"({"result":"ok","data":{"retValue":true}})");
  EXPECT_EQ(Ask("api/ZoketConnectorConnect?c=" + c + "&host=conference.example&displayName=Ann&resourceId=demo"),
            R"({"result":"ok","data":{"retValue":true}})");
  const std::string success = PollFor("ZoketConnectorOnSuccess");
  ASSERT_NE(success.find("ZoketConnectorOnSuccess"), std::string::npos) << success;
  EXPECT_EQ(success.find("ZoketConnectorOnFailure"), std::string::npos) << success;
  EXPECT_EQ(Ask("api/ZoketConnectorGetState?c=" + c),
            R"({"result":"ok","data":{"retValue":"ZOKET_CONNECTORSTATE_Connected"}})");
  EXPECT_EQ(qel::test::ScriptedUserServicesConference()->Members("demo").size(), 1u);

  EXPECT_EQ(Ask("api/ZoketConnectorDisconnect?c=" + c), R"({"result":"ok"})");
  const std::string gone = PollFor("ZoketConnectorOnDisconnected");
  EXPECT_NE(gone.find(R"("reason":"ZOKET_CONNECTORDISCONNECTREASON_Disconnected")"), std::string::npos) << gone;
  EXPECT_TRUE(qel::test::ScriptedUserServicesConference()->Members("demo").empty());
  for (const char* ack :
       {"ZoketConnectorOnSuccessComplete", "ZoketConnectorOnDisconnectedComplete", "ZoketConnectorDestruct"})
    EXPECT_EQ(Ask(std::string("api/") + ack + "?c=" + c), R"({"result":"ok"})");
  EXPECT_EQ(Ask("api/ZoketConnectorGetState?c=" + c), R"({"result":"fail","data":{"retValue":null}})");
}

}  // namespace
