// The capturer manager over a platform the test plays: the capturer kind's
// events through refreshes, the start and stop orders of the platform part,
// and a capturer removed while a playback device is still registered as its
// echo reference, which is unregistered before the capturer goes.
#include "AudioDevice/QelAudioCapturerManager.h"
#include "AudioDevice/Tests/QelAudioManagerTestPlatform.h"
#include "AudioDevice/Tests/QelAudioNullDeviceTestSupport.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::fakeManagerPlatform;
using qel::test::FakeManagerPlatform;
using qel::test::fakeManagerPlatformOps;

const char* const kCapturerManagerIds[] = {"qel-mic-a", "qel-mic-b", "qel-mic-c"};

struct CapturerEventLog {
  std::vector<std::string> events;
};

void CapturerManagerEvent(QelAudioCapturerManager*, QelUint event, QelAudioCapturer* device, void* data) {
  static const char* const names[] = {"added ", "removed ", "default "};
  std::string id = device != nullptr ? QelStringCStr(QelAudioCapturerGetId(device)) : "-";
  if (id.rfind("qel-mic-", 0) == 0) id = id.substr(8);
  static_cast<CapturerEventLog*>(data)->events.push_back(names[event] + id);
}

std::vector<std::string> CapturerManagerIds(std::initializer_list<const char*> letters) {
  std::vector<std::string> ids;
  for (const char* letter : letters) ids.push_back(std::string("qel-mic-") + letter);
  return ids;
}

class AudioCapturerManager : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* id : kCapturerManagerIds) {
      QelAudioNullDeviceConfig config = qel::test::NullDeviceTestConfig(id, nullptr);
      ASSERT_TRUE(QelAudioNullDeviceRegister(&config));
    }
    ASSERT_TRUE(QelAudioCapturerManagerInitialize());
    fakeManagerPlatform = FakeManagerPlatform{};
    QelAudioCapturerManagerSetPlatform_(&fakeManagerPlatformOps);
  }
  void TearDown() override {
    QelAudioCapturerManagerSetPlatform_(nullptr);
    QelAudioCapturerManagerUninitialize();
    for (const char* id : kCapturerManagerIds) QelAudioNullDeviceUnregister(id);
  }
};

TEST_F(AudioCapturerManager, MicrophonesComeAndGoWithTheirDefault) {
  fakeManagerPlatform.ids = CapturerManagerIds({"a", "b", "c"});
  fakeManagerPlatform.defaultId = "qel-mic-b";
  CapturerEventLog log;
  QelAudioCapturerManager manager;
  QelAudioCapturerManagerConstruct(&manager);
  ASSERT_TRUE(QelAudioCapturerManagerStart(&manager, CapturerManagerEvent, &log));
  EXPECT_EQ((std::vector<std::string>{"added a", "added b", "added c", "default b"}), log.events);
  const struct {
    const char* name;
    std::vector<std::string> ids;
    const char* defaultId;
    std::vector<std::string> events;
  } steps[] = {
      {"default unplugged while still named", CapturerManagerIds({"a", "c"}), "qel-mic-b", {"default a", "removed b"}},
      {"default moved first", CapturerManagerIds({"a"}), "qel-mic-a", {"removed c"}},
      {"a microphone returns as the default", CapturerManagerIds({"a", "b"}), "qel-mic-b", {"added b", "default b"}},
  };
  for (const auto& step : steps) {
    log.events.clear();
    fakeManagerPlatform.ids = step.ids;
    fakeManagerPlatform.defaultId = step.defaultId;
    ASSERT_TRUE(QelAudioCapturerManagerUpdate());
    EXPECT_EQ(step.events, log.events) << step.name;
  }
  log.events.clear();
  QelAudioCapturerManagerStop(&manager);
  EXPECT_EQ((std::vector<std::string>{"removed b", "removed a"}), log.events);
  EXPECT_EQ((std::vector<std::string>{"attach", "start detector", "stop detector", "detach"}),
            fakeManagerPlatform.calls);
  QelAudioCapturerManagerDestruct(&manager);
}

TEST_F(AudioCapturerManager, RemovedCapturerLetsGoOfItsEchoReference) {
  qel::test::CountingAllocator allocator;
  QelAudioDeviceInfo info = qel::test::DeviceTestInfo("qel-mic-c", allocator);
  QelAudioPlaybackDevice speaker;
  ASSERT_NE(nullptr, QelAudioPlaybackDeviceConstruct(&speaker, &info, allocator));
  QelAudioDeviceInfoDestruct(&info);
  fakeManagerPlatform.ids = CapturerManagerIds({"a", "b"});
  fakeManagerPlatform.defaultId = "qel-mic-a";
  QelAudioCapturerManager manager;
  QelAudioCapturerManagerConstruct(&manager);
  ASSERT_TRUE(QelAudioCapturerManagerStart(&manager, nullptr, nullptr));
  QelAudioCapturer* microphone = QelAudioCapturerManagerGetDevice(&manager, 1);
  ASSERT_NE(nullptr, microphone);
  ASSERT_TRUE(QelAudioCapturerRegisterPlaybackDevice(microphone, &speaker));
  EXPECT_EQ(1, speaker.frameCallbacks.end - speaker.frameCallbacks.begin);
  fakeManagerPlatform.ids = CapturerManagerIds({"a"});
  ASSERT_TRUE(QelAudioCapturerManagerUpdate());
  EXPECT_EQ(0, speaker.frameCallbacks.end - speaker.frameCallbacks.begin);
  EXPECT_EQ(1u, QelAudioCapturerManagerGetNumberOfDevices(&manager));
  QelAudioCapturerManagerStop(&manager);
  QelAudioCapturerManagerDestruct(&manager);
  QelAudioPlaybackDeviceDestruct(&speaker);
  allocator.ExpectNoLeaks();
}

}  // namespace
