// A scripted call signalling technology: two ends of one call session,
// paired in this process, each behind the 22-slot call signalling
// interface, with the session states 0 idle, 1 initiating, 2 incoming,
// 3 active, 4 terminating or ended, 5 stopped. What one end's call does
// reaches the other end's listener the way a technology reports it: the
// initiate makes the callee incoming (and runs the incoming handler), the
// accept raises Accepted at the caller, a terminate raises Terminated at an
// end that was not active (7 after a cancel, 6 after a rejection) and Ended
// at an active one and at the end that sent it, a local description while
// active is an update (RemoteUpdated with an offer, then UpdateAnswered
// when the peer answers; a description set while our own update awaits its
// answer is sent after it), show and hide reach the peer as ShowReceived and
// HideReceived.
//
// Listener slots are raised on the calling thread with no lock of the
// double held. Stop forgets the end's listener and waits until no other
// thread is still raising it, so a call may free itself right after.
#pragma once

#include "Client/Conference/QelCallSignalingInterface.h"
#include "Session/QelSessionDescription.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qel::test {

struct ScriptedCallLine;

class ScriptedCallPair {
 public:
  enum Side : int { kCaller = 0, kCallee = 1 };

  // The address of each end is the remote id the other end reads; its name
  // the remote name.
  ScriptedCallPair(const std::string& callerAddress, const std::string& calleeAddress);
  // Gives back the pair's own references; ends still held live on.
  ~ScriptedCallPair();
  ScriptedCallPair(const ScriptedCallPair&) = delete;
  ScriptedCallPair& operator=(const ScriptedCallPair&) = delete;

  // The end's interface; the pair keeps a reference on each end.
  QelCallSignalingInterface* End(Side side);
  // Runs on the initiating thread once the callee is incoming (state 2),
  // with the callee's interface; an answer other than 0 rejects the call
  // the way a technology does.
  void SetIncomingHandler(std::function<QelInt(QelCallSignalingInterface*)> handler);
  // The initiate is refused as if sending it failed: the caller stops
  // (state 5) without raising its listener.
  void SetInitiateFails(bool fails);

  // The message slot (19) of both ends answers false; it records "message"
  // either way and carries nothing to the peer.
  void SetMessageRefused(bool refused);

  // Edits every description the end reads as its peer's (a test puts a
  // relay in front of a media line); runs under the double's lock.
  void SetReadFilter(Side reader, std::function<void(QelSessionDescription*)> filter);

  int State(Side side) const;
  // Every slot the end's call used, as "name argument...", in order.
  std::vector<std::string> Calls(Side side) const;

  // Raises a listener slot of an end by hand, as the technology would
  // (nothing when the end has no listener).
  void Raise(Side side, const std::function<void(QelCallListener*, QelCallSignalingInterface*)>& raise);

 private:
  std::shared_ptr<ScriptedCallLine> line_;
};

}  // namespace qel::test
