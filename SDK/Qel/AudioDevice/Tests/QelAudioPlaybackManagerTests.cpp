// The playback manager over a platform the test plays: refreshes with
// devices added, removed and the default moved, as a table of steps with the
// events every listener must see; the start and stop orders of the platform
// part; replay to late listeners; stops reported last device first; and a
// failing platform leaving nothing attached.
#include "AudioDevice/QelAudioPlaybackManager.h"
#include "AudioDevice/Tests/QelAudioManagerTestPlatform.h"
#include "AudioDevice/Tests/QelAudioNullDeviceTestSupport.h"
#include "Support/QelFakeEndpointNotifications.h"
#include "Support/QelPeerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

using qel::test::fakeManagerPlatform;
using qel::test::FakeManagerPlatform;
using qel::test::fakeManagerPlatformOps;

const char* const kManagerIds[] = {"qel-mgr-a", "qel-mgr-b", "qel-mgr-c", "qel-mgr-d"};

// Events as "added a", "removed b", "default c" ("default -" for none).
struct EventLog {
  std::vector<std::string> events;
};

void RecordEvent(QelAudioPlaybackManager*, QelUint event, QelAudioPlaybackDevice* device, void* data) {
  static const char* const names[] = {"added ", "removed ", "default "};
  std::string id = device != nullptr ? QelStringCStr(QelAudioPlaybackDeviceGetId(device)) : "-";
  if (id.rfind("qel-mgr-", 0) == 0) id = id.substr(8);
  static_cast<EventLog*>(data)->events.push_back(names[event] + id);
}

class AudioPlaybackManager : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* id : kManagerIds) {
      QelAudioNullDeviceConfig config = qel::test::NullDeviceTestConfig(id, nullptr);
      ASSERT_TRUE(QelAudioNullDeviceRegister(&config));
    }
    ASSERT_TRUE(QelAudioPlaybackManagerInitialize());
    fakeManagerPlatform = FakeManagerPlatform{};
    QelAudioPlaybackManagerSetPlatform_(&fakeManagerPlatformOps);
  }
  void TearDown() override {
    QelAudioPlaybackManagerSetPlatform_(nullptr);
    QelAudioPlaybackManagerUninitialize();
    for (const char* id : kManagerIds) QelAudioNullDeviceUnregister(id);
  }
  static std::vector<std::string> Ids(std::initializer_list<const char*> letters) {
    std::vector<std::string> ids;
    for (const char* letter : letters) ids.push_back(std::string("qel-mgr-") + letter);
    return ids;
  }
};

struct RefreshStep {
  const char* name;
  std::vector<std::string> ids;
  const char* defaultId;
  std::vector<std::string> events;
};

TEST_F(AudioPlaybackManager, RefreshesReportAdditionsDefaultsAndRemovalsInOrder) {
  fakeManagerPlatform.ids = Ids({"a", "b", "c"});
  fakeManagerPlatform.defaultId = "qel-mgr-b";
  EventLog log;
  QelAudioPlaybackManager manager;
  QelAudioPlaybackManagerConstruct(&manager);
  ASSERT_TRUE(QelAudioPlaybackManagerStart(&manager, RecordEvent, &log));
  EXPECT_EQ((std::vector<std::string>{"added a", "added b", "added c", "default b"}), log.events);

  const RefreshStep steps[] = {
      {"nothing changed", Ids({"a", "b", "c"}), "qel-mgr-b", {}},
      {"headset plugged in as the default", Ids({"a", "b", "c", "d"}), "qel-mgr-d", {"added d", "default d"}},
      {"default moved away before its removal", Ids({"a", "b", "c"}), "qel-mgr-a", {"default a", "removed d"}},
      {"default unplugged while still named", Ids({"b", "c"}), "qel-mgr-a", {"default b", "removed a"}},
      {"platform names no listed default", Ids({"b", "c"}), "qel-mgr-x", {}},
      {"both removed, the default first", Ids({}), "", {"default c", "removed b", "default -", "removed c"}},
      {"devices return, default set anew", Ids({"c", "a"}), "qel-mgr-c", {"added c", "added a", "default c"}},
  };
  for (const RefreshStep& step : steps) {
    log.events.clear();
    fakeManagerPlatform.ids = step.ids;
    fakeManagerPlatform.defaultId = step.defaultId;
    ASSERT_TRUE(QelAudioPlaybackManagerUpdate());
    EXPECT_EQ(step.events, log.events) << step.name;
    EXPECT_EQ(step.ids.size(), QelAudioPlaybackManagerGetNumberOfDevices(&manager)) << step.name;
  }
  // A list that cannot be read changes nothing.
  log.events.clear();
  fakeManagerPlatform.listFails = true;
  ASSERT_TRUE(QelAudioPlaybackManagerUpdate());
  EXPECT_TRUE(log.events.empty());
  EXPECT_EQ(2u, QelAudioPlaybackManagerGetNumberOfDevices(&manager));
  QelAudioPlaybackManagerStop(&manager);
}

