// The media engine's one-to-one call: a counted handle over the call record,
// which drives one signalling session through the call signalling
// interface, hears it through the call listener, keeps the peer as a remote
// participant with its sources and the call's local sources, and reports
// every event to the owning client user's callback table.
//
// The peer and its sources are reported through announcement tokens rooted
// in the connection token, whose last release reports the end: CallEnded is
// raised exactly once, after every removal, whichever thread ends the call
// (a hang-up, a terminate from the peer, or a Connect still running).
// Callbacks that find the call gone do nothing.
#pragma once

#include "Client/Conference/QelActionToken.h"
#include "Client/Conference/QelCallSignalingInterface.h"
#include "Client/Conference/QelClientUser.h"
#include "Client/Conference/QelConferenceSessionMedia.h"
#include "Client/Conference/QelLocalSource.h"
#include "Client/Conference/QelRemoteParticipant.h"
#include "Client/ResourceManager/QelResourceManagerRequests.h"
#include "Client/ResourceManager/QelResourceUpdate.h"
#include "Client/ResourceManager/QelVideoSink.h"
#include "MediaSession/QelClientMediaSession.h"
#include "Os/QelTimeout.h"
#include "Session/QelSessionReasons.h"

enum QelCallEndReason : QelInt {
  QEL_CALLENDREASON_Ended = 0,
  QEL_CALLENDREASON_ConnectionFailed = 1,
  QEL_CALLENDREASON_ConnectionLost = 2,
  QEL_CALLENDREASON_ParticipantBusy = 3,
  QEL_CALLENDREASON_ParticipantRejected = 4,
  QEL_CALLENDREASON_ParticipantEnded = 5,
  QEL_CALLENDREASON_MiscError = 6,
};

enum QelCallConnectState : QelInt {
  QEL_CALLCONNECTSTATE_Idle = 0,
  QEL_CALLCONNECTSTATE_Connecting = 1,
  QEL_CALLCONNECTSTATE_Connected = 2,
  QEL_CALLCONNECTSTATE_Ended = 3,
};

// The end reason of a technology's termination reason.
QelCallEndReason QelCallEndReasonFromTerminateReason(QelSessionTerminateReason reason);

struct QelCallImpl;
QEL_SHAREDPTR_DECLARE(QelCallImpl)

// The public call object's resource-manager hooks; each gets the call's
// user data last.
typedef void (*QelCallEncoderConfigurationCallback)(const QelCall* call, QelUint sourceTag,
                                                    const QelResourceManagerEncoderSettings* settings, void* encoder,
                                                    void* userData);
typedef void (*QelCallReconfigureCallback)(const QelCall* call, void* userData);
typedef void (*QelCallSinkConfigurationCallback)(const QelCall* call, const QelVideoSinkConfiguration* configuration,
                                                 void* userData);
typedef void (*QelCallSinkCountCallback)(const QelCall* call, QelUint count, void* userData);

struct QelCallImpl {
  // The listeners the technology and the sources receive, in this order;
  // the call listener is the record's address.
  QelCallListener callListener;
  QelLocalSourceListener localSourceListener;
  QelRemoteSourceOwner remoteSourceOwner;
  QelWeakPtr_QelCallImpl self;
  // Held while the peer's sources change or are torn down, so an update
  // racing the end never adds a source to a peer that was already emptied.
  QelMutex peerLock;
  QelMutex lock;  // guards every member below but the media session
  QelClientMediaSession session;
  QelBool hasSession;
  QelConferenceSessionMedia sessionMedia;
  QelConferenceMedia* media;  // the session's, or one the user provides
  QelVector_QelLocalSource localSources;
  QelVector_QelTransportAddress pendingAddresses;
  QelVector_QelMediaDescription localMediaDescriptions;
  QelInt addressMode;  // -1 defer, 0 refuse, otherwise apply
  QelUint nextLocalSourceNumber;
  QelBool autoShow;
  QelCallConnectState connectState;
  QelActionToken connection;
  QelCallEndReason endReason;
  QelRemoteParticipant peer;
  QelTimeout watchdog;
  QelBool hasWatchdog;
  QelTime lastWatchdogKick;  // monotonic ns
  QelTime lastMediaTime;
  QelCallEncoderConfigurationCallback encoderConfigHook;
  QelCallReconfigureCallback resourceUpdateHook;
  QelCallSinkConfigurationCallback sinkConfigHook;
  QelCallSinkCountCallback sinkCountHook;
  QelCallSignalingInterface* signaling;  // one reference
  QelClientUser* clientUser;
  QelAllocator* allocator;
  void* userData;
};

