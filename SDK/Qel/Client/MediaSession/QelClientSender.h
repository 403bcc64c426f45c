// The codec-independent sender of one local source. It owns the source's
// encoder plug-in (chosen from the codec registry by encoding name), hands it
// frames, takes back every encoded packet, stamps it with the stream's RTP
// header and the audio-level extension, protects it with ULP FEC when asked,
// passes it to the session's send path, keeps it for retransmission and
// answers the receivers' NACK and FIR requests.
//
// The sender reaches its media session only through QelClientSenderSession,
// a table the session fills (a test stands in the same way). The sender's
// lock is never held while a plug-in slot, a listener or the session's send
// path runs; the encoder reference taken under the lock keeps the encoder
// alive across those calls.
#pragma once

#include <atomic>

#include "Client/Model/QelSourceDescription.h"
#include "Client/ResourceManager/QelResourceManagerLocalSource.h"
#include "CodecPlugIn/QelCodecPlugIn.h"
#include "MediaConnection/QelMediaConnection.h"
#include "MediaSession/QelClientMediaSessionListeners.h"
#include "MediaSession/QelCodecRegistry.h"
#include "Rtp/QelAba.h"
#include "Rtp/QelEnergyRanker.h"
#include "Rtp/QelFrameTrackers.h"
#include "Rtp/QelRateTracker.h"
#include "Rtp/QelRtpPacketCache.h"
#include "Rtp/QelUlpFec.h"

struct QelClientSender;

enum QelClientSenderStatus : QelInt {
  QEL_CLIENTSENDERSTATUS_OK = 0,
  QEL_CLIENTSENDERSTATUS_NotRegistered = 1,
  QEL_CLIENTSENDERSTATUS_NotConnected = 2,
  QEL_CLIENTSENDERSTATUS_Disabled = 3,
  QEL_CLIENTSENDERSTATUS_Paused = 4,
  QEL_CLIENTSENDERSTATUS_NoEncoder = 5,
  QEL_CLIENTSENDERSTATUS_EncodeFailed = 6,
  QEL_CLIENTSENDERSTATUS_NoConnectionFound = 7,
  QEL_CLIENTSENDERSTATUS_NotShared = 8,
};
// "OK", "Not registered", ...; "?" for any other value.
const char* QelClientSenderStatusGetName(QelInt status);

// One packet for the session's send path.
struct QelClientSenderPacket {
  const QelRtpPacket* header;
  const QelDataBuffer* extension;  // null: none
  const QelDataBuffer* payload;
  const QelList_QelSharedPtr_QelUlpFecPacket* fecPackets;  // null: none
  QelTime captureTime;
  QelBool isRetransmission;
  QelBool isIntra;
  QelUint importance;
  QelUint8 shaperLevel;
  QelUint16 cacheSequence;
  // fecPackets again when the sender drops that list after this call: the
  // session may then take its packets (leaving it empty) rather than copy
  // them. Null otherwise.
  QelList_QelSharedPtr_QelUlpFecPacket* ownedFecPackets;
};

// What the sender needs of its media session.
struct QelClientSenderSessionFunctions {
  // Shapes or sends the packet on the sender's connection; the bytes handed
  // to the network (0 when queued or dropped).
  QelUint (*sendRtp)(void* session, QelClientSender* sender, const QelClientSenderPacket* packet);
  // Constructs in `codec` the FEC codec the session chose for the
  // connection; false when there is none.
  QelBool (*getFecCodec)(void* session, const QelMediaConnection* connection, QelMediaCodec* codec);
  // The payload type the connection binds to the codec; 255 when none.
  QelUint (*getPayloadType)(void* session, const QelMediaConnection* connection, const QelMediaCodec* codec);
  // Constructs in `codec` the RTX codec the connection binds beside the
  // payload type; false when there is none.
  QelBool (*getRtxCodec)(void* session, const QelMediaConnection* connection, QelUint payloadType,
                         QelMediaCodec* codec);
  // Gives the header the connection's own extension elements with zero
  // values, so that its size is final before FEC protects it.
  QelBool (*addDummyExtensionHeaders)(void* session, const QelMediaConnection* connection, QelRtpPacket* header,
                                      const QelDataBuffer* extension);
  // The identifier the connection negotiated for the audio-level extension, 1 to 14, or 0.
  QelUint (*getEnergyExtensionId)(void* session, const QelMediaConnection* connection);
  // The sum of the nominal bit rates of the other senders of interactive audio, non-interactive audio and
  // interactive video that have sent.
  QelUint (*getActiveNominalBitRate)(void* session, const QelClientSender* sender);
  // The sender's last reference is going; userData as given at construction.
  void (*senderDestroyed)(void* session, void* userData);
  // The sender's encoder was installed and configured, or is going; may be null.
  void (*encoderCreated)(void* session, const QelString* sourceId, QelCodecPlugInInstance* encoder);
  void (*encoderDestroyed)(void* session, const QelString* sourceId);
};

