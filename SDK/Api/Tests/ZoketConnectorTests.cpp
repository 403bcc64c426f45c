// The connector's road over the scripted technology table: a guest joins a
// room and walks back; failures report once and end in Ready; refusals call
// nothing and leave no reason behind; reports that come after the page asked
// to disconnect change nothing; a step whose report never comes is ended by
// the ten-second timer.
#include "Api/Private/ZoketConnectorImpl.h"
#include "Api/ZoketApi.h"
#include "Api/ZoketConnector.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelProperties.h"
#include "Support/QelScriptedUserServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

class ConnectorTestEvents {
 public:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> hold(lock_);
    events_.push_back(event);
    heard_.notify_all();
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::string> events;
    events.swap(events_);
    return events;
  }
  bool WaitFor(const std::string& event, std::chrono::seconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> hold(lock_);
    return heard_.wait_for(hold, limit, [&] {
      for (const std::string& e : events_)
        if (e == event) return true;
      return false;
    });
  }

 private:
  std::mutex lock_;
  std::condition_variable heard_;
  std::vector<std::string> events_;
};

ConnectorTestEvents connectorTestEvents;

void ConnectorTestSuccess(const ZoketConnector*) { connectorTestEvents.Add("success"); }
void ConnectorTestFailure(const ZoketConnector*, ZoketConnectorFailReason reason) {
  connectorTestEvents.Add("failure " + std::to_string(reason));
}
void ConnectorTestDisconnected(const ZoketConnector*, ZoketConnectorDisconnectReason reason) {
  connectorTestEvents.Add("disconnected " + std::to_string(reason));
}

// Holds the endpoint's worker until released, so that the work queued
// behind it (the media route, the log-out) runs after the test's next step.
std::mutex connectorTestGateLock;
std::condition_variable connectorTestGateOpened;
bool connectorTestGateOpen = false;

void ConnectorTestGate(QelProperties*) {
  std::unique_lock<std::mutex> hold(connectorTestGateLock);
  connectorTestGateOpened.wait(hold, [] { return connectorTestGateOpen; });
}

void ConnectorTestOpenGate(bool open) {
  std::lock_guard<std::mutex> hold(connectorTestGateLock);
  connectorTestGateOpen = open;
  connectorTestGateOpened.notify_all();
}

class ZoketConnectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZoketUserSetServiceFactory(qel::test::ScriptedUserServiceFactory());
    qel::test::ScriptedUserServicesOnCreate(nullptr);
    qel::test::ScriptedUserServicesReset();
    connectorTestEvents.Take();
    ASSERT_NE(
        ZoketConnectorConstruct(&connector, nullptr, ZOKET_CONNECTORVIEWSTYLE_Default, 8, nullptr, nullptr, nullptr),
        nullptr);
    // With a location the log-in skips the reflector latency test.
    ASSERT_TRUE(ZoketConnectorSetLocation(connector.object, 48.1, 11.6));
  }
  void TearDown() override {
    if (connector.ref != nullptr) LetGo();
    qel::test::ScriptedUserServicesOnCreate(nullptr);
    // What the connector left on the library's worker (the technology's stop
    // waits up to 3 s) finishes; then the library stops, before the next test.
    // The scripted factory stays until then: the stop runs through it.
    for (int i = 0; i < 1000 && ZoketClientGetVersionString() != nullptr; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ZoketClientGetVersionString(), nullptr) << "the library still runs";
    ZoketUserSetServiceFactory(nullptr);
  }
  QelBool Connect(const char* resourceId = "room-1") {
    return ZoketConnectorConnect(connector.object, "conference.example", "", "Ann", resourceId, ConnectorTestSuccess,
                                 ConnectorTestFailure, ConnectorTestDisconnected);
  }
  // The page lets go once no report holds the connector any more: a report
  // that ends with the connector's last handle would stop the library on the
  // library's own thread (see ZoketConnector.h).
  void LetGo() {
    for (int i = 0; i < 500 && QelSharedPtrRefCountGetUseCount(connector.ref) > 1; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ZoketConnectorDestruct(&connector);
    connector.ref = nullptr;
  }
  bool MembersLeave() {
    for (int i = 0; i < 500 && !Members().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Members().empty();
  }
  std::vector<std::string> Members(const char* roomId = "room-1") {
    return qel::test::ScriptedUserServicesConference()->Members(roomId);
  }
  ZoketConnector connector{};
};

TEST_F(ZoketConnectorTest, AGuestJoinsTheRoomAndWalksBackToReady) {
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(connectorTestEvents.WaitFor("success"));
  EXPECT_EQ(ZoketConnectorGetState(connector.object), ZOKET_CONNECTORSTATE_Connected);
  EXPECT_EQ(Members().size(), 1u);
  // Only a connector in Ready takes a Connect.
  EXPECT_FALSE(Connect("room-2"));

  ZoketConnectorDisconnect(connector.object);
  ASSERT_TRUE(connectorTestEvents.WaitFor("disconnected 0"));
  EXPECT_EQ(ZoketConnectorGetState(connector.object), ZOKET_CONNECTORSTATE_Ready);
  EXPECT_TRUE(Members().empty());
  EXPECT_EQ(connectorTestEvents.Take(), (std::vector<std::string>{"success", "disconnected 0"}));

  // Back in Ready it connects again.
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(connectorTestEvents.WaitFor("success"));
}

TEST_F(ZoketConnectorTest, ALogInFailureReportsItsReasonThenMiscError) {
  struct Row {
    QelInt outcome;
    std::string failure;
  };
  for (const Row& row : {Row{7, "failure 5"}, Row{1, "failure 0"}, Row{11, "failure 16"}}) {
    qel::test::ScriptedUserServicesOnCreate([&](qel::test::ScriptedUser* user) { user->SetLoginOutcome(row.outcome); });
    ASSERT_TRUE(Connect()) << row.outcome;
    ASSERT_TRUE(connectorTestEvents.WaitFor("disconnected 7")) << row.outcome;
    EXPECT_EQ(connectorTestEvents.Take(), (std::vector<std::string>{row.failure, "disconnected 7"})) << row.outcome;
    EXPECT_EQ(ZoketConnectorGetState(connector.object), ZOKET_CONNECTORSTATE_Ready);
  }
}

TEST_F(ZoketConnectorTest, ARefusedLogInCallsNothingAndLeavesNoReasonBehind) {
  qel::test::ScriptedUserServicesOnCreate([](qel::test::ScriptedUser* user) { user->SetLoginStart(3); });
  EXPECT_FALSE(Connect());
  EXPECT_EQ(ZoketConnectorGetState(connector.object), ZOKET_CONNECTORSTATE_Ready);
  // A disconnect in Ready is refused and keeps no reason either.
  ZoketConnectorDisconnect_(connector.object, ZOKET_CONNECTORDISCONNECTREASON_ConnectionLost);
  EXPECT_TRUE(connectorTestEvents.Take().empty());

  qel::test::ScriptedUserServicesOnCreate(nullptr);
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(connectorTestEvents.WaitFor("success"));
  ZoketConnectorDisconnect(connector.object);
  ASSERT_TRUE(connectorTestEvents.WaitFor("disconnected 0"));
  EXPECT_EQ(connectorTestEvents.Take(), (std::vector<std::string>{"success", "disconnected 0"}));
}

// The user's reports, raised by other threads under the user's locks, take
// the connector's lock: Connect makes the user and starts its log-in with
// that lock released. Another thread reads the connector while the
// technology is being made, and a disconnect asked for then is walked back
// once Connect knows the log-in started.
TEST_F(ZoketConnectorTest, TheLogInStartsUnlockedAndADisconnectMeanwhileIsWalkedBackAfter) {
  std::atomic<bool> read{false};
  bool readWhileMaking = false;
  std::thread reader;
  qel::test::ScriptedUserServicesOnCreate([&](qel::test::ScriptedUser*) {
    reader = std::thread([&] {
      EXPECT_EQ(ZoketConnectorGetState(connector.object), ZOKET_CONNECTORSTATE_EstablishingConnection);
      read = true;
    });
    for (int i = 0; i < 500 && !read; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    readWhileMaking = read;
    ZoketConnectorDisconnect(connector.object);
  });
  EXPECT_TRUE(Connect());
  ASSERT_TRUE(reader.joinable());
  reader.join();
  EXPECT_TRUE(readWhileMaking);
  ASSERT_TRUE(connectorTestEvents.WaitFor("disconnected 0"));
  EXPECT_EQ(connectorTestEvents.Take(), (std::vector<std::string>{"disconnected 0"}));
  EXPECT_EQ(ZoketConnectorGetState(connector.object), ZOKET_CONNECTORSTATE_Ready);
  EXPECT_TRUE(Members().empty());

  qel::test::ScriptedUserServicesOnCreate(nullptr);
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(connectorTestEvents.WaitFor("success"));
}

TEST_F(ZoketConnectorTest, AMissingCallbackOrABadTokenRefusesTheConnect) {
  EXPECT_FALSE(ZoketConnectorConnect(connector.object, "conference.example", "", "Ann", "room-1", ConnectorTestSuccess,
                                     nullptr, ConnectorTestDisconnected));
  EXPECT_FALSE(ZoketConnectorConnect(connector.object, "conference.example", "not a token", "Ann", "room-1",
                                     ConnectorTestSuccess, ConnectorTestFailure, ConnectorTestDisconnected));
  EXPECT_EQ(ZoketConnectorGetState(connector.object), ZOKET_CONNECTORSTATE_Ready);
  EXPECT_TRUE(connectorTestEvents.Take().empty());
}

TEST_F(ZoketConnectorTest, NoReportOfTheRoadActsOnceTheDisconnectBegan) {
  ConnectorTestOpenGate(false);
  QelProperties bag;
  ASSERT_NE(QelPropertiesConstruct(&bag, QelAllocatorGetDefault()), nullptr);
  ASSERT_TRUE(ZoketEndpointExecuteAsync(connector.object->endpoint.object, ConnectorTestGate, &bag));
  QelPropertiesDestruct(&bag);
  ASSERT_TRUE(Connect());
  // The room is entered; its media route waits behind the gate when the
  // page asks to disconnect.
  EXPECT_EQ(ZoketConnectorGetState(connector.object), ZOKET_CONNECTORSTATE_ConnectingToResource);
  ZoketConnectorDisconnect(connector.object);
  ConnectorTestOpenGate(true);
  ASSERT_TRUE(connectorTestEvents.WaitFor("disconnected 0"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(connectorTestEvents.Take(), std::vector<std::string>{"disconnected 0"});
  EXPECT_EQ(ZoketConnectorGetState(connector.object), ZOKET_CONNECTORSTATE_Ready);
  EXPECT_TRUE(Members().empty());
}

TEST_F(ZoketConnectorTest, ADestroyedConnectorEndsEverythingAndCallsNothing) {
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(connectorTestEvents.WaitFor("success"));
  LetGo();
  // The report that raised onSuccess may hold the connector a moment longer.
  EXPECT_TRUE(MembersLeave());
  EXPECT_EQ(connectorTestEvents.Take(), std::vector<std::string>{"success"});
}

TEST_F(ZoketConnectorTest, ALogOutThatNeverReportsIsEndedByTheTimer) {
  // The technology takes the log-out and never reports its end.
  qel::test::ScriptedUserServicesOnCreate([](qel::test::ScriptedUser* user) { user->SetLogoutStart(4); });
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(connectorTestEvents.WaitFor("success"));
  const auto start = std::chrono::steady_clock::now();
  ZoketConnectorDisconnect(connector.object);
  ASSERT_TRUE(connectorTestEvents.WaitFor("disconnected 0", std::chrono::seconds(20)));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(ZoketConnectorGetState(connector.object), ZOKET_CONNECTORSTATE_Ready);
  EXPECT_EQ(connectorTestEvents.Take(), (std::vector<std::string>{"success", "disconnected 0"}));
  RecordProperty("teardownMilliseconds",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
}

}  // namespace
