// A membership that has entered a room without a network: its connection
// never logs in, so whatever the membership sends is dropped, and the room's
// stanzas come from the caller as XML text. The own nickname is fixed
// ("me") so that the caller can write the room's echo of our presence.
#pragma once

#include "Support/QelFakeMembershipHost.h"
#include "Support/QelRecordingConferenceListeners.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Private/QelXmppRoomMembershipRecord.h"
#include "Xmpp/QelXmppRoomMembership.h"
#include "Xmpp/QelXmppSignalingConnection.h"

#include <cstddef>
#include <memory>

namespace qel::test {

class OfflineMembership {
 public:
  static constexpr const char* kRoom = "room@conference.example.org";
  static constexpr const char* kOwnPresence =
      "<presence xmlns='jabber:client' from='room@conference.example.org/me'>"
      "<x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='member' role='participant'/>"
      "<status code='110'/></x></presence>";

  // Enters unless `enter` is false (the membership then waits for its
  // own presence, as after asking to enter).
  explicit OfflineMembership(QelAllocator* allocator, bool enter = true)
      : host_("conference.example.org"), allocator_(allocator), listeners_(std::make_unique<RecordingRoomListeners>()) {
    QelMutexConstruct(&connection_.stateLock);
    QelMutexConstruct(&connection_.listenerLock);
    QelStringConstructDefault(&connection_.bound, allocator);
    connection_.state = QEL_XMPPCONNECTIONSTATE_Idle;
    connection_.allocator = allocator;
    membership_ = QelXmppMembershipCreateWithHost("room", nullptr, nullptr, host_.Host(), &connection_, allocator);
    if (membership_ == nullptr) return;
    membership_->nickname = "me";
    membership_->occupantAddress = std::string(kRoom) + "/me";
    QelRoomSignalingInterface* room = Room();
    room->functions->start(room, listeners_->Room());  // the join presence has nowhere to go
    room->functions->enter(room, listeners_->Room());
    if (enter) Presence(kOwnPresence, std::char_traits<char>::length(kOwnPresence));
  }
  ~OfflineMembership() {
    if (membership_ != nullptr) {
      Room()->functions->stop(Room());
      QelXmppMembershipRelease(membership_);
    }
    host_.ReleaseAll();
    QelStringDestruct(&connection_.bound);
    QelMutexDestruct(&connection_.listenerLock);
    QelMutexDestruct(&connection_.stateLock);
  }
  OfflineMembership(const OfflineMembership&) = delete;
  OfflineMembership& operator=(const OfflineMembership&) = delete;

  QelXmppMembership* Membership() const { return membership_; }
  QelRoomSignalingInterface* Room() const { return QelXmppMembershipGetSignalingInterface(membership_); }
  RecordingRoomListeners& Listeners() { return *listeners_; }
  bool InRoom() const {
    QelMutexLock(&membership_->lock);
    const bool in = membership_->state == QEL_XMPPMEMBERSHIP_InRoom;
    QelMutexUnlock(&membership_->lock);
    return in;
  }
  std::size_t Occupants() const {
    QelMutexLock(&membership_->lock);
    const std::size_t count = membership_->occupants.size();
    QelMutexUnlock(&membership_->lock);
    return count;
  }

  // Reads one stanza and hands it to the membership; false when the text is
  // no stanza of that kind.
  bool Presence(const char* xml, std::size_t size) {
    QelXmppPresence* presence = QelXmppClientPresenceCreateFromXml(xml, size, allocator_);
    if (presence == nullptr) return false;
    QelXmppMembershipProcessPresence(membership_, presence);
    QelXmppClientPresenceDelete(presence);
    return true;
  }
  bool Message(const char* xml, std::size_t size) {
    QelXmppMessage* message = QelXmppClientMessageCreateFromXml(xml, size, allocator_);
    if (message == nullptr) return false;
    QelXmppMembershipProcessMessage(membership_, message);
    QelXmppClientMessageDelete(message);
    return true;
  }

 private:
  FakeMembershipHost host_;
  QelAllocator* allocator_;
  QelXmppSignalingConnection connection_{};
  QelXmppMembership* membership_ = nullptr;
  std::unique_ptr<RecordingRoomListeners> listeners_;
};

}  // namespace qel::test
