// One multi-user room of the signed-in user, seen from XMPP: the membership
// joins the room under a random nickname (creating and configuring it when
// it is new), keeps the other occupants, carries the room's messages,
// invitations and presence, runs the room's conference session (the media
// route asked of the room, a Jingle session to the conference component and
// a conference-control member over it) and the room's side requests. The
// media engine's room drives it through its room signalling interface and
// hears everything through its room listener.
//
// What the membership needs of the XMPP service it lives in (registration by
// room address, discovered room services and their features, contacts,
// Jingle sessions and conference members) goes through a host: an operation
// table and its object. The service is the host in the product; tests put a
// small fixture there.
//
// Counting: a membership is counted. The creator holds one reference; every
// outstanding iq, timer and callback that hands the membership to another
// thread holds one more, so the record outlives them. The host holds one
// reference for as long as the membership is registered with it.
//
// Threads: the room's operations come from any thread; the service hands
// received stanzas in on the connection's network thread. No lock of the
// membership is held while the host, the room listener, the Jingle session or
// the conference member is called.
#pragma once

#include "Client/Conference/QelCallSignalingInterface.h"
#include "Client/Conference/QelRoomSignalingInterface.h"
#include "Os/QelAllocator.h"
#include "Os/QelString.h"
#include "Os/QelTimer.h"
#include "Session/QelRoomHistory.h"
#include "Types/QelTypes.h"
#include "Xmpp/Bindings/QelXmppStanza.h"
#include "Xmpp/QelXmppService.h"

struct QelContact;
struct QelSharedPtr_QelComponentProperties;
typedef QelSharedPtr_QelComponentProperties QelComponentProperties;
struct QelRoomProperties;
struct QelXmppMembership;
struct QelXmppService;
struct QelXmppSignalingConnection;

// Features of a room service the membership asks its host about.
enum QelXmppMucFeature : QelInt {
  QEL_XMPPMUCFEATURE_History = 0,        // the product's history namespace
  QEL_XMPPMUCFEATURE_UniqueNames = 1,    // XEP-0045 muc#unique
  QEL_XMPPMUCFEATURE_Receipts = 2,       // urn:xmpp:receipts
  QEL_XMPPMUCFEATURE_MessageCursor = 3,  // the product's message-cursor namespace
};

// Where a participant's message cursor stands, as the room's cursor answer
// gives it: the participant's address and the id of its last seen message.
typedef QelRoomMessageCursor QelXmppMembershipCursorPosition;

// The conference-control member that joins a room's conference inside the
// room's Jingle session. Counted like the other interface objects; every
// slot receives the member first.
struct QelXmppConferenceMember;
struct QelXmppConferenceMemberListener;

struct QelXmppConferenceMemberFunctions {
  // 0: joins; the listener is kept until stop.
  QelBool (*start)(QelXmppConferenceMember* member, QelXmppConferenceMemberListener* listener);
  // 1: leaves; the listener's leaveCompleted follows.
  QelBool (*leave)(QelXmppConferenceMember* member);
  // 2: forgets the listener; nothing is raised once this returns.
  void (*stop)(QelXmppConferenceMember* member);
  void (*setName)(QelXmppConferenceMember* member, const char* name);
  void (*setValue)(QelXmppConferenceMember* member, QelInt value);
  QelBool (*setMediaState)(QelXmppConferenceMember* member, const QelMediaState* state);
  // 6-8: the room's source requests, passed on as the room gives them.
  QelBool (*showSource)(QelXmppConferenceMember* member, const QelSourceDescription* source,
                        const QelShowParameters* parameters);
  QelBool (*hideSource)(QelXmppConferenceMember* member, const QelSourceDescription* source);
  QelBool (*showSourceAuto)(QelXmppConferenceMember* member, const QelSourceDescription* source);
  QelBool (*setMaxAudioSources)(QelXmppConferenceMember* member, QelUint count);
  QelBool (*show)(QelXmppConferenceMember* member, const QelRoomShowTarget* target, QelBool flag1, QelBool flag2,
                  const QelShowParameters* parameters, QelInt value1, QelInt value2);
  void (*setMode)(QelXmppConferenceMember* member, QelInt mode);
  void (*setFlag)(QelXmppConferenceMember* member, QelInt flag);
  void (*setSourceLists)(QelXmppConferenceMember* member, const QelVector_QelString* add,
                         const QelVector_QelString* remove);
};

