// The signalling technologies a user can log in through, reached only
// through one process-wide table: one entry per technology, each with the
// technology's module start and stop and the few operations the user needs
// to make, start, stop and let go of a service. Every service hands the user
// its embedded user signalling interface; everything else the user does
// goes through that interface and the client user.
//
// The library's own table is filled by the technologies it is built with; an
// entry whose `create` is null stands for a technology this build lacks, and
// a log-in that needs it fails. Test builds install a table over their
// doubles before the library starts.
#pragma once

#include "Client/Conference/QelUserSignalingInterface.h"
#include "Os/QelAllocator.h"
#include "Os/QelString.h"
#include "Types/QelTypes.h"

struct QelLoginCredentials;
struct QelPortalMembership;
struct QelTimerManager;
struct QelTransportAddress;
struct QelUri;
struct QelVector_QelTransportAddress;
struct QelSharedPtr_QelComponentProperties;
typedef QelSharedPtr_QelComponentProperties QelComponentProperties;
struct QelXmppService;

// The XMPP service: "wss", "ws" and "xmpp" log-ins.
struct ZoketUserXmppServiceFactory {
  // Use-counted start and stop of the technology's modules; null: none.
  QelBool (*initialize)(void);
  void (*uninitialize)(void);
  // A service with one use, or null. The agent address is null when the
  // connection finds its server itself; `role` is 0 (client) for a user.
  QelXmppService* (*create)(const QelUri* uri, const QelTransportAddress* agentAddress,
                            const QelLoginCredentials* credentials, const QelVector_QelTransportAddress* localAddresses,
                            const char* identityName, QelInt role, QelTimerManager* timerManager,
                            QelAllocator* allocator);
  // The resource the connection asks the server to bind.
  void (*setResource)(QelXmppService* service, const QelString* resource);
  // False when the service cannot run; the caller then lets it go.
  QelBool (*start)(QelXmppService* service);
  // Ends the connection and the service's work; the service stays allocated.
  void (*stop)(QelXmppService* service);
  // Drops the creator's use; the interface may outlive it while referenced.
  void (*release)(QelXmppService* service);
  // The embedded interface; no use is taken.
  QelUserSignalingInterface* (*getSignalingInterface)(QelXmppService* service);
  // The address of the administration component; empty or null clears it.
  void (*setAdminComponentAddress)(QelXmppService* service, const char* address);
  // The user's component properties (location, pool), copied.
  void (*setComponentProperties)(QelXmppService* service, const QelComponentProperties* properties);
};

// The portal membership: "z" log-ins.
struct ZoketUserPortalMembershipFactory {
  QelBool (*initialize)(void);
  void (*uninitialize)(void);
  // A membership or null. `portalAddress` keeps its "https://" or
  // "http://" prefix, which chooses TLS.
  QelPortalMembership* (*create)(const char* portalAddress, QelUint16 port, const QelLoginCredentials* credentials,
                                 const QelTransportAddress* conferenceServerAddress,
                                 const QelTransportAddress* ipv4LocalAddress,
                                 const QelTransportAddress* ipv6LocalAddress, const char* caFilePath,
                                 QelTimerManager* timerManager, QelAllocator* allocator);
  // Stops the membership's queues; releasing the interface's last use then
  // frees it.
  void (*stop)(QelPortalMembership* membership);
  // The embedded interface; no use is taken.
  QelUserSignalingInterface* (*getSignalingInterface)(QelPortalMembership* membership);
  // The portal's identifier of the signed-in user, valid while the
  // membership lives; the user's id is "User_" followed by it.
  const char* (*getIdentifier)(QelPortalMembership* membership);
};

struct ZoketUserServiceFactory {
  ZoketUserXmppServiceFactory xmpp;
  ZoketUserPortalMembershipFactory portal;
};

// The table in force: the installed one, else the library's own.
const ZoketUserServiceFactory* ZoketUserGetServiceFactory(void);
// Installs `factory` (kept by address, not copied); null brings back the
// library's own. Only while the library is stopped: the module start and
// stop of the entries run with the library's.
void ZoketUserSetServiceFactory(const ZoketUserServiceFactory* factory);

// The user stack's start and stop in the library's module table: the start
// pair of every entry of the table in force, XMPP first; use-counted.
QelBool ZoketUserInitialize(void);
void ZoketUserUninitialize(void);
