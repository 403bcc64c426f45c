// The object table and the process-wide object ids.
#include "Support/QelTestAllocators.h"
#include "ZoketClientPlugIn/Tests/ZoketBridgeTestSupport.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeArguments.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

namespace {

using qel::test::Ask;
using qel::test::CountingAllocator;
using qel::test::MakeFake;

constexpr ZoketScriptBridgeObjectType kScriptBridgeObjectTableConnector = ZOKET_SCRIPTBRIDGEOBJECTTYPE_Connector;
constexpr ZoketScriptBridgeObjectType kScriptBridgeObjectTableRoom = ZOKET_SCRIPTBRIDGEOBJECTTYPE_Room;

class ZoketScriptBridgeObjectTableTest : public qel::test::ClientLibraryTest {
 protected:
  void SetUp() override {
    ClientLibraryTest::SetUp();
    ASSERT_NE(ZoketScriptBridgeConstructWithTypes(&bridge_, allocator_, qel::test::kFakeTypes), nullptr);
  }
  void TearDown() override {
    if (bridge_.ref != nullptr) QelSharedPtr_ZoketScriptBridgeImplDestruct(&bridge_);
    allocator_.ExpectNoLeaks();
    ClientLibraryTest::TearDown();
  }

  CountingAllocator allocator_;
  ZoketScriptBridge bridge_{};
};

TEST(ZoketScriptBridgeObjectTypes, NamesByCode) {
  EXPECT_STREQ(ZoketScriptBridgeObjectTypeGetName(0), "ZoketCalendarManager");
  EXPECT_STREQ(ZoketScriptBridgeObjectTypeGetName(kScriptBridgeObjectTableConnector), "ZoketConnector");
  EXPECT_STREQ(ZoketScriptBridgeObjectTypeGetName(ZOKET_SCRIPTBRIDGEOBJECTTYPE_RemoteWindowShare),
               "ZoketRemoteWindowShare");
  EXPECT_EQ(ZoketScriptBridgeObjectTypeGetName(ZOKET_SCRIPTBRIDGEOBJECTTYPE_VirtualDeviceManager), nullptr);
  EXPECT_EQ(ZoketScriptBridgeObjectTypeGetName(ZOKET_SCRIPTBRIDGEOBJECTTYPE_VirtualShareManager), nullptr);
  EXPECT_STREQ(ZoketScriptBridgeObjectTypeGetName(26), "ZoketMeetingFeedback");
  EXPECT_EQ(ZoketScriptBridgeObjectTypeGetName(27), nullptr);
  EXPECT_EQ(ZoketScriptBridgeObjectTypeGetName(-1), nullptr);
}

TEST_F(ZoketScriptBridgeObjectTableTest, ReferencesAreCountedPerObject) {
  std::atomic<int> destroyed{0};
  QelSharedPtr_FakeObject connector = MakeFake(&destroyed);
  const QelUint id = ZoketScriptBridgeObjectIdGet(&connector);
  ASSERT_NE(id, 0u);

  // Two events and a construction hand it out: count 3.
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(ZoketScriptBridgeObjectTableAdd(&bridge_, id, &connector, kScriptBridgeObjectTableConnector));
  const ZoketScriptBridgeObjectEntry* entry =
      ZoketScriptBridgeObjectTableFind(&bridge_, id, kScriptBridgeObjectTableConnector);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->referenceCount, 3);
  EXPECT_EQ(ZoketScriptBridgeObjectTableGet(&bridge_, id, kScriptBridgeObjectTableConnector), &entry->handle);
  // The same id under another type resolves to nothing and counts nothing.
  EXPECT_EQ(ZoketScriptBridgeObjectTableGet(&bridge_, id, kScriptBridgeObjectTableRoom), nullptr);
  EXPECT_FALSE(ZoketScriptBridgeObjectTableAdd(&bridge_, id, &connector, kScriptBridgeObjectTableRoom));
  EXPECT_FALSE(ZoketScriptBridgeObjectTableRelease(&bridge_, id, kScriptBridgeObjectTableRoom));
  EXPECT_EQ(ZoketScriptBridgeObjectTableGet(&bridge_, id + 1, kScriptBridgeObjectTableConnector), nullptr);

  // The page's handle lets go of the object; the table keeps it alive.
  QelSharedPtr_FakeObjectDestruct(&connector);
  EXPECT_EQ(destroyed, 0);
  EXPECT_FALSE(ZoketScriptBridgeObjectTableRelease(&bridge_, id, kScriptBridgeObjectTableConnector));
  EXPECT_FALSE(ZoketScriptBridgeObjectTableRelease(&bridge_, id, kScriptBridgeObjectTableConnector));
  EXPECT_EQ(destroyed, 0);
  EXPECT_TRUE(ZoketScriptBridgeObjectTableRelease(&bridge_, id, kScriptBridgeObjectTableConnector));
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(ZoketScriptBridgeObjectTableGet(&bridge_, id, kScriptBridgeObjectTableConnector), nullptr);
  EXPECT_FALSE(ZoketScriptBridgeObjectTableRelease(&bridge_, id, kScriptBridgeObjectTableConnector));
}

