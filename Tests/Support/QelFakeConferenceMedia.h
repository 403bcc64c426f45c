// A stand-in for the media session behind a room's or call's conference
// objects: it keeps every registered remote source the way the session
// keeps its receivers, refuses the source types a test names (no media
// connection for them), and gives every registration back when the source
// is unregistered or the fake goes.
#pragma once

#include "Client/Conference/QelConferenceMedia.h"
#include "Client/Model/QelSourceDescription.h"

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qel::test {

class FakeConferenceMedia {
 public:
  FakeConferenceMedia();
  ~FakeConferenceMedia();
  FakeConferenceMedia(const FakeConferenceMedia&) = delete;
  FakeConferenceMedia& operator=(const FakeConferenceMedia&) = delete;

  QelConferenceMedia* Media() { return &front_.media; }

  void RefuseType(QelSourceType type);

  // Ids of the sources registered now, in registration order.
  std::vector<std::string> Registered() const;
  // Every registration and unregistration so far, as "+id" and "-id".
  std::vector<std::string> History() const;

 private:
  struct Front {
    QelConferenceMedia media;
    FakeConferenceMedia* owner;
  };
  struct Entry {
    std::string id;
    QelRemoteSource* registration;
  };
  friend struct FakeConferenceMediaSlots;

  Front front_;
  mutable std::mutex lock_;
  std::set<QelSourceType> refused_;
  std::vector<Entry> registered_;
  std::vector<std::string> history_;
};

}  // namespace qel::test