struct QelXmppConferenceMember {
  QelRefCount* refCount;
  const QelXmppConferenceMemberFunctions* functions;
};

// What the member reports; every slot receives the listener first.
struct QelXmppConferenceMemberListenerFunctions {
  // 0: 0 joined; anything else is the member's failure result.
  void (*joinCompleted)(QelXmppConferenceMemberListener* listener, QelInt result);
  void (*leaveCompleted)(QelXmppConferenceMemberListener* listener);
  void (*terminated)(QelXmppConferenceMemberListener* listener, QelInt reason);
  void (*sourcesAdded)(QelXmppConferenceMemberListener* listener, const QelVector_QelSessionSource* sources);
  void (*sourcesChanged)(QelXmppConferenceMemberListener* listener, const QelVector_QelSessionSource* complete,
                         const QelVector_QelSessionSource* updates, const QelVector_QelSessionSource* cleared);
  void (*selectedParticipantsChanged)(QelXmppConferenceMemberListener* listener, const QelString* participantIds,
                                      QelUint count);
  // 6-9: mesh rosters, generic data and member keep-alives; rooms only log them.
  void (*setMeshRoster)(QelXmppConferenceMemberListener* listener);
  void (*modifyMeshRoster)(QelXmppConferenceMemberListener* listener);
  void (*genericDataReceived)(QelXmppConferenceMemberListener* listener);
  void (*alive)(QelXmppConferenceMemberListener* listener);
};

struct QelXmppConferenceMemberListener {
  const QelXmppConferenceMemberListenerFunctions* functions;
};

// The XMPP service as its memberships see it; every slot receives the host
// object first.
struct QelXmppMembershipHostFunctions {
  void (*addRef)(void* host);
  void (*release)(void* host);
  // The membership is the room's under this prepared bare address; the host
  // takes a reference. False when another membership holds the address.
  QelBool (*registerMembership)(void* host, const QelString* roomAddress, QelXmppMembership* membership);
  // Removes it (only when it is the one registered) and drops the reference.
  void (*unregisterMembership)(void* host, const QelString* roomAddress, QelXmppMembership* membership);
  // The membership of a room, created from the address when there is none;
  // one reference for the caller. Null when none can be made.
  QelXmppMembership* (*getMembership)(void* host, const char* roomAddress);
  // The room service to use: `wanted` when the host discovered it, its
  // default one when `wanted` is null. False when there is none.
  QelBool (*getMucService)(void* host, const char* wanted, QelString* out);
  QelBool (*hasMucFeature)(void* host, const QelString* mucService, QelXmppMucFeature feature);
  // An invitation to the room to offer to the user.
  void (*roomInvited)(void* host, QelRoomSignalingInterface* room, const QelContact* inviter, const char* reason,
                      const QelRoomProperties* properties);
  // The contact held for a bare address, copied into `out`; false when the
  // address is no contact.
  QelBool (*copyContact)(void* host, const QelString* bareAddress, QelContact* out);
  // The full address of a contact's available resource; false otherwise.
  QelBool (*getContactResource)(void* host, const char* address, QelString* out);
  // The service's own component properties, shared into `out` (left as it
  // is when the host has none); the join presence carries their "loc" and
  // "pool".
  void (*getComponentProperties)(void* host, QelComponentProperties* out);
  QelTimerManager* (*getTimerManager)(void* host);
  // A Jingle session to a conference component, registered with the
  // service; one reference for the caller. Null when none can be made.
  QelCallSignalingInterface* (*createJingleSession)(void* host, const QelString* to);
  // A conference-control member over that session; one reference for the caller.
  QelXmppConferenceMember* (*createConferenceMember)(void* host, QelCallSignalingInterface* session,
                                                     const QelString* reflector, const QelString* conferenceId);
};