TEST_F(ZoketScriptBridgeObjectTableTest, TypesWithoutOperationsCannotEnter) {
  std::atomic<int> destroyed{0};
  QelSharedPtr_FakeObject device = MakeFake(&destroyed);
  const QelUint id = ZoketScriptBridgeObjectIdGet(&device);
  EXPECT_FALSE(ZoketScriptBridgeObjectTableAdd(&bridge_, id, &device, ZOKET_SCRIPTBRIDGEOBJECTTYPE_Device));
  EXPECT_FALSE(ZoketScriptBridgeObjectTableAdd(&bridge_, id, &device, 27));
  EXPECT_EQ(ZoketScriptBridgeObjectTableFind(&bridge_, id, ZOKET_SCRIPTBRIDGEOBJECTTYPE_Device), nullptr);
  QelSharedPtr_FakeObjectDestruct(&device);
  EXPECT_EQ(destroyed, 1);
}

TEST_F(ZoketScriptBridgeObjectTableTest, DestructionReleasesEveryObjectOnceAndClearsItsBridgeLink) {
  std::atomic<int> destroyed{0};
  QelSharedPtr_FakeObject connector = MakeFake(&destroyed);
  QelSharedPtr_FakeObject room = MakeFake(&destroyed);
  QelSharedPtr_FakeObject kept = MakeFake(&destroyed);
  for (QelSharedPtr_FakeObject* object : {&connector, &room, &kept}) {
    object->object->userData = ZoketScriptBridgeGetUserData(&bridge_);
  }
  const QelUint connectorId = ZoketScriptBridgeObjectIdGet(&connector);
  ASSERT_TRUE(ZoketScriptBridgeObjectTableAdd(&bridge_, connectorId, &connector, kScriptBridgeObjectTableConnector));
  ASSERT_TRUE(ZoketScriptBridgeObjectTableAdd(&bridge_, connectorId, &connector, kScriptBridgeObjectTableConnector));
  ASSERT_TRUE(ZoketScriptBridgeObjectTableAdd(&bridge_, ZoketScriptBridgeObjectIdGet(&room), &room,
                                              kScriptBridgeObjectTableRoom));
  ASSERT_TRUE(ZoketScriptBridgeObjectTableAdd(&bridge_, ZoketScriptBridgeObjectIdGet(&kept), &kept,
                                              kScriptBridgeObjectTableRoom));
  QelSharedPtr_FakeObjectDestruct(&connector);
  QelSharedPtr_FakeObjectDestruct(&room);

  FakeObject* survivor = kept.object;
  QelSharedPtr_ZoketScriptBridgeImplDestruct(&bridge_);
  bridge_ = {};
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(survivor->userData.load(), nullptr);
  QelSharedPtr_FakeObjectDestruct(&kept);
  EXPECT_EQ(destroyed, 3);
}

TEST_F(ZoketScriptBridgeObjectTableTest, HandleArgumentsResolveUnderTheirType) {
  std::atomic<int> destroyed{0};
  QelSharedPtr_FakeObject connector = MakeFake(&destroyed);
  const QelUint id = ZoketScriptBridgeObjectIdGet(&connector);
  ASSERT_TRUE(ZoketScriptBridgeObjectTableAdd(&bridge_, id, &connector, kScriptBridgeObjectTableConnector));
  const std::string text = "http://localhost/api/X?c=" + std::to_string(id) + "&r=" + std::to_string(id);
  QelUri request;
  ASSERT_NE(QelUriConstructCStr(&request, text.c_str(), allocator_), nullptr);
  const void* handle = ZoketScriptBridgeArgumentHandle(&bridge_, &request, "c", kScriptBridgeObjectTableConnector);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(static_cast<const QelSharedPtr_FakeObject*>(handle)->object, connector.object);
  EXPECT_EQ(ZoketScriptBridgeArgumentHandle(&bridge_, &request, "r", kScriptBridgeObjectTableRoom), nullptr);
  EXPECT_EQ(ZoketScriptBridgeArgumentHandle(&bridge_, &request, "missing", kScriptBridgeObjectTableConnector), nullptr);
  QelUriDestruct(&request);
  QelSharedPtr_FakeObjectDestruct(&connector);
}

