// An endpoint notification source for tests: it reports what the test raises.
#pragma once

#include "AudioDevice/QelAudioEndpointNotifications.h"

#include <atomic>

namespace qel::test {

class FakeEndpointNotifications {
 public:
  enum Event { kAdded, kRemoved, kStateChanged, kDefaultChanged, kPropertyChanged };

  FakeEndpointNotifications() { source_ = {Start, Stop, this}; }
  const QelAudioEndpointNotificationSource* get() const { return &source_; }
  bool started() const { return client_.load() != nullptr; }
  int starts() const { return starts_.load(); }

  // Reports one event to the registered client; false when none is registered.
  bool Raise(Event event) {
    CMMNotificationClient* client = client_.load();
    if (client == nullptr) return false;
    switch (event) {
      case kAdded: CMMNotificationClientOnDeviceAdded(client, "card9"); break;
      case kRemoved: CMMNotificationClientOnDeviceRemoved(client, "card9"); break;
      case kStateChanged: CMMNotificationClientOnDeviceStateChanged(client, "card9", 1); break;
      case kDefaultChanged: CMMNotificationClientOnDefaultDeviceChanged(client, true, 2, "card9"); break;
      case kPropertyChanged: CMMNotificationClientOnPropertyValueChanged(client, "card9"); break;
    }
    return true;
  }

 private:
  static QelBool Start(void* context, CMMNotificationClient* client) {
    auto* self = static_cast<FakeEndpointNotifications*>(context);
    self->client_.store(client);
    ++self->starts_;
    return true;
  }
  static void Stop(void* context) { static_cast<FakeEndpointNotifications*>(context)->client_.store(nullptr); }

  QelAudioEndpointNotificationSource source_;
  std::atomic<CMMNotificationClient*> client_{nullptr};
  std::atomic<int> starts_{0};
};

}  // namespace qel::test
