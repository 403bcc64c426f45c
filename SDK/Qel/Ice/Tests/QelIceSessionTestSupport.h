// An ICE multimedia session owned by a test, for tests that build streams
// through an owner of their own (RTP sessions, media connections).
#pragma once

#include "Ice/QelIceMultimediaSession.h"

namespace qel::test {

// One ICE multimedia session, released with the record.
class IceSession {
 public:
  IceSession(QelTimerManager* timers, QelAllocator* allocator) {
    built_ = QelIceMultimediaSessionConstruct(&session_, timers, allocator);
  }
  ~IceSession() {
    if (built_) QelIceMultimediaSessionRelease(&session_);
  }
  IceSession(const IceSession&) = delete;
  IceSession& operator=(const IceSession&) = delete;
  bool built() const { return built_; }
  const QelSharedPtr_QelIceMultimediaSession* get() const { return &session_; }

 private:
  QelSharedPtr_QelIceMultimediaSession session_{};
  bool built_ = false;
};

}  // namespace qel::test
