// The null devices of the device layer's tests: registration with a virtual
// clock and a WAV sink, and reading the sink back.
#pragma once

#include "AudioDevice/QelAudioNullDevice.h"
#include "AudioDevice/QelAudioPlaybackDevice.h"
#include "AudioDevice/QelAudioPlaybackDeviceCoreAudio.h"
#include "Support/QelAudioVirtualClock.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qel::test {

// A file of this process's own, so that programs running at once never share one.
inline std::string NullDeviceTestPath(const char* name) {
  return (std::filesystem::path(::testing::TempDir()) / (std::to_string(getpid()) + "_" + name)).string();
}

inline QelAudioNullDeviceConfig NullDeviceTestConfig(const char* id, const QelAudioClock* clock) {
  QelAudioNullDeviceConfig config;
  QelAudioNullDeviceConfigSetDefaults(&config, id);
  config.clock = clock;
  return config;
}

// The float samples of a WAV sink (after its 44-byte header).
inline std::vector<QelFloat32> ReadWavSink(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<QelFloat32> samples;
  if (bytes.size() < 44) return samples;
  samples.resize((bytes.size() - 44) / 4);
  std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 4);
  return samples;
}

inline QelAudioDeviceInfo DeviceTestInfo(const char* id, QelAllocator* allocator) {
  QelString name, description, text;
  QelStringConstructCStr(&name, id, allocator);
  QelStringConstructCStr(&description, "test", allocator);
  QelStringConstructCStr(&text, id, allocator);
  QelAudioDeviceInfo info;
  QelAudioDeviceInfoConstruct(&info, &name, &description, &text, 0, allocator);
  QelStringDestruct(&name);
  QelStringDestruct(&description);
  QelStringDestruct(&text);
  return info;
}

// Builds a device on endpoint `id` paced by `clock`, starts it (its first
// period, silence, is served) and adds a stream "remote" without de-jitter,
// which it returns; null after a failure.
inline QelAudioPlaybackStream* StartPacedPlayback(QelAudioPlaybackDevice* device, const char* id,
                                                  AudioVirtualClock* clock, QelAllocator* allocator) {
  QelAudioDeviceInfo info = DeviceTestInfo(id, allocator);
  const bool built = QelAudioPlaybackDeviceConstruct(device, &info, allocator) != nullptr;
  QelAudioDeviceInfoDestruct(&info);
  if (!built) {
    ADD_FAILURE() << "no device on " << id;
    return nullptr;
  }
  QelAudioPlaybackDeviceCoreAudioSetClock(device, clock->get());
  if (!QelAudioPlaybackDeviceStart(device) || !clock->WaitForSleeps(1)) {
    ADD_FAILURE() << "device on " << id << " did not start";
    return nullptr;
  }
  QelAudioPlaybackStream* stream = QelAudioPlaybackDeviceAddStream(device, "remote", 0);
  if (stream != nullptr) QelAudioPlaybackStreamSetDejitter(stream, false);
  return stream;
}

}  // namespace qel::test