struct QelXmppMembershipHost {
  const QelXmppMembershipHostFunctions* functions;
  void* object;
};

// A membership for a room the user creates or enters by name. Without a
// room name the name comes from the room service (unique names) or is made
// up at start. The room service must be one the host discovered; null takes
// the host's default. Properties are copied when given. With a name the
// membership registers with the host at once. One reference for the caller;
// null on failure.
QelXmppMembership* QelXmppMembershipCreateWithHost(const char* roomName, const QelRoomProperties* properties,
                                                   const char* mucService, const QelXmppMembershipHost* host,
                                                   QelXmppSignalingConnection* connection, QelAllocator* allocator);
// A membership for a room known by its address (an invitation, a room
// opened by id): registers with the host and asks the room for its
// information. Null when the address has no domain part or registering fails.
QelXmppMembership* QelXmppMembershipCreateFromAddressWithHost(const char* roomAddress,
                                                              const QelXmppMembershipHost* host,
                                                              QelXmppSignalingConnection* connection,
                                                              QelAllocator* allocator);

// The same with the XMPP service as the host.
QelXmppMembership* QelXmppMembershipCreate(const char* roomName, const QelRoomProperties* properties,
                                           const char* mucService, QelXmppService* service,
                                           QelXmppSignalingConnection* connection, QelAllocator* allocator);
QelXmppMembership* QelXmppMembershipCreateFromAddress(const char* roomAddress, QelXmppService* service,
                                                      QelXmppSignalingConnection* connection, QelAllocator* allocator);

void QelXmppMembershipAddReference(QelXmppMembership* membership);
void QelXmppMembershipRelease(QelXmppMembership* membership);

// The room signalling interface handed to the room (no reference taken),
// and the membership behind one.
QelRoomSignalingInterface* QelXmppMembershipGetSignalingInterface(QelXmppMembership* membership);
QelXmppMembership* QelXmppMembershipFromSignalingInterface(QelRoomSignalingInterface* signaling);

// Copies the prepared room address; false while the room has none yet.
QelBool QelXmppMembershipCopyRoomAddress(QelXmppMembership* membership, QelString* out);

// Received stanzas, routed by the service on the network thread. The
// membership acts only on stanzas from its room's address or from one of
// its occupants ("room address/nick"); anything else changes nothing.
void QelXmppMembershipProcessPresence(QelXmppMembership* membership, const QelXmppPresence* presence);
// Groupchat and other room messages, with their mediastart and mediastop
// subtypes, mediated invitations and declines; a direct invitation naming
// this room counts from any sender (the inviter sends it, not the room).
void QelXmppMembershipProcessMessage(QelXmppMembership* membership, const QelXmppMessage* message);
// The room's "conf" and "state" iq requests (the service answers the iq;
// the reply is left as the service prepared it).
void QelXmppMembershipProcessConference(QelXmppMembership* membership, const QelXmppIq* request, QelXmppIq* reply);
void QelXmppMembershipProcessMediaState(QelXmppMembership* membership, const QelXmppIq* request, QelXmppIq* reply);
// Whether a full address is the user's own occupant address or another
// occupant's in this room, either its room address or the real address the
// room gave for it (never guessed for an occupant the room keeps anonymous).
QelBool QelXmppMembershipHasOccupant(QelXmppMembership* membership, const char* address);
// An invitation to this room (a direct one the service found no membership
// for and routed to one it created from the address). The inviter is any
// address; a null or empty reason is none.
void QelXmppMembershipInvitationReceived(QelXmppMembership* membership, const char* inviter, const char* reason,
                                         QelBool mediated);

// The membership entry points for QelXmppServiceSetMembershipFunctions.
extern const QelXmppMembershipFunctions QelXmppMembershipServiceFunctions;
