// The media session object of one room or call. It owns the media
// connections (one per media description), the senders of the local sources
// and the receivers of the remote ones with their four maps, the bandwidth
// manager whose categories shape the video it sends, the bandwidth adjuster
// and the 100 ms reallocation timer, the decoder cache and the resource
// manager. Connections call back into it on network threads; it reports to
// its owner through the callback table and the eight listener lists.
//
// Locks: the local sources lock guards the local maps and every walk over the
// senders, the remote sources lock the remote maps and the decoder cache, the
// connections lock the connection vector, the enabled-sender counts, the
// start-up state and the reallocation history. No path holds two of them at
// once, and none is held while an owner callback of slots 10 and 11 runs.
#pragma once

#include "Client/ResourceManager/QelResourceManager.h"
#include "MediaSession/QelBandwidthReallocationSnapshot.h"
#include "MediaSession/QelClientMediaSessionListeners.h"
#include "MediaSession/QelClientMediaSessionRelay.h"
#include "MediaSession/QelClientMediaSessionSourceMaps.h"
#include "MediaSession/QelClientMediaSessionStartupState.h"
#include "MediaSession/QelClientMediaSessionUnknownSources.h"
#include "MediaSession/QelClientReceiver.h"
#include "MediaSession/QelClientSender.h"
#include "MediaSession/QelCodecRegistry.h"
#include "MediaSession/QelMediaConnectionEntry.h"
#include "Rtp/QelBandwidthManager.h"

struct QelClientMediaSession;

// The owner's callbacks, all optional. Slots 0 to 12 and 18 get the session's
// user data last; slots 13 to 16 get their own user-data word right after the
// session; slot 17 gets its own word last.
struct QelClientMediaSessionCallbacks {
  // 0: a decoded frame of a remote source.
  void (*mediaReceived)(QelClientMediaSession* session, const QelSourceDescription* source, QelUint ssrc,
                        void* receiverUserData, QelUint payloadType, const QelSharedPtr_QelMediaFrame* frame,
                        void* userData);
  // 1: a connection's transport reported a socket status.
  void (*transportStatus)(QelClientMediaSession* session, const char* status, QelInt isRtcp, QelInt kind,
                          void* userData);
  // 2: true when the owner consumed the received packet.
  QelBool (*rtpReceived)(QelClientMediaSession* session, const QelRtpPacket* header, const QelMediaPayload* payload,
                         QelInt descriptionId, void* userData);
  // 3 and 4: true when the owner handled the request itself.
  QelBool (*nackReceived)(QelClientMediaSession* session, const QelSourceDescription* source,
                          const QelRtcpSubpacket* nack, QelUint16 sequence, void* userData);
  QelBool (*firReceived)(QelClientMediaSession* session, const QelSourceDescription* source, QelUint ssrc,
                         void* userData);
  // 5 and 6: a sender's or receiver's last reference went.
  void (*senderDestroyed)(QelClientMediaSession* session, void* senderUserData, void* userData);
  void (*receiverDestroyed)(QelClientMediaSession* session, void* receiverUserData, void* userData);
  // 7: a sender's packet went to the network or to a shaper.
  void (*packetSent)(QelClientMediaSession* session, const QelSourceDescription* source,
                     const QelClientSenderPacket* packet, QelUint bytes, void* userData);
  // 8: true when the owner asked for the intra frame itself.
  QelBool (*intraRequested)(QelClientMediaSession* session, const QelSourceDescription* source, QelUint ssrc,
                            void* userData);
  // 9: true when the owner registered a source for the SSRC.
  QelBool (*unknownSource)(QelClientMediaSession* session, QelUint ssrc, const QelMediaConnection* connection,
                           QelUint payloadType, void* userData);
  // 10: address gathering ended on every started connection.
  void (*gatheringComplete)(QelClientMediaSession* session, void* userData);
  // 11: connectivity checking ended.
  void (*connectivityComplete)(QelClientMediaSession* session, QelBool success, void* userData);
  // 12: a connection saw packet activity.
  void (*activity)(QelClientMediaSession* session, const QelSocketPacketInfo* info, void* userData);
  // 13 to 16: the resource manager's events.
  void (*encoderConfig)(QelClientMediaSession* session, void* userData, QelUint sourceTag,
                        const QelResourceManagerEncoderSettings* settings, void* encoder);
  void (*sinkConfig)(QelClientMediaSession* session, void* userData, const QelVideoSinkConfiguration* configuration);
  void (*sinkCount)(QelClientMediaSession* session, void* userData, QelUint count);
  void (*resourceUpdate)(QelClientMediaSession* session, void* userData);
  // 17: media a receiver hands to the owner.
  void (*deliverToOwner)(QelClientMediaSession* session, void* a, void* b, void* userData);
  void* encoderConfigUserData;
  void* sinkConfigUserData;
  void* sinkCountUserData;
  void* resourceUpdateUserData;
  void* deliverToOwnerUserData;
  // 18: the remote source has held the loudest rank for a second (once per
  // such period); receiverUserData is the value its registration gave.
  void (*loudestSource)(QelClientMediaSession* session, QelUint ssrc, void* receiverUserData, void* userData);
};

