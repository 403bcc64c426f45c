// The platform part of both audio managers as a test plays it: the listed
// ids, the default id, failures to inject, and a log of the calls that start
// and stop the platform part.
#pragma once

#include "AudioDevice/QelAudioDeviceManagerCoreAudio.h"
#include "AudioDevice/QelAudioManagerCore.h"

#include <string>
#include <vector>

namespace qel::test {

// The platform as the test sets it: the listed ids, the default id, and a
// log of the calls that start and stop the platform part.
struct FakeManagerPlatform {
  std::vector<std::string> ids;
  std::string defaultId;
  bool attachFails = false;
  bool detectorFails = false;
  bool listFails = false;
  std::vector<std::string> calls;
};

inline FakeManagerPlatform fakeManagerPlatform;

inline const QelAudioManagerPlatform fakeManagerPlatformOps = {
    [](QelAudioManagerInternal*) -> QelBool {
      fakeManagerPlatform.calls.push_back("attach");
      return !fakeManagerPlatform.attachFails;
    },
    [](QelAudioManagerInternal*) { fakeManagerPlatform.calls.push_back("detach"); },
    [](QelAudioManagerInternal*, QelVector_QelAudioDeviceInfo* list) -> QelBool {
      if (fakeManagerPlatform.listFails) return false;
      for (const std::string& id : fakeManagerPlatform.ids) {
        CreateCoreAudioDevice_(nullptr, id.c_str(), ("name " + id).c_str(), nullptr, list);
      }
      return true;
    },
    [](QelAudioManagerInternal*) -> QelBool { return true; },
    [](QelAudioManagerInternal* record) -> void* {
      QelString id;
      QelStringConstructCStr(&id, fakeManagerPlatform.defaultId.c_str(), record->allocator);
      void* device = QelAudioManagerInternalFindDevice(record, &id);
      QelStringDestruct(&id);
      return device;
    },
    [](QelAudioManagerInternal*) {},
    [](QelAudioManagerInternal*) -> QelBool {
      fakeManagerPlatform.calls.push_back("start detector");
      return !fakeManagerPlatform.detectorFails;
    },
    [](QelAudioManagerInternal*) -> QelBool {
      fakeManagerPlatform.calls.push_back("stop detector");
      return true;
    },
};

}  // namespace qel::test
