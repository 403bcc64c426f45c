// The bridge: construction, the method table, dispatch and the reply forms.
#include "Support/QelTestAllocators.h"
#include "ZoketClientPlugIn/Tests/ZoketBridgeTestSupport.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeMethods.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using qel::test::Ask;
using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;

class ZoketScriptBridgeTest : public qel::test::ClientLibraryTest {
 protected:
  void SetUp() override {
    ClientLibraryTest::SetUp();
    ASSERT_NE(ZoketScriptBridgeConstruct(&bridge_, allocator_), nullptr);
  }
  void TearDown() override {
    QelSharedPtr_ZoketScriptBridgeImplDestruct(&bridge_);
    allocator_.ExpectNoLeaks();
    ClientLibraryTest::TearDown();
  }

  CountingAllocator allocator_;
  ZoketScriptBridge bridge_;
};

TEST(ZoketScriptBridgeMethods, TheTableHasEveryMethodOnceInItsFamily) {
  QelSizeT familyCount = 0;
  const ZoketScriptBridgeMethodFamily* families = qel::bridge::MethodFamilies(&familyCount);
  // The bridge's own two, then the API families in registration order.
  const std::pair<const char*, QelSizeT> expected[] = {
      {"", 2},
      {"ZoketCalendarManager", 8},
      {"ZoketCalendarManagerFeedback", 4},
      {"ZoketCalendar", 13},
      {"ZoketCalendarFeedback", 12},
      {"ZoketConnector", 109},
      {"ZoketGateway", 6},
      {"ZoketDevice", 5},
      {"ZoketLocalCamera", 23},
      {"ZoketLocalMicrophone", 25},
      {"ZoketLocalMonitor", 15},
      {"ZoketLocalRenderer", 8},
      {"ZoketLocalSpeaker", 10},
      {"ZoketLocalWindowShare", 19},
      {"ZoketRemoteCamera", 11},
      {"ZoketRemoteMicrophone", 6},
      {"ZoketRemoteRenderer", 3},
      {"ZoketRemoteSpeaker", 3},
      {"ZoketRemoteWindowShare", 6},
      {"ZoketVirtualDeviceManager", 5},
      {"ZoketVirtualShareManager", 4},
      {"ZoketCall", 22},
      {"ZoketEndpoint", 130},
      {"ZoketConsoleLogger", 1},
      {"ZoketParticipant", 9},
      {"ZoketRoom", 90},
      {"ZoketUser", 60},
      {"ZoketMeeting", 17},
      {"ZoketMeetingFeedback", 4},
  };
  ASSERT_EQ(familyCount, std::size(expected));
  std::set<std::string> names;
  QelSizeT total = 0;
  for (QelSizeT i = 0; i < familyCount; ++i) {
    EXPECT_STREQ(families[i].type, expected[i].first);
    EXPECT_EQ(families[i].count, expected[i].second) << expected[i].first;
    for (QelSizeT j = 0; j < families[i].count; ++j) {
      const std::string name = families[i].rows[j].name;
      EXPECT_TRUE(names.insert(name).second) << name;
      // An API method carries its family's type name in front.
      if (i != 0) {
        EXPECT_EQ(name.rfind(families[i].type, 0), 0u) << name;
      }
      EXPECT_NE(families[i].rows[j].handler, nullptr) << name;
    }
    total += families[i].count;
  }
  EXPECT_EQ(total, 630u);
}

TEST_F(ZoketScriptBridgeTest, EveryMethodIsFoundByItsExactName) {
  QelSizeT familyCount = 0;
  const ZoketScriptBridgeMethodFamily* families = qel::bridge::MethodFamilies(&familyCount);
  for (QelSizeT i = 0; i < familyCount; ++i) {
    for (QelSizeT j = 0; j < families[i].count; ++j) {
      EXPECT_EQ(ZoketScriptBridgeFindMethod(&bridge_, families[i].rows[j].name), families[i].rows[j].handler);
    }
  }
  EXPECT_EQ(ZoketScriptBridgeFindMethod(&bridge_, "zoketconnectorconnect"), nullptr);
  EXPECT_EQ(ZoketScriptBridgeFindMethod(&bridge_, ""), nullptr);
  EXPECT_EQ(ZoketScriptBridgeFindMethod(&bridge_, "GetVersio"), nullptr);
  EXPECT_EQ(ZoketScriptBridgeFindMethod(&bridge_, "GetVersionX"), nullptr);
}

