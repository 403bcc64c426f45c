// What the hosted-room service's intake, sending and request answers share:
// listener calls under the lock, owned strings, and the room and occupant
// addresses of requests.
#pragma once

#include "Os/QelMutex.h"
#include "Os/QelString.h"
#include "Xmpp/Bindings/QelXmppMucMedia.h"
#include "Xmpp/Bindings/QelXmppMucUser.h"
#include "Xmpp/QelXmppRoomService.h"

// Why an occupant was removed, for its last self-presence.
struct QelXmppRoomServiceBootInfo {
  const QelRoomServiceOccupant* actor;  // may be null
  const QelString* reason;              // may be null
};

// The muc#user item of a participant of that clearance; a participant no
// longer present has no role.
QelBool QelXmppRoomServiceSetItemClearance(QelXmppMucUserItem* item, QelInt clearance, QelBool present);
// Appends one status code to the children of a muc#user element.
QelBool QelXmppRoomServiceAddStatusCode(QelVector_QelXmppMucUserElementChoice* children, QelInt code);
// Every room presence: from the subject's room address to `to`, unavailable
// when the subject is not present, with its show and status (when given),
// the muc#user element and the subject's name.
QelBool QelXmppRoomServiceSendPresenceStanza(QelXmppRoomService* service, const QelRoomServiceOccupant* subject,
                                             const QelString* to, QelBool present, const QelContactPresence* presence,
                                             const QelXmppMucUserElement* x);
QelBool QelXmppRoomServiceSendOccupantPresence(QelXmppRoomService* service, const QelRoomServiceOccupant* recipient,
                                               const QelRoomServiceJoinRequest* participant, QelBool present,
                                               QelBool semiAnonymous);
QelBool QelXmppRoomServiceSendSelfPresence(QelXmppRoomService* service, const QelRoomServiceOccupant* occupant,
                                           QelInt clearance, QelBool present, QelBool semiAnonymous,
                                           const QelXmppRoomServiceBootInfo* boot);
// A message without type from `from` to `to` holding one muc#user child.
QelBool QelXmppRoomServiceSendUserElement(QelXmppRoomService* service, const QelString* from, const QelString* to,
                                          const QelXmppMucUserElementChoice* child);
// One prop per bool, int, uint, float64 and string value of the bag, nested
// bags flattened under "name." prefixes; other kinds are left out.
QelBool QelXmppRoomServiceAppendMediaProperties(QelVector_QelXmppMucMediaProperty* props, QelProperties* bag,
                                                const QelString* prefix, QelAllocator* allocator);

namespace qel::xmpp {

// Calls f(listener) under the service's lock; `absent` without a listener.
template <typename Result, typename F>
Result RoomServiceAsk(QelXmppRoomService* service, Result absent, F f) {
  MutexLock hold(&service->lock);
  return service->listener != nullptr ? f(service->listener) : absent;
}

template <typename F>
void RoomServiceTell(QelXmppRoomService* service, F f) {
  MutexLock hold(&service->lock);
  if (service->listener != nullptr) f(service->listener);
}

// A string that gives itself back.
class RoomServiceText {
 public:
  explicit RoomServiceText(QelAllocator* allocator) { QelStringConstructDefault(&text_, allocator); }
  ~RoomServiceText() { QelStringDestruct(&text_); }
  RoomServiceText(const RoomServiceText&) = delete;
  RoomServiceText& operator=(const RoomServiceText&) = delete;
  QelString* get() { return &text_; }
  const QelString* get() const { return &text_; }
  const char* c_str() const { return QelStringCStr(&text_); }
  bool empty() const { return QelStringIsEmpty(&text_); }

 private:
  QelString text_;
};

// The prepared bare form of address, and its node and resource; false when
// the address is absent or cannot be prepared.
bool RoomServiceSplit(const QelString* address, QelString* bare, QelString* node, QelString* resource);

// Whether a stanza addressed to `to` and sent from `from` may speak to a
// hosted room: the room is one of this component's (its domain is the
// connection's identity) and the sender is a user elsewhere, not a room or
// a server. Fills the room's bare address, the room's nick part (the
// resource of `to`) and the sender's bare address.
bool RoomServiceAddresses(const QelXmppRoomService* service, const QelString* from, const QelString* to,
                          QelString* room, QelString* nick, QelString* user);

// room "/" nick; the room alone for an empty nick.
bool RoomServiceOccupantAddress(QelString* out, const QelString* room, const QelString* nick);

}  // namespace qel::xmpp