TEST_F(AudioPlaybackManager, StartAndStopOrdersAcrossTwoListeners) {
  fakeManagerPlatform.ids = Ids({"a", "b"});
  fakeManagerPlatform.defaultId = "qel-mgr-a";
  EventLog first;
  EventLog second;
  QelAudioPlaybackManager one;
  QelAudioPlaybackManager two;
  QelAudioPlaybackManagerConstruct(&one);
  QelAudioPlaybackManagerConstruct(&two);
  EXPECT_EQ(0u, QelAudioPlaybackManagerGetNumberOfDevices(&one));
  EXPECT_EQ(nullptr, QelAudioPlaybackManagerGetDevice(&one, 0));
  ASSERT_TRUE(QelAudioPlaybackManagerStart(&one, RecordEvent, &first));
  ASSERT_TRUE(QelAudioPlaybackManagerStart(&two, RecordEvent, &second));
  EXPECT_EQ((std::vector<std::string>{"attach", "start detector"}), fakeManagerPlatform.calls);
  EXPECT_EQ((std::vector<std::string>{"added a", "added b", "default a"}), second.events);
  EXPECT_EQ(QelAudioPlaybackManagerGetDevice(&one, 1), QelAudioPlaybackManagerGetDevice(&two, 1));
  EXPECT_EQ(nullptr, QelAudioPlaybackManagerGetDevice(&one, 2));

  // The system's default now, even before a refresh took it.
  fakeManagerPlatform.defaultId = "qel-mgr-b";
  EXPECT_EQ(QelAudioPlaybackManagerGetDevice(&one, 1), QelAudioPlaybackManagerGetDefaultDevice(&one));

  first.events.clear();
  second.events.clear();
  QelAudioPlaybackManagerStop(&one);
  EXPECT_EQ((std::vector<std::string>{"removed b", "removed a"}), first.events);
  EXPECT_TRUE(second.events.empty());
  EXPECT_EQ(nullptr, one.internal);
  EXPECT_EQ(2u, QelAudioPlaybackManagerGetNumberOfDevices(&two));
  EXPECT_EQ((std::vector<std::string>{"attach", "start detector"}), fakeManagerPlatform.calls);
  QelAudioPlaybackManagerStop(&two);
  EXPECT_EQ((std::vector<std::string>{"attach", "start detector", "stop detector", "detach"}),
            fakeManagerPlatform.calls);
  EXPECT_EQ(0u, QelAudioPlaybackManagerGetNumberOfDevices(&two));
  QelAudioPlaybackManagerStop(&two);  // stopped already: nothing more
  EXPECT_EQ(4u, fakeManagerPlatform.calls.size());
  QelAudioPlaybackManagerDestruct(&one);
  QelAudioPlaybackManagerDestruct(&two);
}

