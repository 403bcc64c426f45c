// Recording stand-ins for the objects a signalling technology reports to:
// the client user's six listeners, and a room's room listener, local-source
// listener and remote-source owner. Each raised slot is copied into a
// ConferenceEventLog, so a technology's tests state exactly what the client
// user or the room would have heard; the answers a slot returns are set by
// the test.
#pragma once

#include "Client/Conference/QelRoomSignalingInterface.h"
#include "Client/Conference/QelUserSignalingInterface.h"
#include "Support/QelConferenceEventLog.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace qel::test {

// Slot numbers a test names; the tables' order.
enum class LoginListenerSlot : int { LoginCompleted, LogoutCompleted, TokenReceived, WatchdogExpired, StatusChanged };
enum class RoomListenerSlot : int {
  Created,
  EnterResult,
  Left,
  Exited,
  ParticipantsChanged,
  ParticipantStateChanged,
  SubjectChanged,
  MessageReceived,
  MessageAcknowledged,
  TypingIndication,
  SelectedParticipantsChanged,
  MembershipAlive,
  DescriptionRequested,
  RemoteDescription,
  MediaRouteAcquired,
  MediaEnabled,
  MediaEnableFailed,
  MediaDisabled,
  SourcesChanged,
  ShowLocalSource,
  HideLocalSource,
  Reserved21,
  SessionAlive,
  SessionWatchdogDuration,
  FavoriteResult,
  DeleteResult,
  RoomPropertiesChanged,
};

// What the recorders write for vector arguments: for participants, one text
// per entry "added:ID", "updated:ID", "removed:ID"; for conference
// information, "complete:ID", "update:ID", "cleared:ID" with the entry's
// number of source descriptions as a value. Roster contacts are "contact:ID",
// removed addresses "removed:ADDRESS".
class RecordingUserListeners {
 public:
  RecordingUserListeners();
  RecordingUserListeners(const RecordingUserListeners&) = delete;
  RecordingUserListeners& operator=(const RecordingUserListeners&) = delete;

  QelUserLoginListener* Login() { return &front_.login; }
  QelUserRosterListener* Roster() { return &front_.roster; }
  QelUserChatListener* Chat() { return &front_.chat; }
  QelUserChatNoticeListener* ChatNotice() { return &front_.chatNotice; }
  QelUserIncomingCallListener* IncomingCall() { return &front_.incomingCall; }
  QelUserRoomInvitationListener* RoomInvitation() { return &front_.roomInvitation; }

  ConferenceEventLog& Log() { return log_; }

  // What the incoming-call slot answers (0 unless set) and what a received
  // chat message sets its receipt flag to (false unless set).
  void SetIncomingCallResult(QelInt result) { incomingCallResult_ = result; }
  void SetSendReceipt(bool send) { sendReceipt_ = send; }

 private:
  // Standard layout: the listeners first, in the client user's order, then
  // the owner; each slot recovers the owner from its listener's position.
  struct Front {
    QelUserLoginListener login;
    QelUserRosterListener roster;
    QelUserChatListener chat;
    QelUserChatNoticeListener chatNotice;
    QelUserIncomingCallListener incomingCall;
    QelUserRoomInvitationListener roomInvitation;
    RecordingUserListeners* owner;
  };
  friend struct RecordingUserListenerSlots;

  Front front_;
  ConferenceEventLog log_;
  std::atomic<QelInt> incomingCallResult_{0};
  std::atomic<bool> sendReceipt_{false};
};

class RecordingRoomListeners {
 public:
  RecordingRoomListeners();
  RecordingRoomListeners(const RecordingRoomListeners&) = delete;
  RecordingRoomListeners& operator=(const RecordingRoomListeners&) = delete;

  QelRoomListener* Room() { return &front_.room; }
  QelLocalSourceListener* LocalSources() { return &front_.localSources; }
  QelRemoteSourceOwner* RemoteSources() { return &front_.remoteSources; }

  ConferenceEventLog& Log() { return log_; }

  // Who sent each room message, in order: "participant id|user id|self"
  // ("self" 1 for the user's own) with the sender type after a colon.
  std::vector<std::string> MessageSenders() const;

  // The session watchdog's duration (30 s unless set), the answer of the
  // remote-source owner's requests (true unless set) and the codec index the
  // local-source listener answers (the first unless set).
  void SetWatchdogDuration(QelTime duration) { watchdogDuration_ = duration; }
  void SetRemoteSourceAnswer(bool answer) { remoteSourceAnswer_ = answer; }
  void SetCodecChoice(QelSizeT index) { codecChoice_ = index; }
  // The next source number is set so a test reaches the counter's wrap.
  void SetNextSourceNumber(QelUint number) { nextSourceNumber_ = number; }

 private:
  struct Front {
    QelRoomListener room;
    QelLocalSourceListener localSources;
    QelRemoteSourceOwner remoteSources;
    RecordingRoomListeners* owner;
  };
  friend struct RecordingRoomListenerSlots;

  Front front_;
  ConferenceEventLog log_;
  mutable std::mutex sendersLock_;
  std::vector<std::string> senders_;
  std::atomic<QelTime> watchdogDuration_;
  std::atomic<bool> remoteSourceAnswer_{true};
  std::atomic<QelSizeT> codecChoice_{0};
  std::atomic<QelUint> nextSourceNumber_{1};
};

}  // namespace qel::test
