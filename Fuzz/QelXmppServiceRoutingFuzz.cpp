// Any stanza through the XMPP service's routing. The first byte picks the
// stanza kind, the service's role and whether its connection is a
// component's; the rest is the stanza's text. Oracle: no room membership is
// made for a stanza that only names a room (the entered room aside, only an
// invitation creates one), every request made of the routing is answered
// once, and nothing is left behind.
#include "QelFuzzBytes.h"
#include "QelXmppServiceFuzzSupport.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QelXmppServiceFuzzRuntime* runtime = QelXmppServiceFuzzRuntime::Get();
  QelFuzzBytes in{data, size};
  const std::uint8_t choice = in.Next();
  const QelXmppServiceRole role =
      (choice & 4) != 0 ? QelXmppServiceRole(QEL_XMPPSERVICEROLE_Muc) : QelXmppServiceRole(QEL_XMPPSERVICEROLE_Client);
  const bool component = (choice & 8) != 0;
  qel::test::XmppIqRecorder recorder;
  qel::test::FakeXmppMemberships memberships;
  QelXmppService* service = runtime->Make(role, component ? "rooms.example.org" : "alice@example.org", &recorder);
  memberships.Enter(service, "room@muc.example.org");
  QelXmppServiceStanzaHandlerOps.established(service);
  const std::string text(reinterpret_cast<const char*>(in.data), in.size);
  QelAllocator* heap = QelFuzzHeap();
  const int created = memberships.created;
  bool invitation = false;
  switch (choice % 3) {
    case 0:
      if (QelXmppPresence* presence = QelXmppClientPresenceCreateFromXmlString(text.c_str(), heap)) {
        QelXmppServiceStanzaHandlerOps.presenceReceived(service, presence);
        QelXmppClientPresenceDelete(presence);
      }
      break;
    case 1:
      if (QelXmppMessage* message = QelXmppClientMessageCreateFromXmlString(text.c_str(), heap)) {
        invitation = text.find("jabber:x:conference") != std::string::npos;
        QelXmppServiceStanzaHandlerOps.messageReceived(service, message);
        QelXmppClientMessageDelete(message);
      }
      break;
    default:
      if (QelXmppIq* request = QelXmppClientIqCreateFromXmlString(text.c_str(), heap)) {
        QelXmppIq* reply = QelXmppClientIqCreateFromXmlString("<iq xmlns='jabber:client' type='result'/>", heap);
        QelXmppServiceFuzzCheck(reply != nullptr);
        QelXmppServiceStanzaHandlerOps.requestReceived(service, request, reply);
        QelXmppClientIqDelete(reply);
        QelXmppClientIqDelete(request);
      }
      break;
  }
  QelXmppServiceFuzzCheck(memberships.created - created <= (invitation ? 1 : 0));
  QelXmppServiceFuzzRuntime::Finish(service, &recorder);
  QelXmppServiceFuzzCheck(memberships.destroyed == memberships.created);
  return 0;
}
