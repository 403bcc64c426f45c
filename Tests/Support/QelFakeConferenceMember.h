// A conference-control member for the room memberships' tests: it notes
// every operation it is asked for and keeps the listener from start to stop,
// for the test to raise its slots as the conference would.
#pragma once

#include "Os/QelRefCount.h"
#include "Xmpp/QelXmppRoomMembership.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qel::test {

class FakeConferenceMember {
 public:
  // One reference for the creator; the member frees itself with the last.
  static FakeConferenceMember* Create();
  QelXmppConferenceMember* Interface() { return &front_.member; }
  // "start", "leave", "stop", "setName:NAME", "setValue:V", "setMediaState",
  // "show", "setMaxAudioSources:N", "setMode:M", "setFlag:F", "setSourceLists".
  std::vector<std::string> Calls() const;
  bool Has(const std::string& call) const;
  // Raises a listener slot (nothing once stopped or before start).
  void Raise(const std::function<void(QelXmppConferenceMemberListener*)>& raise);

 private:
  FakeConferenceMember();
  struct Slots;
  struct Front {
    QelXmppConferenceMember member;
    FakeConferenceMember* owner;
  };
  void Note(const std::string& call);

  struct Counted {
    QelRefCount count;  // first: the destroy function recovers the owner
    FakeConferenceMember* owner;
  };
  Front front_;
  Counted count_;
  mutable std::mutex lock_;
  std::vector<std::string> calls_;
  QelXmppConferenceMemberListener* listener_ = nullptr;
};

}  // namespace qel::test