// A call over a technology's call interface (the caller keeps its own
// reference): incoming calls, and the two outgoing forms below. Null
// without memory or when its media session cannot be built.
QelCall* QelCallConstructFromSignaling(QelCall* call, QelClientUser* user, QelCallSignalingInterface* signaling,
                                       QelAllocator* allocator);
// Asks the user's technology for a call to `address`, then gives the call's
// session the user's media descriptions and starts gathering; null when
// either fails.
QelCall* QelCallConstructOutgoing(QelCall* call, QelClientUser* user, const QelString* address,
                                  QelAllocator* allocator);
// The public layer's names: a call to a peer, and its session id.
QelCall* QelCallCreate(QelCall* call, QelClientUser* user, const char* peer, QelAllocator* allocator);
QelBool QelCallGetId(const QelCall* call, QelString* id);

// Sends the local description and the initiate (our side controls ICE).
QelBool QelCallStart(const QelCall* call);
// Binds the incoming session, sends the local description and the accept
// (the peer controls ICE), then connects; false on a second accept.
QelBool QelCallAccept(const QelCall* call);
// Terminate: false for a rejected incoming call although it was sent.
QelBool QelCallReject(const QelCall* call);
QelBool QelCallHangUp(const QelCall* call);
const QelContact* QelCallGetPeerInfo(const QelCall* call);
// A counted copy of the peer while connected; false otherwise.
QelBool QelCallGetPeer(const QelCall* call, QelRemoteParticipant* peer);
QelCallConnectState QelCallGetConnectState(const QelCall* call);
void QelCallSetUserData(const QelCall* call, void* userData);
void* QelCallGetUserData(const QelCall* call);

QelBool QelCallCreateLocalSource(const QelCall* call, QelLocalSource* source, QelSourceType type, const char* name,
                                 void* deviceContext);
// Appends counted copies of the running local sources.
QelBool QelCallGetLocalSources(const QelCall* call, QelVector_QelLocalSource* sources);

// Media descriptions: the session's, the prepared ones, the peer's.
QelBool QelCallGetMediaDescriptions(const QelCall* call, QelVector_QelMediaDescription* descriptions);
QelBool QelCallSetLocalMediaDescriptions(const QelCall* call, const QelVector_QelMediaDescription* descriptions);
// Hands the prepared descriptions to the session and starts gathering.
QelBool QelCallApplyLocalMediaDescriptions(const QelCall* call);
QelBool QelCallGetLocalMediaDescriptions(const QelCall* call, QelVector_QelMediaDescription* descriptions);
QelBool QelCallGetRemoteMediaDescriptions(const QelCall* call, QelVector_QelMediaDescription* descriptions);
// Applied, kept until the peer says whether it takes address updates, or
// refused (false), by the address mode.
QelBool QelCallSetLocalTransportAddresses(const QelCall* call, const QelVector_QelTransportAddress* addresses);
QelBool QelCallGetConnectionStatistics(const QelCall* call, QelVector_QelMediaConnectionStatistics* statistics);

// The session's figures; without a session of its own -1 or 0.
QelInt QelCallGetAvailableBandwidth(const QelCall* call);
QelUint QelCallGetTotalRate(const QelCall* call);
QelUint QelCallGetReceiveRate(const QelCall* call);
QelUint QelCallGetCategoryRate(const QelCall* call, QelSourceType category);
QelUint QelCallGetCategoryReceiveRate(const QelCall* call, QelSourceType category);
QelUint QelCallGetRemoteMaxBandwidth(const QelCall* call);

// The resource manager's events, handed to the public call object.
void QelCallSetEncoderConfigurationCallback(const QelCall* call, QelCallEncoderConfigurationCallback callback);
void QelCallSetReconfigureCallback(const QelCall* call, QelCallReconfigureCallback callback);
void QelCallSetSinkConfigurationCallback(const QelCall* call, QelCallSinkConfigurationCallback callback);
void QelCallSetSinkCountCallback(const QelCall* call, QelCallSinkCountCallback callback);
// The call's video sinks, forwarded to the session's resource manager;
// false without a session.
QelBool QelCallUpdateVideoSinkConstraints(const QelCall* call, const QelVideoSinkConstraints* constraints);
QelBool QelCallRemoveVideoSinkConstraints(const QelCall* call, const QelVideoSinkKey* key);
// After a rendering update: the manager works the sinks' constraints again.
QelBool QelCallProcessVideoSinkConstraints(const QelCall* call);
QelBool QelCallSetMaxSinkCount(const QelCall* call, QelUint count);
QelBool QelCallClearMaxSinkCount(const QelCall* call);