struct QelClientSenderSession {
  const QelClientSenderSessionFunctions* functions;
  void* session;  // handed back to every function and to the listeners
  QelCodecRegistry* registry;
  QelClientMediaSessionListeners* listeners;
  QelUsageGuard* guard;
  QelAba* aba;                    // the session's bandwidth adjuster
  QelEnergyRanker* energyRanker;  // of the session's local sources
  // The nodes of the FEC lists a packet carries into the session's queues;
  // null: the sender's own allocator.
  QelAllocator* fecListAllocator;
};

struct QelClientSenderStatistics {
  QelUint inputFrameRate;
  QelUint sentFrameRate;
  QelUint packetsSent;
  QelInt cumulativeLost;  // 24 bits, sign-extended
  QelUint packetsCached;
  QelUint payloadBytesSent;
  QelUint bytesSent;  // with RTP headers, added by the session's send path
  QelUint sendBitRate;
  QelUint firsHonoured;
  QelUint nacksReceived;
  QelUint packetsNacked;
  QelUint packetsRetransmitted;
  QelUint intraStartPacketsSent;
  QelUint reserved1;
  QelTime roundTripTime;  // QEL_TIME_INFINITE until the first receiver report
  QelUint frameWidth;
  QelUint frameHeight;
  QelUint fractionLost;
  QelUint reserved2;
};

struct QelClientSenderLastFir {
  QelBool valid;
  QelUint8 sequence;
  QelTime time;
};

struct QelClientSender {
  const QelEncoderPlugInOwnerFunctions* ownerFunctions;  // first: the encoder's owner is the sender
  QelMutex lock;
  QelInt referenceCount;
  QelSourceDescription sourceDescription;
  QelRtpSenderHeader primaryHeader;
  QelRtpSenderHeader secondaryHeader;
  QelClientSenderStatistics statistics;
  QelRateTracker inputFrameRate;
  QelFrameRateTracker frameRate;
  QelRateTracker sendBitRate;
  QelRtpPacketCache retransmissionCache;
  // What the next cached packet carries, refilled under the lock for every
  // packet so that caching reuses its entries instead of allocating.
  QelMediaPayload cacheStaging;
  QelEnergyRankerCandidate energyCandidate;
  QelInt energy;  // dB of the last audio frame, -96 at start
  QelBool speechFlag;
  QelUlpFecGenerator fecSender;
  QelTime lastFecTime;
  QelMediaCodec* fecCodec;  // blocks allocated on first use; null when none
  QelMediaCodec* rtxCodec;
  QelCodecPlugInInstance* encoder;
  QelCodecPlugInInstance* pendingEncoder;
  QelBool switching;
  QelBool enabled;
  QelBool paused;
  QelBool fecEnabled;
  const void* serverParams;  // passed through to encoders unread
  // The far end's last show request; serverParams points here once one came,
  // so that encoders made later find it.
  QelLocalSourceShowParameters show;
  QelUint targetBitRate;
  QelInt maxBitRateOverride;  // -1 when none
  QelBool hasSent;            // through QelClientSenderHasSent/SetHasSent: read under the session's lock
  QelBool reservationDone;
  QelUint8 payloadType;
  QelClientSenderLastFir lastFir;
  QelMediaConnection connection;
  QelUint intraSlicesQueued;  // intra slices waiting in a shaper of the session
  QelTime lastIntraSendTime;  // of the last intra slice the session sent
  QelUint allocatedBitRate;   // the session's share for the sender, bps
  QelClientSenderSession session;
  void* userData;
  QelAllocator* allocator;
  // 0 audio, 1 interactive video, 2 non-interactive video, 3 other. Through
  // QelClientSenderBandwidthCategory/SetBandwidthCategory: read on the send and
  // bandwidth paths under locks other than the one a change holds.
  QelUint bandwidthCategory;
  // Whether the sender holds a count in its category of the session's bandwidth
  // manager; read and written under the session's connectionsLock only, so that
  // a category change moves exactly the count an enable took.
  QelBool bandwidthCounted;
};