TEST_F(ZoketScriptBridgeObjectTableTest, TheDeviceAndGatewayReleasesCountDown) {
  // Gateways cannot enter the process's table yet; with a table that knows
  // them as the fake type, the gateway's destruct and acknowledgements give
  // back one reference each under "gateway".
  const ZoketScriptBridgeObjectTypeOps* types[ZOKET_SCRIPTBRIDGEOBJECTTYPE_Count] = {};
  types[ZOKET_SCRIPTBRIDGEOBJECTTYPE_Gateway] = &qel::test::kFakeOps;
  types[ZOKET_SCRIPTBRIDGEOBJECTTYPE_Device] = &qel::test::kFakeOps;
  ZoketScriptBridge bridge;
  ASSERT_NE(ZoketScriptBridgeConstructWithTypes(&bridge, allocator_, types), nullptr);
  std::atomic<int> destroyed{0};
  QelSharedPtr_FakeObject gateway = MakeFake(&destroyed);
  QelSharedPtr_FakeObject device = MakeFake(&destroyed);
  const std::string gatewayId = std::to_string(ZoketScriptBridgeObjectIdGet(&gateway));
  const std::string deviceId = std::to_string(ZoketScriptBridgeObjectIdGet(&device));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(ZoketScriptBridgeObjectTableAdd(&bridge, std::stoul(gatewayId), &gateway,
                                                ZOKET_SCRIPTBRIDGEOBJECTTYPE_Gateway));
  }
  ASSERT_TRUE(
      ZoketScriptBridgeObjectTableAdd(&bridge, std::stoul(deviceId), &device, ZOKET_SCRIPTBRIDGEOBJECTTYPE_Device));
  QelSharedPtr_FakeObjectDestruct(&gateway);
  QelSharedPtr_FakeObjectDestruct(&device);

  EXPECT_EQ(Ask(&bridge, "api/ZoketGatewayOnSuccessComplete?gateway=" + gatewayId), R"({"result":"ok"})");
  EXPECT_EQ(Ask(&bridge, "api/ZoketGatewayOnFailureComplete?obj=" + gatewayId), R"({"result":"ok"})");
  EXPECT_EQ(Ask(&bridge, "api/ZoketGatewayOnDisconnectedComplete?gateway=" + gatewayId), R"({"result":"ok"})");
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(Ask(&bridge, "api/ZoketGatewayDestruct?gateway=" + gatewayId), R"({"result":"ok"})");
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(Ask(&bridge, "api/ZoketDeviceDestruct?obj=" + deviceId), R"({"result":"ok"})");
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(Ask(&bridge, "api/ZoketDeviceDestruct?device=" + deviceId), R"({"result":"ok"})");
  EXPECT_EQ(destroyed, 2);
  QelSharedPtr_ZoketScriptBridgeImplDestruct(&bridge);
}

TEST_F(ZoketScriptBridgeObjectTableTest, IdsAreStableForAnObjectsLifeAndNeverShared) {
  std::atomic<int> destroyed{0};
  QelSharedPtr_FakeObject first = MakeFake(&destroyed);
  const QelUint id = ZoketScriptBridgeObjectIdGet(&first);
  ASSERT_NE(id, 0u);
  // Out of every table, the object keeps its id.
  ASSERT_TRUE(ZoketScriptBridgeObjectTableAdd(&bridge_, id, &first, kScriptBridgeObjectTableConnector));
  ASSERT_TRUE(ZoketScriptBridgeObjectTableRelease(&bridge_, id, kScriptBridgeObjectTableConnector));
  ZoketScriptBridgeObjectIdSweep();
  EXPECT_EQ(ZoketScriptBridgeObjectIdGet(&first), id);
  QelSharedPtr_FakeObject copy;
  QelSharedPtr_FakeObjectConstructCopy(&copy, &first);
  EXPECT_EQ(ZoketScriptBridgeObjectIdGet(&copy), id);
  QelSharedPtr_FakeObjectDestruct(&copy);

  // Many living objects: all different ids, none 0.
  std::vector<QelSharedPtr_FakeObject> living;
  std::set<QelUint> ids{id};
  for (int i = 0; i < 500; ++i) {
    living.push_back(MakeFake(&destroyed));
    const QelUint other = ZoketScriptBridgeObjectIdGet(&living.back());
    EXPECT_NE(other, 0u);
    EXPECT_TRUE(ids.insert(other).second);
  }
  EXPECT_EQ(ZoketScriptBridgeObjectIdGet(&first), id);
  for (QelSharedPtr_FakeObject& object : living) QelSharedPtr_FakeObjectDestruct(&object);

  QelSharedPtr_FakeObjectDestruct(&first);

  // A new object at a dead one's address is another object.
  FakeObject storage;
  QelSharedPtr_FakeObject dead = qel::test::MakeFakeIn(&storage, &destroyed);
  const QelUint deadId = ZoketScriptBridgeObjectIdGet(&dead);
  QelSharedPtr_FakeObjectDestruct(&dead);
  QelSharedPtr_FakeObject reborn = qel::test::MakeFakeIn(&storage, &destroyed);
  const QelUint rebornId = ZoketScriptBridgeObjectIdGet(&reborn);
  EXPECT_NE(rebornId, 0u);
  EXPECT_NE(rebornId, deadId);
  EXPECT_EQ(ZoketScriptBridgeObjectIdGet(&reborn), rebornId);
  QelSharedPtr_FakeObjectDestruct(&reborn);
  EXPECT_EQ(ZoketScriptBridgeObjectIdGet(nullptr), 0u);
  QelSharedPtr_FakeObject empty{};
  EXPECT_EQ(ZoketScriptBridgeObjectIdGet(&empty), 0u);
}

}  // namespace
