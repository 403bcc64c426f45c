// A conference-control session for the client conference's tests: it
// records every operation, keeps the listener the conference joins with so
// a test raises the conference's events through it, and answers as told.
#pragma once

#include "Client/Conference/QelConferenceControlSession.h"

#include <mutex>
#include <string>
#include <vector>

namespace qel::test {

class ScriptedConferenceControl {
 public:
  ScriptedConferenceControl();
  // The session must have been closed and released by then.
  ~ScriptedConferenceControl();
  ScriptedConferenceControl(const ScriptedConferenceControl&) = delete;
  ScriptedConferenceControl& operator=(const ScriptedConferenceControl&) = delete;

  // The session with a new reference for the taker.
  QelConferenceControlSession* Take();
  // The listener of the last join; null before and after close.
  QelConferenceSessionListener* Listener() const;
  // What join and leave answer (true unless set).
  void SetAnswers(bool join, bool leave);
  // Every operation, as "name argument...", in order.
  std::vector<std::string> Calls() const;
  // References held by others than this double.
  int Holders() const;

 private:
  struct Front {
    QelConferenceControlSession session;
    ScriptedConferenceControl* owner;
  };
  friend struct ScriptedConferenceControlSlots;
  void Record(const std::string& call);

  QelRefCount* count_;
  Front front_;
  mutable std::mutex lock_;
  QelConferenceSessionListener* listener_ = nullptr;
  std::vector<std::string> calls_;
  bool join_ = true;
  bool leave_ = true;
};

}  // namespace qel::test
