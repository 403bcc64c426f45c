#include "Support/QelXmppRoomServiceDoubles.h"

namespace qel::test {
namespace {

RoomServiceRouter* RouterOf(void* handler) { return static_cast<RoomServiceRouter*>(handler); }

void RouterEstablished(void* handler) {
  std::lock_guard<std::mutex> hold(RouterOf(handler)->lock);
  RouterOf(handler)->established = true;
}

void RouterPresence(void* handler, const QelXmppPresence* presence) {
  if (QelXmppPresenceGetFrom(presence) != nullptr && QelXmppPresenceGetTo(presence) != nullptr)
    QelXmppRoomServiceProcessPresence(RouterOf(handler)->service, presence);
}

void RouterMessage(void* handler, const QelXmppMessage* message) {
  const QelXmppMessageAttrsType* type = QelXmppMessageGetType(message);
  if (QelXmppMessageGetFrom(message) != nullptr && QelXmppMessageGetTo(message) != nullptr &&
      (type == nullptr || *type != QEL_XMPPMESSAGEATTRSTYPE_error))
    QelXmppRoomServiceProcessMessage(RouterOf(handler)->service, message);
}

// By the iq payload's member, as the XMPP service numbers them.
void RouterRequest(void* handler, const QelXmppIq* request, QelXmppIq* reply) {
  QelXmppRoomService* service = RouterOf(handler)->service;
  const QelXmppIqPayload* payload = QelXmppIqGetPayload(request);
  switch (payload != nullptr ? QelXmppIqPayloadGetType(payload) : 0) {
    case 15: QelXmppRoomServiceProcessAdminQuery(service, request, reply); break;
    case 16: QelXmppRoomServiceProcessCursor(service, request, reply); break;
    case 17: QelXmppRoomServiceProcessMediaStart(service, request, reply); break;
    case 18: QelXmppRoomServiceProcessMediaStop(service, request, reply); break;
    case 21: QelXmppRoomServiceProcessOwnerQuery(service, request, reply); break;
    case 22: QelXmppRoomServiceProcessHistory(service, request, reply); break;
    case 23: QelXmppRoomServiceProcessUnique(service, request, reply); break;
    default: break;
  }
}

}  // namespace

const QelXmppStanzaHandlerOps RoomServiceRouter::kOps = {&RouterEstablished, &RouterPresence, &RouterMessage,
                                                         &RouterRequest};

}  // namespace qel::test
