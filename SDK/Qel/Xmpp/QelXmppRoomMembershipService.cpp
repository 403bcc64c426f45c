// The XMPP service as its memberships' host, and the membership entry points
// the service's routing and user interface call.
#include "Client/Model/QelContact.h"
#include "Xmpp/QelXmppRoomMembership.h"
#include "Xmpp/QelXmppService.h"

#include <cstring>

namespace {

QelXmppService* MembershipServiceOf(void* host) { return static_cast<QelXmppService*>(host); }

void MembershipServiceAddRef(void* host) { QelXmppServiceAddReference(MembershipServiceOf(host)); }
void MembershipServiceRelease(void* host) { QelXmppServiceRelease(MembershipServiceOf(host)); }

QelBool MembershipServiceRegister(void* host, const QelString* roomAddress, QelXmppMembership* membership) {
  return QelXmppServiceRegisterMembership(MembershipServiceOf(host), membership, QelStringCStr(roomAddress));
}

void MembershipServiceUnregister(void* host, const QelString* roomAddress, QelXmppMembership* membership) {
  QelXmppServiceUnregisterMembership(MembershipServiceOf(host), membership, QelStringCStr(roomAddress));
}

QelXmppMembership* MembershipServiceGet(void* host, const char* roomAddress) {
  return QelXmppServiceGetMembership(MembershipServiceOf(host), roomAddress);
}

// A named room service must be one the discovery found.
QelBool MembershipServiceGetMucService(void* host, const char* wanted, QelString* out) {
  QelXmppService* service = MembershipServiceOf(host);
  if (wanted == nullptr) return QelXmppServiceGetMucService(service, out);
  QelVector_QelDiscoveredService found;
  QelVector_QelDiscoveredServiceConstructDefault(&found, QelXmppServiceGetAllocator(service));
  QelXmppServiceGetDiscoveredServices(service, QEL_SERVICEKIND_MultimediaConference, &found);
  QelXmppServiceGetDiscoveredServices(service, QEL_SERVICEKIND_TextConference, &found);
  bool known = false;
  for (QelSizeT i = 0; !known && i < QelVector_QelDiscoveredServiceSize(&found); ++i) {
    known = strcmp(QelStringCStr(&QelVector_QelDiscoveredServiceAt(&found, i)->address), wanted) == 0;
  }
  QelVector_QelDiscoveredServiceDestruct(&found);
  return known && QelStringAssignCStr(out, wanted) != nullptr;
}

QelBool MembershipServiceHasFeature(void* host, const QelString* mucService, QelXmppMucFeature feature) {
  return QelXmppServiceHasFeature(MembershipServiceOf(host), QelStringCStr(mucService), QelSizeT(feature));
}

void MembershipServiceRoomInvited(void* host, QelRoomSignalingInterface* room, const QelContact* inviter,
                                  const char* reason, const QelRoomProperties* properties) {
  QelXmppServiceRoomInvited(MembershipServiceOf(host), room, properties, inviter, reason);
}

QelBool MembershipServiceCopyContact(void* host, const QelString* bareAddress, QelContact* out) {
  return QelXmppServiceGetContact(MembershipServiceOf(host), out, QelStringCStr(bareAddress)) != nullptr;
}

// The service tells no contact's resource: invitations go to the address given.
QelBool MembershipServiceGetContactResource(void*, const char*, QelString*) { return false; }
void MembershipServiceGetComponentProperties(void* host, QelComponentProperties* out) {
  QelXmppServiceCopyComponentProperties(MembershipServiceOf(host), out);
}

QelTimerManager* MembershipServiceGetTimerManager(void* host) {
  return QelXmppServiceGetTimerManager(MembershipServiceOf(host));
}

QelCallSignalingInterface* MembershipServiceCreateJingleSession(void* host, const QelString* to) {
  return QelXmppServiceCreateCall(MembershipServiceOf(host), QelStringCStr(to));
}

// No conference-control client is built yet: a room's media stops at its route.
QelXmppConferenceMember* MembershipServiceCreateConferenceMember(void*, QelCallSignalingInterface*, const QelString*,
                                                                 const QelString*) {
  return nullptr;
}

constexpr QelXmppMembershipHostFunctions kMembershipServiceHost = {
    &MembershipServiceAddRef,
    &MembershipServiceRelease,
    &MembershipServiceRegister,
    &MembershipServiceUnregister,
    &MembershipServiceGet,
    &MembershipServiceGetMucService,
    &MembershipServiceHasFeature,
    &MembershipServiceRoomInvited,
    &MembershipServiceCopyContact,
    &MembershipServiceGetContactResource,
    &MembershipServiceGetComponentProperties,
    &MembershipServiceGetTimerManager,
    &MembershipServiceCreateJingleSession,
    &MembershipServiceCreateConferenceMember,
};

QelXmppMembershipHost MembershipServiceHost(QelXmppService* service) { return {&kMembershipServiceHost, service}; }

QelXmppMembership* MembershipServiceCreateFromAddress(QelXmppService* service, const char* roomAddress) {
  return QelXmppMembershipCreateFromAddress(roomAddress, service, QelXmppServiceGetConnection(service),
                                            QelXmppServiceGetAllocator(service));
}

QelXmppMembership* MembershipServiceCreateRoom(QelXmppService* service, const char* name,
                                               const QelRoomProperties* properties, const char* mucService) {
  return QelXmppMembershipCreate(name, properties, mucService, service, QelXmppServiceGetConnection(service),
                                 QelXmppServiceGetAllocator(service));
}

}  // namespace

QelXmppMembership* QelXmppMembershipCreate(const char* roomName, const QelRoomProperties* properties,
                                           const char* mucService, QelXmppService* service,
                                           QelXmppSignalingConnection* connection, QelAllocator* allocator) {
  const QelXmppMembershipHost host = MembershipServiceHost(service);
  return QelXmppMembershipCreateWithHost(roomName, properties, mucService, &host, connection, allocator);
}

QelXmppMembership* QelXmppMembershipCreateFromAddress(const char* roomAddress, QelXmppService* service,
                                                      QelXmppSignalingConnection* connection, QelAllocator* allocator) {
  const QelXmppMembershipHost host = MembershipServiceHost(service);
  return QelXmppMembershipCreateFromAddressWithHost(roomAddress, &host, connection, allocator);
}

const QelXmppMembershipFunctions QelXmppMembershipServiceFunctions = {
    &MembershipServiceCreateFromAddress, &MembershipServiceCreateRoom,     &QelXmppMembershipGetSignalingInterface,
    &QelXmppMembershipProcessPresence,   &QelXmppMembershipProcessMessage, &QelXmppMembershipProcessConference,
    &QelXmppMembershipProcessMediaState, &QelXmppMembershipHasOccupant,
};
