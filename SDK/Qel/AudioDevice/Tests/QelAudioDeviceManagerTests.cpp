// The shared device manager: the lists with null devices and "[Unknown]"
// for missing texts, records, and the detector turning every kind of
// endpoint notification into one refresh of each attached manager.
#include "AudioDevice/QelAudioCommonCoreAudio.h"
#include "AudioDevice/Tests/QelAudioNullDeviceTestSupport.h"
#include "Support/QelFakeEndpointNotifications.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::FakeEndpointNotifications;

std::vector<std::string> DeviceManagerIds(const QelVector_QelAudioDeviceInfo& list) {
  std::vector<std::string> ids;
  for (const QelAudioDeviceInfo* it = list.begin; it != list.end; ++it) ids.push_back(QelStringCStr(&it->id));
  return ids;
}

TEST(AudioDeviceInfo, CopiesAllFourFieldsAndUnknownTexts) {
  CountingAllocator allocator;
  QelVector_QelAudioDeviceInfo list;
  QelVector_QelAudioDeviceInfoConstructDefault(&list, allocator);
  ASSERT_TRUE(CreateCoreAudioDevice_(nullptr, "hw:9", nullptr, nullptr, &list));
  ASSERT_EQ(1, list.end - list.begin);
  QelAudioDeviceInfo copy;
  ASSERT_NE(nullptr, QelAudioDeviceInfoConstructCopy(&copy, list.begin));
  QelVector_QelAudioDeviceInfoDestruct(&list);
  EXPECT_STREQ("[Unknown]", QelStringCStr(&copy.name));
  EXPECT_STREQ("[Unknown]", QelStringCStr(&copy.description));
  EXPECT_STREQ("hw:9", QelStringCStr(&copy.id));
  EXPECT_EQ(0, copy.kind);
  QelAudioDeviceInfoDestruct(&copy);
}

TEST(AudioDeviceManagerLists, NullDevicesAreListedBothWaysAndFoundById) {
  CountingAllocator allocator;
  QelAudioNullDeviceConfig config = qel::test::NullDeviceTestConfig("qel-test-listed", nullptr);
  ASSERT_TRUE(QelAudioNullDeviceRegister(&config));
  for (QelBool render : {false, true}) {
    QelVector_QelAudioDeviceInfo list;
    QelVector_QelAudioDeviceInfoConstructDefault(&list, allocator);
    ASSERT_TRUE(QelAudioDeviceManagerCoreAudioGetDevices(nullptr, &list, render));
    const std::vector<std::string> ids = DeviceManagerIds(list);
    EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), "qel-test-listed"));
    QelVector_QelAudioDeviceInfoDestruct(&list);
  }
  QelString id;
  QelStringConstructCStr(&id, "qel-test-listed", allocator);
  QelAudioDeviceInfo found;
  ASSERT_NE(nullptr, QelAudioDeviceManagerCoreAudioGetDeviceFromId(&id, true, allocator, &found));
  EXPECT_STREQ("Null audio device", QelStringCStr(&found.description));
  QelAudioDeviceInfoDestruct(&found);
  QelAudioNullDeviceUnregister("qel-test-listed");
  EXPECT_EQ(nullptr, QelAudioDeviceManagerCoreAudioGetDeviceFromId(&id, true, allocator, &found));
  QelStringAssignCStr(&id, "");
  EXPECT_TRUE(QelAudioDeviceManagerCoreAudioGetDefaultDeviceId(nullptr, true, &id));
  EXPECT_STREQ("default", QelStringCStr(&id));
  QelStringDestruct(&id);
}

