// Events: the producer skeleton, the queue and "GetCallbacks".
#include "Support/QelTestAllocators.h"
#include "ZoketClientPlugIn/Tests/ZoketBridgeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using qel::test::Ask;
using qel::test::CountingAllocator;
using qel::test::MakeFake;
using qel::test::RecordingConsumer;

constexpr ZoketScriptBridgeObjectType kConnector = ZOKET_SCRIPTBRIDGEOBJECTTYPE_Connector;
constexpr ZoketScriptBridgeObjectType kRoom = ZOKET_SCRIPTBRIDGEOBJECTTYPE_Room;

// Queues {"callback":"Event","n":number,"text":text} records.
bool QueueNumbered(ZoketScriptBridge* bridge, int number, const std::string& text = "") {
  QelJson record;
  QelJsonConstructObject(&record, ZoketScriptBridgeGetAllocator(bridge));
  ZoketScriptBridgeSetCallback("Event", &record);
  QelJsonObjectSetInt64(&record, "n", number);
  if (!text.empty()) QelJsonObjectSetString(&record, "text", text.c_str());
  const bool queued = ZoketScriptBridgeQueueEvent(bridge, &record);
  QelJsonDestruct(&record);
  return queued;
}

// The "n" members of a poll's records, in order.
std::vector<int> PolledNumbers(ZoketScriptBridge* bridge) {
  const std::string reply = Ask(bridge, "api/GetCallbacks");
  QelJson parsed;
  std::vector<int> numbers;
  if (QelJsonConstruct(&parsed, reply.c_str(), QelAllocatorGetDefault()) == nullptr) return {-1};
  const QelJson* data = QelJsonObjectGet(&parsed, "data");
  for (QelSizeT i = 0; i < QelJsonArrayGetSize(data); ++i) {
    numbers.push_back(static_cast<int>(QelJsonGetInt64(QelJsonObjectGet(QelJsonArrayGetAt(data, i), "n"))));
  }
  QelJsonDestruct(&parsed);
  return numbers;
}

QelBool AddReason(QelJson* record, QelVoidPtr reason) {
  return QelJsonObjectSetString(record, "reason", static_cast<const char*>(reason));
}

class ZoketScriptBridgeEventTest : public qel::test::ClientLibraryTest {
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

  QelSizeT Queued() { return ZoketScriptBridgeEventQueueSize(&bridge_.object->events); }

  CountingAllocator allocator_;
  ZoketScriptBridge bridge_{};
};

TEST_F(ZoketScriptBridgeEventTest, AnEmptyQueueAnswersOkWithoutData) {
  EXPECT_EQ(Ask(&bridge_, "api/GetCallbacks"), R"({"result":"ok"})");
}

TEST_F(ZoketScriptBridgeEventTest, TheRingGrowsWithoutLosingOrReordering) {
  for (int i = 0; i < 31; ++i) ASSERT_TRUE(QueueNumbered(&bridge_, i));
  const ZoketScriptBridgeEventQueue* queue = &bridge_.object->events;
  EXPECT_EQ(queue->storageEnd - queue->storageBegin, 32);
  ASSERT_TRUE(QueueNumbered(&bridge_, 31));
  EXPECT_EQ(queue->storageEnd - queue->storageBegin, 64);
  std::vector<int> expected;
  for (int i = 0; i < 32; ++i) expected.push_back(i);
  EXPECT_EQ(PolledNumbers(&bridge_), expected);

  // With the read position in the middle and the ring wrapped.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(QueueNumbered(&bridge_, i));
  EXPECT_EQ(PolledNumbers(&bridge_).size(), 40u);
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(QueueNumbered(&bridge_, 100 + i));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(QueueNumbered(&bridge_, 200 + i));
  expected.clear();
  for (int i = 0; i < 60; ++i) expected.push_back(100 + i);
  for (int i = 0; i < 20; ++i) expected.push_back(200 + i);
  EXPECT_EQ(PolledNumbers(&bridge_), expected);
  EXPECT_EQ(Ask(&bridge_, "api/GetCallbacks"), R"({"result":"ok"})");
}