// Count 1. Null, nothing kept, on failure.
QelClientSender* QelClientSenderConstruct(QelClientSender* sender, const QelSourceDescription* source,
                                          const QelClientSenderSession* session, const QelMediaConnection* connection,
                                          void* userData, QelAllocator* allocator);
// A sender in a block of its allocator, freed by the last release.
// Written under the sender's lock and read under the session's source lock,
// so both sides go through an atomic access.
inline QelBool QelClientSenderHasSent(QelClientSender* sender) {
  return std::atomic_ref<QelBool>(sender->hasSent).load(std::memory_order_relaxed);
}
inline void QelClientSenderSetHasSent(QelClientSender* sender, QelBool sent) {
  std::atomic_ref<QelBool>(sender->hasSent).store(sent, std::memory_order_relaxed);
}

inline QelUint QelClientSenderBandwidthCategory(QelClientSender* sender) {
  return std::atomic_ref<QelUint>(sender->bandwidthCategory).load(std::memory_order_relaxed);
}
inline void QelClientSenderSetBandwidthCategory(QelClientSender* sender, QelUint category) {
  std::atomic_ref<QelUint>(sender->bandwidthCategory).store(category, std::memory_order_relaxed);
}

QelClientSender* QelClientSenderCreate(const QelSourceDescription* source, const QelClientSenderSession* session,
                                       const QelMediaConnection* connection, void* userData, QelAllocator* allocator);
void QelClientSenderAcquire(QelClientSender* sender);
void QelClientSenderRelease(QelClientSender* sender);

QelBool QelClientSenderSelectCodec(QelClientSender* sender, const QelMediaCodec* codec, QelUint payloadType);
void QelClientSenderStopEncoder(QelClientSender* sender);
QelClientSenderStatus QelClientSenderEncode(QelClientSender* sender, const QelSharedPtr_QelMediaFrame* frame);
QelUint QelClientSenderSendEncodedFrame(QelClientSender* sender, QelDataBuffer* payload,
                                        const QelEncodedFrameInfo* info, void* opaque, QelBool restart);
void QelClientSenderProcessNack(QelClientSender* sender, QelUint16 sequence);
void QelClientSenderProcessFir(QelClientSender* sender, QelUint8 sequence);
void QelClientSenderProcessReceiverReport(QelClientSender* sender, QelUint value, const QelRtcpReportBlock* report);
QelBool QelClientSenderMarkRetransmitted(QelClientSender* sender, QelUint16 sequence, QelTime time);

// Accessors.
QelCodecPlugInInstance* QelClientSenderAcquireEncoder(QelClientSender* sender);
void QelClientSenderReleaseEncoder(QelCodecPlugInInstance* encoder);
QelUint QelClientSenderGetClockRate(QelClientSender* sender);
QelUint QelClientSenderGetSendBitRate(QelClientSender* sender);
QelBool QelClientSenderIsSending(QelClientSender* sender);
// Only the category: a session that counts the sender moves its count through
// QelClientMediaSessionSetSenderInteractive.
void QelClientSenderSetInteractive(QelClientSender* sender, QelBool interactive);
QelBool QelClientSenderIsSecondarySsrc(QelClientSender* sender, QelUint ssrc);
void QelClientSenderSetRetransmissionCacheSize(QelClientSender* sender, QelUint packets);
void QelClientSenderSetEnabled(QelClientSender* sender, QelBool enabled);
void QelClientSenderSetPaused(QelClientSender* sender, QelBool paused);
void QelClientSenderSetFecEnabled(QelClientSender* sender, QelBool enabled);
void QelClientSenderSetTargetBitRate(QelClientSender* sender, QelUint bitRate);
// Copied under the lock, with the rates read now.
void QelClientSenderGetStatistics(QelClientSender* sender, QelClientSenderStatistics* statistics);

// The bandwidth adjuster's round-trip time in ns, held to 50 ms .. 1 s, as
// NACK and FIR handling use it.
QelTime QelClientSenderClampedRoundTripTime(QelAba* aba);