// One receiver in the decoder cache, most recently used first.
struct QelClientMediaSessionCachedDecoder {
  QelClientReceiver* receiver;  // no reference of its own
  QelTime lastPacketTime;
};
QEL_LIST_DECLARE(QelClientMediaSessionCachedDecoder)

constexpr QelTime QEL_CLIENTMEDIASESSION_REALLOCATION_PERIOD = 100000000;  // 100 ms
constexpr QelTime QEL_CLIENTMEDIASESSION_DECODER_EXPIRY = 5000000000;      // 5 s
constexpr QelUint QEL_CLIENTMEDIASESSION_DEFAULT_BANDWIDTH = 100000000;    // bps
constexpr QelUint QEL_CLIENTMEDIASESSION_SOCKET_BUFFER_MINIMUM = 65536;    // bytes
constexpr QelUint QEL_CLIENTMEDIASESSION_MEDIA_TYPES = 3;                  // audio, video, application

struct QelClientMediaSession {
  QelAllocator* allocator;
  QelBool usesIce;
  QelSharedPtr_QelIceMultimediaSession iceSession;  // empty without ICE
  QelRtpSessionOptions connectionOptions;           // handed to every connection
  QelMediaConnectionPrecedence precedence[QEL_CLIENTMEDIASESSION_MEDIA_TYPES];
  QelVector_QelMediaConnectionEntry connections;
  QelBandwidthManager bandwidthManager;
  // Pools of the records that wait in the shapers and of the FEC list nodes
  // they carry: a warm send path takes its blocks from them again and again.
  QelAllocator queuedPackets;
  QelAllocator fecListNodes;
  QelUint targetBitRate[QEL_BANDWIDTHMANAGER_CATEGORIES];
  QelTimer reallocationTimer;
  QelUint nonInteractiveDelayMemory;
  QelUint maxSendBandwidth;
  QelUint ownerBandwidth;  // kept for the room or call only
  QelUint remoteMaxBandwidth;
  QelMutex localSourcesLock;
  QelMutex remoteSourcesLock;
  QelMutex connectionsLock;
  QelUnordered_QelString__QelClientSenderPtr localSourceIds;
  QelUnordered_QelString__QelClientReceiverPtr remoteSourceIds;
  QelUnordered_QelUint__QelClientSenderPtr localSsrcs;
  QelUnordered_QelUint__QelClientReceiverPtr remoteSsrcs;
  QelList_QelClientMediaSessionCachedDecoder decoderCache;
  QelUint decoderCacheLimit;  // 0: no limit by count
  QelUint cachedDecoderCount;
  QelTime decoderExpiry;
  QelString participantId;  // the RTCP CNAME of every local SSRC
  QelString displayName;
  QelUint receiveBufferMinimum;
  QelUint sendBufferMinimum;
  QelAba aba;
  QelRateTracker receiveRate;  // bits, every connection adds what it receives
  QelUsageGuard guard;
  QelTimerManager* timerManager;
  QelClientMediaSessionListeners listeners;
  QelClientMediaSessionCallbacks callbacks;
  QelCodecRegistry* codecRegistry;
  QelSrtpFactory* srtpFactory;
  QelBool destroying;
  void* userData;
  QelClientMediaSessionStartupState startup;
  QelBandwidthReallocationHistory history;
  QelResourceManager resourceManager;
  QelClientMediaSessionUnknownSources unknownSources;
  QelEnergyRanker localEnergyRanker;
  QelEnergyRanker remoteEnergyRanker;
  QelUint abaFeedbackForm;           // 0 older, 1 current, 2 available link bit rate
  QelClientMediaSessionRelay relay;  // under the connections lock
};

// Null, with everything undone, on failure; only an unresolvable STUN server
// name is logged. stunServer may be null; its port is always 3478. The
// resource manager is built from (rmEnabled, rmConfig, rmConstraints), each
// pointer may be null for the defaults.
QelClientMediaSession* QelClientMediaSessionConstruct(QelClientMediaSession* session, const char* participantId,
                                                      const char* displayName, QelBool useIce, const char* stunServer,
                                                      QelCodecRegistry* codecRegistry, QelSrtpFactory* srtpFactory,
                                                      QelTimerManager* timerManager, QelBool rmEnabled,
                                                      const QelResourceManagerConfig* rmConfig,
                                                      const QelResourceManagerConstraints* rmConstraints,
                                                      QelAllocator* allocator, void* userData);
