// The signed-in user's contacts on an XMPP client connection: the roster
// (read after log-in and kept current by the server's pushes), the presence
// of each contact's resources, presence subscriptions both ways, the user's
// own presence and the contacts' cards. Every change reaches the client
// user's roster listener.
//
// The XMPP service embeds one record, built in place with its connection,
// and hands `roster` to the client user as its roster sub-interface; that
// sub-interface counts through the service's use count, which is the first
// member of the service record.
//
// Roster pushes are taken only from our own account (no "from", or our bare
// address); anything else is refused unread, so no other entity can plant or
// drop contacts.
//
// Threads: operations run on the caller's thread; presences, pushes and
// answers on the connection's network thread. The map lock and the listener
// lock are never held together, and neither while text is sent: the map is
// changed under its lock, then the listener is called under its own.
#pragma once

#include "Client/Conference/QelUserSignalingInterface.h"
#include "Client/Model/QelContact.h"
#include "Client/Model/QelContactPresence.h"
#include "Os/QelAllocator.h"
#include "Os/QelMutex.h"
#include "Os/QelPointerMap.h"
#include "Os/QelString.h"
#include "Os/QelStringMap.h"
#include "Session/QelUserMap.h"
#include "Types/QelTypes.h"
#include "Xmpp/Bindings/QelXmppRoster.h"
#include "Xmpp/Bindings/QelXmppStanza.h"
#include "Xmpp/QelXmppSignalingConnection.h"

struct QelXmppService;

// Explicit card requests waiting for their answer, at most this many; a
// further request is refused rather than let a slow or silent server grow
// the map without end.
constexpr QelSizeT QEL_XMPP_CONTACT_PENDING_CARDS_MAX = 256;

// Results of an explicit card request (QelUserContactCompletion's result).
enum : QelInt {
  QEL_XMPPCARDRESULT_Read = 0,
  QEL_XMPPCARDRESULT_NoAnswer = 1,
  QEL_XMPPCARDRESULT_NoCard = 4,
};

struct QelXmppContactManagement {
  // The client user's roster sub-interface: the eight operations below.
  QelUserRosterInterface roster;
  QelXmppService* owner;
  QelMutex mapLock;       // users, pending, cardsRead
  QelMutex listenerLock;  // listener, and every call into it
  QelUserMap users;       // by prepared bare address
  // Transaction number -> QelXmppContactCardRequest (this module's own).
  QelUnordered_QelVoidPtr__QelVoidPtr pending;
  // Bare addresses whose card has been read since construction: a later
  // log-in does not ask for them again.
  QelUnordered_QelString__QelVoidPtr cardsRead;
  QelUserRosterListener* listener;
  QelXmppSignalingConnection* connection;  // not owned
  QelAllocator* allocator;
};

// Null, with nothing kept, when a member cannot be built. `service` may be
// null (no counting of the roster sub-interface).
QelXmppContactManagement* QelXmppContactManagementConstruct(QelXmppContactManagement* management,
                                                            QelXmppSignalingConnection* connection,
                                                            QelXmppService* service, QelAllocator* allocator);
// Pending explicit requests are dropped without their completion running.
void QelXmppContactManagementDestruct(QelXmppContactManagement* management);

// The roster sub-interface handed to the client user.
QelUserRosterInterface* QelXmppContactManagementGetRosterInterface(QelXmppContactManagement* management);

// The eight operations of the roster sub-interface, by their own names.
void QelXmppContactManagementSetListener(QelXmppContactManagement* management, QelUserRosterListener* listener);
// True when the roster set was sent; the listener hears the contact at once.
QelBool QelXmppContactManagementAddContact(QelXmppContactManagement* management, const QelContact* contact);
// True when the roster set was sent; the contact stays until the server's push.
QelBool QelXmppContactManagementRemoveContact(QelXmppContactManagement* management, const char* address);
// `contact` (constructed by the caller) filled from the stored contact, or null.
QelContact* QelXmppContactManagementGetContact(QelXmppContactManagement* management, const char* address,
                                               QelContact* contact);
// Asks the address's server for its card; `completion` runs once with the
// answer when this returns true, never when it returns false.
QelBool QelXmppContactManagementGetContactFromServer(QelXmppContactManagement* management, const QelString* address,
                                                     QelUserContactCompletion completion, void* context);
QelBool QelXmppContactManagementUpdatePresence(QelXmppContactManagement* management,
                                               const QelContactPresence* presence);
// False only when the address cannot be prepared.
QelBool QelXmppContactManagementAllowSubscriber(QelXmppContactManagement* management, const char* address);
QelBool QelXmppContactManagementBlockSubscriber(QelXmppContactManagement* management, const char* address);

// For the service and the room memberships.
QelContact* QelXmppContactManagementCopyContact(QelXmppContactManagement* management, QelContact* contact,
                                                const char* address);
// The full address of the contact's best resource, or null.
QelString* QelXmppContactManagementGetContactResource(QelXmppContactManagement* management, QelString* resource,
                                                      const char* address);
// Assigns the stored contact of the same id to `contact`, when there is one.
QelBool QelXmppContactManagementRefreshContact(QelXmppContactManagement* management, QelContact* contact);

// After each client log-in: the roster, then the user's own card.
QelBool QelXmppContactManagementRequestRosterAndCard(QelXmppContactManagement* management);
QelBool QelXmppContactManagementRequestRoster(QelXmppContactManagement* management);
// A card request to `address` (null: the user's own); answers are applied
// to the stored contacts. False when the connection refused it.
QelBool QelXmppContactManagementRequestCard(QelXmppContactManagement* management, const char* address);

// Incoming: every presence not meant for a room, and every roster request
// (iq set with a roster query). `reply` is the answer the stack prepared.
void QelXmppContactManagementProcessPresence(QelXmppContactManagement* management, const QelXmppPresence* presence);
void QelXmppContactManagementProcessRosterQuery(QelXmppContactManagement* management, const QelXmppIq* request,
                                                QelXmppIq* reply);

// A roster item as a contact: bare address, roster name, groups and the two
// subscription states. `contact` is constructed here; false when it cannot be.
QelBool QelXmppContactFromRosterItem(QelContact* contact, const QelXmppRosterItem* item, QelAllocator* allocator);