TEST_F(ZoketScriptBridgeTest, DispatchReadsTheSecondPathSegment) {
  struct Case {
    const char* request;
    const char* reply;
  };
  const Case cases[] = {
      {"api/GetVersion", R"({"result":"ok","data":{"version":"4.1.12.8"}})"},
      {"anything/GetVersion?x=1#fragment", R"({"result":"ok","data":{"version":"4.1.12.8"}})"},
      {"api//GetVersion", R"({"result":"ok","data":{"version":"4.1.12.8"}})"},
      {"GetVersion", "(none)"},
      {"", "(none)"},
      {"api/getversion", "(none)"},
      {"api/ZoketConnectorconnect", "(none)"},
      {"api/NoSuchMethod", "(none)"},
      {"api/GetVersion;x=1", R"({"result":"ok","data":{"version":"4.1.12.8"}})"},
      {"api/Get%56ersion", R"({"result":"ok","data":{"version":"4.1.12.8"}})"},
      {"api#/GetVersion", "(none)"},
      {"api/GetCallbacks", R"({"result":"ok"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(&bridge_, c.request), c.reply) << c.request;
}

TEST_F(ZoketScriptBridgeTest, MethodsOfObjectsThatCannotExistAnswerAsForAnUnknownObject) {
  struct Case {
    const char* request;
    const char* reply;
  };
  const Case cases[] = {
      // Subject that names no object: "fail", with a null "retValue" where
      // the method returns a value.
      {"api/ZoketConnectorConnect?c=17&host=h", R"({"result":"fail","data":{"retValue":null}})"},
      {"api/ZoketConnectorConnect?c=abc", R"({"result":"fail","data":{"retValue":null}})"},
      {"api/ZoketConnectorConnect?c=", R"({"result":"fail","data":{"retValue":null}})"},
      {"api/ZoketConnectorConnect", R"({"result":"fail","data":{"retValue":null}})"},
      {"api/ZoketConnectorDisconnect?c=1", R"({"result":"fail"})"},
      {"api/ZoketRoomDelete?r=1", R"({"result":"fail"})"},
      {"api/ZoketRoomGetSelectedLocalCameras?r=1", R"({"result":"fail"})"},
      {"api/ZoketRoomGetType?r=1", R"({"result":"fail","data":{"retValue":null}})"},
      {"api/ZoketUserLogout?user=3", R"({"result":"fail","data":{"retValue":null}})"},
      {"api/ZoketEndpointRemoveRenderer?e=1", R"({"result":"fail"})"},
      {"api/ZoketCalendarManagerDeleteCalendarInstance?calMgr=1", R"({"result":"fail"})"},
      {"api/ZoketMeetingGetType?m=1", R"({"result":"fail","data":{"retValue":null}})"},
      // Constructions need their API.
      {"api/ZoketCalendarFeedbackConstruct", R"({"result":"fail"})"},
      // Destruct methods and acknowledgements answer "ok" whatever they name.
      {"api/ZoketConnectorDestruct?c=5", R"({"result":"ok"})"},
      {"api/ZoketRoomDestruct?obj=5", R"({"result":"ok"})"},
      {"api/ZoketConnectorOnSuccessComplete?c=5", R"({"result":"ok"})"},
      {"api/ZoketUserOnLoginCompleteComplete?u=5", R"({"result":"ok"})"},
      {"api/ZoketConsoleLoggerGetBase?logger=1", R"({"result":"ok","data":{}})"},
      // The device and gateway families.
      {"api/ZoketDeviceGetType?d=1", R"({"result":"fail","data":{"retValue":null}})"},
      {"api/ZoketDeviceGetId?d=2", R"({"result":"fail","data":{"retValue":null}})"},
      {"api/ZoketDeviceDerivedEqual?obj=1&other=2", R"({"result":"fail","data":{"retValue":null}})"},
      {"api/ZoketDeviceDestruct?device=7", R"({"result":"ok"})"},
      {"api/ZoketGatewayConnect?gateway=1&host=h", R"({"result":"fail","data":{"retValue":null}})"},
      {"api/ZoketGatewayDisconnect?gateway=1", R"({"result":"fail"})"},
      {"api/ZoketGatewayDestruct?gateway=1", R"({"result":"ok"})"},
      {"api/ZoketGatewayOnFailureComplete?gateway=1", R"({"result":"ok"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(&bridge_, c.request), c.reply) << c.request;
}

TEST_F(ZoketScriptBridgeTest, AReplyThatCannotGrowKeepsTheTextBeforeIt) {
  QelJson data;
  ASSERT_NE(QelJsonConstructObject(&data, allocator_), nullptr);
  ASSERT_TRUE(QelJsonObjectSetString(&data, "retValue", std::string(300, 'x').c_str()));
  const std::string full = R"(prefix{"result":"ok","data":{"retValue":")" + std::string(300, 'x') + R"("}})";
  // Refuses every block above a limit, for growing limits, until the reply
  // is written: a reply that cannot grow leaves the text before it as it was.
  for (std::size_t limit = 16;; limit += 16) {
    RefusingAllocator allocator;
    QelString reply;
    ASSERT_NE(QelStringConstructCStr(&reply, "prefix", allocator), nullptr);
    allocator.RefuseAbove(limit);
    ZoketScriptBridgeReplyOk(&bridge_, &data, &reply);
    allocator.RefuseAbove(RefusingAllocator::kNoLimit);
    const std::string written(QelStringCStr(&reply), reply.length);
    QelStringDestruct(&reply);
    if (written == full) {
      EXPECT_GT(limit, 16u);
      break;
    }
    EXPECT_EQ(written, "prefix") << limit;
    ASSERT_LT(limit, 4096u);
  }
  QelJsonDestruct(&data);
}

TEST_F(ZoketScriptBridgeTest, RepliesPutResultFirstAndCopyTheirData) {
  QelJson data;
  ASSERT_NE(QelJsonConstructObject(&data, allocator_), nullptr);
  ASSERT_TRUE(QelJsonObjectSetBool(&data, "retValue", true));
  struct Case {
    void (*reply)(ZoketScriptBridge*, const QelJson*, QelString*);
    bool withData;
    const char* text;
  };
  const Case cases[] = {
      {ZoketScriptBridgeReplyOk, false, R"({"result":"ok"})"},
      {ZoketScriptBridgeReplyOk, true, R"({"result":"ok","data":{"retValue":true}})"},
      {ZoketScriptBridgeReplyFail, false, R"({"result":"fail"})"},
      {ZoketScriptBridgeReplyFail, true, R"({"result":"fail","data":{"retValue":true}})"},
  };
  for (const Case& c : cases) {
    QelString reply;
    QelStringConstructDefault(&reply, allocator_);
    c.reply(&bridge_, c.withData ? &data : nullptr, &reply);
    EXPECT_STREQ(QelStringCStr(&reply), c.text);
    QelStringDestruct(&reply);
  }
  QelJson object;
  ASSERT_NE(QelJsonConstructObject(&object, allocator_), nullptr);
  ZoketScriptBridgeAddObjectMember(&bridge_, 4294967295u, "ZoketConnector", &object);
  ZoketScriptBridgeAddNamedObjectMember(&bridge_, 9, "ZoketUser", "retValue", &object);
  QelString text;
  QelStringConstructDefault(&text, allocator_);
  QelJsonSerialize(&object, &text);
  EXPECT_STREQ(QelStringCStr(&text), R"({"ZoketConnector":{"objId":4294967295,"objType":"ZoketConnector"},)"
                                     R"("retValue":{"objId":9,"objType":"ZoketUser"}})");
  QelStringDestruct(&text);
  QelJsonDestruct(&object);

  QelJson result;
  ASSERT_NE(QelJsonConstructObject(&result, allocator_), nullptr);
  ZoketScriptBridgeSetResultOk(&data, &result);
  ASSERT_TRUE(ZoketScriptBridgeSetCallback("ZoketRoomOnEntered", &data));
  QelStringConstructDefault(&text, allocator_);
  QelJsonSerialize(&result, &text);
  EXPECT_STREQ(QelStringCStr(&text), R"({"result":"ok","data":{"retValue":true}})");
  QelStringDestruct(&text);
  QelJsonDestruct(&result);
  QelJsonDestruct(&data);
}

TEST_F(ZoketScriptBridgeTest, AllocatorAndUserDataBelongToTheBridge) {
  EXPECT_EQ(ZoketScriptBridgeGetAllocator(&bridge_), allocator_.get());
  QelVoidPtr userData = ZoketScriptBridgeGetUserData(&bridge_);
  EXPECT_NE(userData, nullptr);
  ZoketScriptBridge acquired;
  ASSERT_NE(ZoketScriptBridgeAcquire(&acquired, userData), nullptr);
  EXPECT_EQ(acquired.object, bridge_.object);
  QelSharedPtr_ZoketScriptBridgeImplDestruct(&acquired);
  EXPECT_EQ(ZoketScriptBridgeAcquire(&acquired, nullptr), nullptr);

  // Another bridge gets another value.
  ZoketScriptBridge other;
  ASSERT_NE(ZoketScriptBridgeConstruct(&other, allocator_), nullptr);
  EXPECT_NE(ZoketScriptBridgeGetUserData(&other), userData);
  QelSharedPtr_ZoketScriptBridgeImplDestruct(&other);
}

TEST_F(ZoketScriptBridgeTest, AUserDataValueOutlivingItsBridgeLeadsNowhere) {
  ZoketScriptBridge other;
  ASSERT_NE(ZoketScriptBridgeConstruct(&other, allocator_), nullptr);
  const QelVoidPtr userData = ZoketScriptBridgeGetUserData(&other);
  QelSharedPtr_ZoketScriptBridgeImplDestruct(&other);
  ZoketScriptBridge acquired;
  EXPECT_EQ(ZoketScriptBridgeAcquire(&acquired, userData), nullptr);
}

// A refused allocation fails construction and leaves nothing behind: a
// bridge is whole or not made.
TEST_F(ZoketScriptBridgeTest, ConstructionUnderRefusedAllocations) {
  for (std::size_t n = 1;; ++n) {
    RefusingAllocator allocator(n);
    ZoketScriptBridge bridge;
    const bool made = ZoketScriptBridgeConstruct(&bridge, allocator) != nullptr;
    const bool refused = allocator.refused() != 0;
    if (made) {
      allocator.RefuseRequest(RefusingAllocator::kNever);
      EXPECT_EQ(Ask(&bridge, "api/ZoketMeetingFeedbackMeetingAttendeeRemovedComplete"), R"({"result":"ok"})") << n;
      QelSharedPtr_ZoketScriptBridgeImplDestruct(&bridge);
    }
    allocator.ExpectNoLeaks();
    if (!refused) break;
  }
}

// The method table is constant data of the module: every bridge, one per
// MAIN element, refers to the same table and allocates nothing for it.
TEST_F(ZoketScriptBridgeTest, EveryBridgeSharesTheOneMethodTable) {
  const ZoketScriptBridgeMethodTable* table = ZoketScriptBridgeGetMethodTable();
  EXPECT_GE(table->slotCount, 2u * 630u);
  EXPECT_EQ(table->slotCount & (table->slotCount - 1), 0u);
  EXPECT_EQ(bridge_.object->methods, table);
  constexpr int kBridges = 8;
  CountingAllocator allocators[kBridges];
  ZoketScriptBridge bridges[kBridges];
  for (int i = 0; i < kBridges; ++i) {
    ASSERT_NE(ZoketScriptBridgeConstruct(&bridges[i], allocators[i]), nullptr);
    EXPECT_EQ(bridges[i].object->methods, table);
    // The record, its handle and the object table's first buckets.
    EXPECT_LT(allocators[i].liveBytes(), 1024u);
    EXPECT_EQ(Ask(&bridges[i], "api/GetVersion"), R"({"result":"ok","data":{"version":"4.1.12.8"}})");
  }
  for (ZoketScriptBridge& bridge : bridges) QelSharedPtr_ZoketScriptBridgeImplDestruct(&bridge);
}

}  // namespace
