// The ICE multimedia session: what the ICE media streams of one room or call
// share. It holds the local credentials and tie-breaker, the STUN server, the
// session options and the offerer flag, under one recursive lock that is also
// the lock of all its streams. Owned through a shared pointer.
#pragma once

#include "Net/QelHost.h"
#include "Net/QelTransportAddress.h"
#include "Os/QelAllocator.h"
#include "Os/QelCallbackGuard.h"
#include "Os/QelMutex.h"
#include "Os/QelSharedPtrInline.h"
#include "Os/QelString.h"
#include "Os/QelTime.h"
#include "Os/QelTimer.h"
#include "Os/QelVector.h"
#include "Types/QelTypes.h"

// A fixed mapping of a host candidate's address to its outside address.
struct QelIceStaticMapping {
  QelTransportAddress internal;
  QelTransportAddress external;
};

QEL_VECTOR_DECLARE(QelIceStaticMapping)

// Outside addresses of a host candidate's address, into `mapped`.
typedef QelBool (*QelIceStaticMappingCallback)(const QelTransportAddress* host, QelVector_QelTransportAddress* mapped,
                                               void* userData);

struct QelIceSessionOptions {
  QelIceStaticMappingCallback staticMappingCallback;  // or null
  void* staticMappingUserData;
  QelVector_QelIceStaticMapping staticMappings;
  QelUint8 addressFirstPriorities;  // 0: candidate type first
  QelUint8 nat64Discovery;
};

struct QelIceMultimediaSession;
QEL_SHAREDPTR_DECLARE(QelIceMultimediaSession)

struct QelIceMediaStream;
typedef QelIceMediaStream* QelIceMediaStreamPtr;
QEL_VECTOR_DECLARE_PLAIN(QelIceMediaStreamPtr)

struct QelIceMultimediaSession {
  QelMutex lock;            // recursive; also the lock of every stream of the session
  QelCallbackGuard guard;   // entered by the pacing timer's callback
  QelString localUfrag;     // 4 characters
  QelString localPassword;  // 22 characters
  QelUint64 tieBreaker;
  QelTime pacingInterval;  // between two gathering requests or checks of the session
  QelTimer pacingTimer;
  QelTime keepAliveInterval;  // of server-reflexive and pair keep-alives
  QelTime closeDelay;         // before replaced instances and unselected pairs close
  QelWeakPtr_QelIceMultimediaSession self;
  QelVector_QelIceMediaStreamPtr streams;  // a removed stream leaves its slot null
  QelSizeT streamCount;
  QelSizeT pacedStreamCount;  // registered streams with a pacing flag set
  QelSizeT nextPacedIndex;
  QelUint remotePeerReflexiveCounter;  // numbers the foundations of remote peer-reflexive candidates
  QelIceSessionOptions options;
  QelHost stunServer;  // the resolution result while stunServerSet
  QelUint8 stunServerSet;
  const QelSocketAddress* stunServerIpv4;  // into stunServer, or null
  const QelSocketAddress* stunServerIpv6;
  QelUint8 offerer;
  QelUint8 offererKnown;          // cleared by every credential renewal
  QelTimerManager* timerManager;  // of every ICE timer of the session and its streams
  QelAllocator* allocator;
};

// The port of a STUN server given without one.
constexpr QelUint16 QEL_ICE_DEFAULT_STUN_PORT = 3478;

// ceil(bits / 6) characters of the Base64 alphabet from secure random bits.
QelString* QelIceRandomString(QelString* string, QelUint bits, QelAllocator* allocator);

// False, with nothing left allocated, on failure.
QelBool QelIceMultimediaSessionConstruct(QelSharedPtr_QelIceMultimediaSession* session, QelTimerManager* timerManager,
                                         QelAllocator* allocator);
// Drops one reference; the last one destroys the session.
void QelIceMultimediaSessionRelease(QelSharedPtr_QelIceMultimediaSession* session);
// A null name forgets the server. Resolves synchronously; port 0 is 3478.
QelBool QelIceMultimediaSessionSetStunServer(QelIceMultimediaSession* session, const char* hostName, QelUint16 port);
QelBool QelIceMultimediaSessionSetOptions(QelIceMultimediaSession* session, const QelIceSessionOptions* options);
// New ufrag, password and tie-breaker together; the offerer becomes unknown.
QelBool QelIceMultimediaSessionRegenerateCredentials(QelIceMultimediaSession* session);
// Regenerates only while the session still uses these credentials.
QelBool QelIceMultimediaSessionRenewCredentialsIfUsed(QelIceMultimediaSession* session, const QelString* ufrag,
                                                      const QelString* password);
// True, with a warning, while the offerer is unknown.
QelBool QelIceMultimediaSessionGetOfferer(QelIceMultimediaSession* session);
void QelIceMultimediaSessionSetOfferer(QelIceMultimediaSession* session, QelBool offerer);

// Session options with their defaults: no static mappings, candidate-type
// first priorities, NAT64 discovery on.
QelIceSessionOptions* QelIceSessionOptionsConstruct(QelIceSessionOptions* options, QelAllocator* allocator);
void QelIceSessionOptionsDestruct(QelIceSessionOptions* options);

// Streams register themselves when they are constructed and leave when they
// are destroyed; a stream's index is its slot.
QelBool QelIceMultimediaSessionAddStream(QelIceMultimediaSession* session, QelIceMediaStream* stream);
void QelIceMultimediaSessionRemoveStream(QelIceMultimediaSession* session, QelIceMediaStream* stream);
// The pacing flags of a stream; the pacing timer runs while any is set.
void QelIceMultimediaSessionSetStreamGathering(QelIceMultimediaSession* session, QelIceMediaStream* stream,
                                               QelBool flag);
void QelIceMultimediaSessionSetStreamChecking(QelIceMultimediaSession* session, QelIceMediaStream* stream,
                                              QelBool flag);
void QelIceMultimediaSessionSetStreamCheckingStarted(QelIceMultimediaSession* session, QelIceMediaStream* stream,
                                                     QelBool flag);
// The index shared by the host candidates on one IP address of one transport.
QelBool QelIceMultimediaSessionGetAddressIndex(QelIceMultimediaSession* session, const QelTransportAddress* local,
                                               QelUint* index);
// Whether no stream before this one (in session order) that started checking
// has, in its current checking instance, a pair with these foundations.
QelBool QelIceMultimediaSessionIsFirstForFoundations(QelIceMultimediaSession* session, QelIceMediaStream* stream,
                                                     const QelString* localFoundation,
                                                     const QelString* remoteFoundation);
// Frozen pairs with these foundations become Waiting in every other stream
// whose checking started (a nomination with them succeeded).
void QelIceMultimediaSessionUnfreezeFoundations(QelIceMultimediaSession* session, QelIceMediaStream* stream,
                                                const QelString* localFoundation, const QelString* remoteFoundation);
// Warns when two components' selected pairs use different foundations.
void QelIceMultimediaSessionCompareSelectedFoundations(QelIceMultimediaSession* session, QelIceMediaStream* stream);
// Gathering over every stream, waiting until each reported completion; the
// time-out (QEL_TIME_INFINITE: none) stops gathering early.
QelBool QelIceMultimediaSessionDoAddressGathering(QelIceMultimediaSession* session, QelTime timeout);
QelBool QelIceMultimediaSessionDoConnectivityChecking(QelIceMultimediaSession* session, QelTime timeout);