void QelClientMediaSessionDestruct(QelClientMediaSession* session);
// Stops everything that can call back; the owner calls it before it goes.
void QelClientMediaSessionStop(QelClientMediaSession* session);

// Connections.
QelBool QelClientMediaSessionSetMediaDescriptions(QelClientMediaSession* session,
                                                  const QelVector_QelMediaDescription* descriptions);
void QelClientMediaSessionRemoveAllMediaConnections(QelClientMediaSession* session);
void QelClientMediaSessionRemoveMediaConnection(QelClientMediaSession* session, const QelMediaDescription* description);
QelBool QelClientMediaSessionGetMediaDescriptions(QelClientMediaSession* session, QelVector_QelMediaDescription* out);
QelBool QelClientMediaSessionGetMediaConnections(QelClientMediaSession* session, QelVector_QelMediaConnection* out);
QelBool QelClientMediaSessionGetConnectionStatistics(QelClientMediaSession* session,
                                                     QelVector_QelMediaConnectionStatistics* out);
QelBool QelClientMediaSessionGatherAddresses(QelClientMediaSession* session);
QelBool QelClientMediaSessionSetLocalTransportAddresses(QelClientMediaSession* session,
                                                        const QelVector_QelTransportAddress* addresses);
QelBool QelClientMediaSessionConnect(QelClientMediaSession* session, const QelVector_QelMediaDescription* remote,
                                     QelBool assignPayloadTypes);
void QelClientMediaSessionDisconnect(QelClientMediaSession* session);
// The local addresses of the owner's TURN transports, gathered on with every
// later set of local addresses; with relayOnly only relayed candidates are
// gathered. False, with the old settings kept, without memory.
QelBool QelClientMediaSessionSetTurnAddresses(QelClientMediaSession* session, const QelVector_QelTransportAddress* turn,
                                              QelBool relayOnly);
QelBool QelClientMediaSessionSetStunServer(QelClientMediaSession* session, const char* host, QelUint16 port);
void QelClientMediaSessionSetPrecedence(QelClientMediaSession* session, QelInt mediaType, QelInt rtp0, QelInt rtp1,
                                        QelInt rtp2, QelInt rtcp);
void QelClientMediaSessionSetConnectionCodec(QelClientMediaSession* session, QelInt descriptionId,
                                             const QelMediaCodec* codec);
QelBool QelClientMediaSessionSetConnectionReceiveMedia(QelClientMediaSession* session, QelInt descriptionId,
                                                       const QelVector_QelMediaCodec* codecs);
void QelClientMediaSessionSetLocalReceiveMedia(QelClientMediaSession* session);

// Accessors.
// A new handle of the connection whose local description has the id, in
// `out` (constructed either way); false when none has.
QelBool QelClientMediaSessionFindConnection(QelClientMediaSession* session, QelInt descriptionId,
                                            QelMediaConnection* out);
// One of the four precedence values of the connection (3: RTCP); -1 when no
// connection has the id.
QelInt QelClientMediaSessionGetConnectionPrecedence(QelClientMediaSession* session, QelInt descriptionId,
                                                    QelUint which);
QelUint QelClientMediaSessionGetTargetBitRate(QelClientMediaSession* session, QelUint category);
void QelClientMediaSessionSetAbaFeedbackForm(QelClientMediaSession* session, QelUint form);
QelUint QelClientMediaSessionGetOwnerBandwidth(QelClientMediaSession* session);
void QelClientMediaSessionSetOwnerBandwidth(QelClientMediaSession* session, QelUint bps);
QelResourceManager* QelClientMediaSessionGetResourceManager(QelClientMediaSession* session);
QelClientMediaSessionListeners* QelClientMediaSessionGetListeners(QelClientMediaSession* session);

// Connection callbacks (network threads).
void QelClientMediaSessionOnStartupProgress(QelMediaConnectionImpl* connection, QelBool complete, QelBool success);
void QelClientMediaSessionOnSetDestinationComplete(QelMediaConnectionImpl* connection, QelBool success);

// The tables through which senders and receivers reach their session.
QelClientSenderSession QelClientMediaSessionSenderHost(QelClientMediaSession* session);
QelClientReceiverSession QelClientMediaSessionReceiverHost(QelClientMediaSession* session);
// The table through which the session's resource manager asks about its sources.
const QelResourceManagerSessionFunctions* QelClientMediaSessionResourceHost();