// The udev source starts a watcher thread and its stop ends it at once,
// though no sound device event ever comes here.
TEST(AudioEndpointNotificationUdev, StopEndsTheWatcherWithoutAnEvent) {
  CountingAllocator allocator;
  std::atomic<int> calls{0};
  CMMNotificationClient* client =
      CMMNotificationClientCreate([](void* context) { ++*static_cast<std::atomic<int>*>(context); }, &calls, allocator);
  ASSERT_NE(nullptr, client);
  const QelAudioEndpointNotificationSource* udev = QelAudioEndpointNotificationSourceGetUdev();
  const bool started = udev->start(udev->context, client);
  if (started) udev->stop(udev->context);
  udev->stop(udev->context);  // a second stop does nothing
  EXPECT_EQ(0u, CMMNotificationClientRelease(client));
  if (!started) GTEST_SKIP() << "no udev monitor here";
  EXPECT_EQ(0, calls.load());
}

class AudioDeviceManagerDetector : public ::testing::Test {
 protected:
  void SetUp() override {
    QelAudioCommonCoreAudioInitialize();
    QelAudioDeviceManagerCoreAudioSetNotificationSource(source_.get());
    manager_ = QelAudioDeviceManagerCoreAudioConstruct_();
    ASSERT_NE(nullptr, manager_);
    manager_->playbackManager = {&playbackRefreshes_, Refresh};
    manager_->capturerManager = {&capturerRefreshes_, Refresh};
  }
  void TearDown() override {
    QelAudioDeviceManagerCoreAudioDestruct_();
    QelAudioDeviceManagerCoreAudioSetNotificationSource(nullptr);
    QelAudioCommonCoreAudioUninitialize();
  }
  static QelBool Refresh(void* counter) {
    ++*static_cast<std::atomic<int>*>(counter);
    return true;
  }
  bool WaitForRefreshes(int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (capturerRefreshes_.load() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  FakeEndpointNotifications source_;
  QelAudioDeviceManagerCoreAudio* manager_ = nullptr;
  std::atomic<int> playbackRefreshes_{0};
  std::atomic<int> capturerRefreshes_{0};
};

TEST_F(AudioDeviceManagerDetector, EachNotificationRefreshesBothManagers) {
  ASSERT_TRUE(QelAudioDeviceManagerCoreAudioStartDeviceDetector_(manager_));
  ASSERT_TRUE(QelAudioDeviceManagerCoreAudioStartDeviceDetector_(manager_));  // already started
  EXPECT_EQ(1, source_.starts());
  int expected = 0;
  for (FakeEndpointNotifications::Event event :
       {FakeEndpointNotifications::kAdded, FakeEndpointNotifications::kRemoved,
        FakeEndpointNotifications::kStateChanged, FakeEndpointNotifications::kDefaultChanged}) {
    ASSERT_TRUE(source_.Raise(event));
    ASSERT_TRUE(WaitForRefreshes(++expected)) << event;
    EXPECT_EQ(expected, playbackRefreshes_.load());
  }
  ASSERT_TRUE(source_.Raise(FakeEndpointNotifications::kPropertyChanged));
  QelAudioDeviceManagerCoreAudioStopDeviceDetector_(manager_);
  EXPECT_EQ(expected, capturerRefreshes_.load());
  EXPECT_FALSE(source_.started());
}

TEST_F(AudioDeviceManagerDetector, StartThenStopEndsTheThreadAndStartsAgain) {
  ASSERT_TRUE(QelAudioDeviceManagerCoreAudioStartDeviceDetector_(manager_));
  QelAudioDeviceManagerCoreAudioStopDeviceDetector_(manager_);
  EXPECT_FALSE(source_.Raise(FakeEndpointNotifications::kAdded));
  ASSERT_TRUE(QelAudioDeviceManagerCoreAudioStartDeviceDetector_(manager_));
  ASSERT_TRUE(source_.Raise(FakeEndpointNotifications::kAdded));
  ASSERT_TRUE(WaitForRefreshes(1));
  manager_->capturerManager = {nullptr, nullptr};  // a detached side is skipped
  ASSERT_TRUE(source_.Raise(FakeEndpointNotifications::kRemoved));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (playbackRefreshes_.load() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(2, playbackRefreshes_.load());
  EXPECT_EQ(1, capturerRefreshes_.load());
}

}  // namespace