TEST_F(AudioPlaybackManager, NoDevicesReportOnlyANullDefault) {
  EventLog log;
  QelAudioPlaybackManager manager;
  QelAudioPlaybackManagerConstruct(&manager);
  ASSERT_TRUE(QelAudioPlaybackManagerStart(&manager, RecordEvent, &log));
  EXPECT_EQ((std::vector<std::string>{"default -"}), log.events);
  QelAudioPlaybackManagerStop(&manager);
}

TEST_F(AudioPlaybackManager, FailingPlatformLeavesNothingAttached) {
  const struct {
    const char* name;
    bool attachFails, detectorFails;
    std::vector<std::string> calls;
  } cases[] = {
      {"attach fails", true, false, {"attach"}},
      {"detector fails", false, true, {"attach", "start detector", "detach"}},
  };
  for (const auto& c : cases) {
    fakeManagerPlatform.calls.clear();
    fakeManagerPlatform.attachFails = c.attachFails;
    fakeManagerPlatform.detectorFails = c.detectorFails;
    QelAudioPlaybackManager manager;
    QelAudioPlaybackManagerConstruct(&manager);
    EXPECT_FALSE(QelAudioPlaybackManagerStart(&manager, nullptr, nullptr)) << c.name;
    EXPECT_EQ(nullptr, manager.internal) << c.name;
    EXPECT_EQ(c.calls, fakeManagerPlatform.calls) << c.name;
  }
}

// Through the system's platform part: the null devices are listed, and an
// endpoint notification refreshes the list on the detector thread.
struct LockedEventLog {
  std::mutex lock;
  std::vector<std::string> events;
};

void RecordEventLocked(QelAudioPlaybackManager*, QelUint event, QelAudioPlaybackDevice* device, void* data) {
  auto* log = static_cast<LockedEventLog*>(data);
  std::lock_guard guard(log->lock);
  log->events.push_back(std::to_string(event) + " " +
                        (device != nullptr ? QelStringCStr(QelAudioPlaybackDeviceGetId(device)) : "-"));
}

TEST_F(AudioPlaybackManager, SystemPlatformRefreshesOnEndpointNotifications) {
  QelAudioPlaybackManagerSetPlatform_(nullptr);
  qel::test::FakeEndpointNotifications source;
  QelAudioDeviceManagerCoreAudioSetNotificationSource(source.get());
  QelAudioNullDeviceUnregister("qel-mgr-d");
  LockedEventLog log;
  QelAudioPlaybackManager manager;
  QelAudioPlaybackManagerConstruct(&manager);
  ASSERT_TRUE(QelAudioPlaybackManagerStart(&manager, RecordEventLocked, &log));
  EXPECT_TRUE(source.started());
  auto seen = [&log](const std::string& event) {
    std::lock_guard guard(log.lock);
    return std::find(log.events.begin(), log.events.end(), event) != log.events.end();
  };
  EXPECT_TRUE(seen("0 qel-mgr-a"));
  EXPECT_FALSE(seen("0 qel-mgr-d"));

  QelAudioNullDeviceConfig config = qel::test::NullDeviceTestConfig("qel-mgr-d", nullptr);
  ASSERT_TRUE(QelAudioNullDeviceRegister(&config));
  ASSERT_TRUE(source.Raise(qel::test::FakeEndpointNotifications::kAdded));
  EXPECT_TRUE(qel::test::WaitUntil([&] { return seen("0 qel-mgr-d"); }, std::chrono::seconds(5)));
  QelAudioNullDeviceUnregister("qel-mgr-a");
  ASSERT_TRUE(source.Raise(qel::test::FakeEndpointNotifications::kRemoved));
  EXPECT_TRUE(qel::test::WaitUntil([&] { return seen("1 qel-mgr-a"); }, std::chrono::seconds(5)));
  QelAudioPlaybackManagerStop(&manager);
  EXPECT_FALSE(source.started());
  QelAudioDeviceManagerCoreAudioSetNotificationSource(nullptr);
}

}  // namespace