TEST_F(ZoketScriptBridgeEventTest, APollTakesRecordsUntilItsTextPassesFiveMebibytes) {
  // Records of a little over 1 MiB: a poll takes five (the total first
  // passes 5 MiB with the fifth), the next the rest.
  const std::string text(1 << 20, 'x');
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(QueueNumbered(&bridge_, i, text));
  EXPECT_EQ(PolledNumbers(&bridge_), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(PolledNumbers(&bridge_), (std::vector<int>{5, 6}));

  // A record larger than the bound comes alone.
  ASSERT_TRUE(QueueNumbered(&bridge_, 7, std::string(ZOKET_SCRIPTBRIDGE_CALLBACKS_REPLY_BYTES + 1, 'y')));
  ASSERT_TRUE(QueueNumbered(&bridge_, 8));
  EXPECT_EQ(PolledNumbers(&bridge_), (std::vector<int>{7}));
  EXPECT_EQ(PolledNumbers(&bridge_), (std::vector<int>{8}));
}

TEST_F(ZoketScriptBridgeEventTest, ProducersNameTheirObjectsAndHoldThemForThePage) {
  std::atomic<int> destroyed{0};
  QelSharedPtr_FakeObject connector = MakeFake(&destroyed);
  const QelUint id = ZoketScriptBridgeObjectIdGet(&connector);
  const ZoketScriptBridgeEventObject carried[] = {{&connector, kConnector}, {nullptr, kRoom}};
  const QelVoidPtr userData = ZoketScriptBridgeGetUserData(&bridge_);
  ASSERT_TRUE(ZoketScriptBridgeProduceEvent(userData, "ZoketConnectorOnFailure", carried, 2, AddReason,
                                            const_cast<char*>("ZOKET_CONNECTORFAILREASON_InvalidToken")));
  ASSERT_TRUE(ZoketScriptBridgeProduceEvent(userData, "ZoketConnectorOnSuccess", carried, 1, nullptr, nullptr));
  QelSharedPtr_FakeObjectDestruct(&connector);

  const std::string member = R"("ZoketConnector":{"objId":)" + std::to_string(id) + R"(,"objType":"ZoketConnector"})";
  // Members come in the member map's order, not in the order they were set.
  EXPECT_EQ(Ask(&bridge_, "api/GetCallbacks"), R"({"result":"ok","data":[{"callback":"ZoketConnectorOnFailure",)"
                                               R"("reason":"ZOKET_CONNECTORFAILREASON_InvalidToken",)" +
                                                   member + R"(},{"callback":"ZoketConnectorOnSuccess",)" + member +
                                                   "}]}");
  // Two events: two references.
  EXPECT_EQ(ZoketScriptBridgeObjectTableFind(&bridge_, id, kConnector)->referenceCount, 2);
  ZoketScriptBridgeObjectTableRelease(&bridge_, id, kConnector);
  EXPECT_EQ(destroyed, 0);
  ZoketScriptBridgeObjectTableRelease(&bridge_, id, kConnector);
  EXPECT_EQ(destroyed, 1);
}

TEST_F(ZoketScriptBridgeEventTest, AFullQueueDropsEventsGivesTheirObjectsBackAndSaysSoAtThePoll) {
  ZoketScriptBridgeSetEventQueueLimit(&bridge_, 3);
  std::atomic<int> destroyed{0};
  QelSharedPtr_FakeObject room = MakeFake(&destroyed);
  const QelUint id = ZoketScriptBridgeObjectIdGet(&room);
  const ZoketScriptBridgeEventObject carried[] = {{&room, kRoom}};
  const QelVoidPtr userData = ZoketScriptBridgeGetUserData(&bridge_);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ZoketScriptBridgeProduceEvent(userData, "ZoketRoomOnEntered", carried, 1, nullptr, nullptr), i < 3);
  }
  EXPECT_EQ(Queued(), 3u);
  EXPECT_EQ(ZoketScriptBridgeObjectTableFind(&bridge_, id, kRoom)->referenceCount, 3);

  RecordingConsumer log("warning@ZoketScriptBridge");
  const std::string reply = Ask(&bridge_, "api/GetCallbacks");
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0], "2 events dropped: the page collected too few of them");
  log.clear();
  Ask(&bridge_, "api/GetCallbacks");
  EXPECT_TRUE(log.messages().empty());
  QelSharedPtr_FakeObjectDestruct(&room);
  EXPECT_EQ(destroyed, 0);
}

TEST_F(ZoketScriptBridgeEventTest, EventsOfAGoneBridgeAreDroppedAndHoldNothing) {
  std::atomic<int> destroyed{0};
  QelSharedPtr_FakeObject connector = MakeFake(&destroyed);
  connector.object->userData = ZoketScriptBridgeGetUserData(&bridge_);
  const ZoketScriptBridgeEventObject carried[] = {{&connector, kConnector}};
  ASSERT_TRUE(ZoketScriptBridgeProduceEvent(connector.object->userData, "ZoketConnectorOnSuccess", carried, 1, nullptr,
                                            nullptr));
  const QelVoidPtr stale = connector.object->userData;
  QelSharedPtr_ZoketScriptBridgeImplDestruct(&bridge_);
  bridge_ = {};
  EXPECT_EQ(connector.object->userData.load(), nullptr);
  EXPECT_FALSE(ZoketScriptBridgeProduceEvent(stale, "ZoketConnectorOnSuccess", carried, 1, nullptr, nullptr));
  EXPECT_FALSE(ZoketScriptBridgeProduceEvent(nullptr, "ZoketConnectorOnSuccess", carried, 1, nullptr, nullptr));
  QelSharedPtr_FakeObjectDestruct(&connector);
  EXPECT_EQ(destroyed, 1);
}

// Producers on their own threads race a page that polls and then goes away:
// every event is either collected or dropped, every object released once.
// The bridge takes its memory from the heap, which threads may share.
TEST_F(ZoketScriptBridgeEventTest, ProducersRaceThePollsAndTheBridgesEndConcurrency) {
  ZoketScriptBridge bridge;
  ASSERT_NE(ZoketScriptBridgeConstructWithTypes(&bridge, QelAllocatorGetDefault(), qel::test::kFakeTypes), nullptr);
  std::atomic<int> destroyed{0};
  QelSharedPtr_FakeObject room = MakeFake(&destroyed);
  const QelVoidPtr userData = ZoketScriptBridgeGetUserData(&bridge);
  std::atomic<bool> go{false};
  std::atomic<int> produced{0};
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t) {
    producers.emplace_back([&] {
      QelSharedPtr_FakeObject mine;
      QelSharedPtr_FakeObjectConstructCopy(&mine, &room);
      const ZoketScriptBridgeEventObject carried[] = {{&mine, kRoom}};
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 300; ++i) {
        if (ZoketScriptBridgeProduceEvent(userData, "ZoketRoomOnEntered", carried, 1, nullptr, nullptr)) ++produced;
      }
      QelSharedPtr_FakeObjectDestruct(&mine);
    });
  }
  go = true;
  while (produced == 0) std::this_thread::yield();
  for (int poll = 0; poll < 20; ++poll) Ask(&bridge, "api/GetCallbacks");
  QelSharedPtr_ZoketScriptBridgeImplDestruct(&bridge);
  for (std::thread& producer : producers) producer.join();
  QelSharedPtr_FakeObjectDestruct(&room);
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
