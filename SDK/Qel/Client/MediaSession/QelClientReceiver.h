// The codec-independent receiver of one remote source. It chooses a decoder
// plug-in per payload type (from the codec registry by encoding name),
// repairs losses through RTX and ULP FEC, asks for intra frames and
// retransmissions on its decoder's behalf, maps RTP timestamps to elapsed
// and wall-clock times, ranks audio sources by energy, keeps reception
// statistics and hands every decoded frame to its media session.
//
// The receiver reaches its media session only through
// QelClientReceiverSession, a table the session fills (a test stands in the
// same way). The receiver's lock is never held while a decoder slot, a
// listener or a session function runs.
#pragma once

#include "Client/Model/QelSourceDescription.h"
#include "CodecPlugIn/QelCodecPlugIn.h"
#include "MediaConnection/QelMediaConnection.h"
#include "MediaSession/QelClientMediaSessionListeners.h"
#include "MediaSession/QelCodecRegistry.h"
#include "Rtp/QelEnergyRanker.h"
#include "Rtp/QelFrameTrackers.h"
#include "Rtp/QelRateTracker.h"
#include "Rtp/QelRtcpRecords.h"
#include "Rtp/QelUlpFecReceiver.h"

struct QelClientReceiver;

// A payload type that carries nothing for the current one.
constexpr QelUint QEL_CLIENTRECEIVER_NO_PAYLOAD_TYPE = 257;

// The feedback a receiver asks of its connection's RTCP session, for the
// source's primary SSRC.
enum QelClientReceiverFeedback : QelInt {
  QEL_CLIENTRECEIVERFEEDBACK_SendFir = 0,
  QEL_CLIENTRECEIVERFEEDBACK_ClearFir,
  QEL_CLIENTRECEIVERFEEDBACK_IsFirPending,
  QEL_CLIENTRECEIVERFEEDBACK_SendNack,          // value: the sequence number
  QEL_CLIENTRECEIVERFEEDBACK_ClearNack,         // value: the sequence number
  QEL_CLIENTRECEIVERFEEDBACK_IsNackPending,     // value: the sequence number
  QEL_CLIENTRECEIVERFEEDBACK_ClearNacks,        // value: first, end: last
  QEL_CLIENTRECEIVERFEEDBACK_ClearNacksBefore,  // value: the sequence number
  QEL_CLIENTRECEIVERFEEDBACK_ClearAllNacks,
  QEL_CLIENTRECEIVERFEEDBACK_SetNackWindow,  // value: packets
  QEL_CLIENTRECEIVERFEEDBACK_GetNackCount,
  QEL_CLIENTRECEIVERFEEDBACK_GetLossFraction,
};

struct QelClientReceiverSessionFunctions {
  // Constructs in `codec` the codec the connection binds to the payload type; false when none.
  QelBool (*getCodec)(void* session, const QelMediaConnection* connection, QelUint payloadType, QelMediaCodec* codec);
  // The payload types carrying RTX for `payloadType` and FEC on the connection; 257 when none.
  QelUint (*getRtxPayloadType)(void* session, const QelMediaConnection* connection, QelUint payloadType);
  QelUint (*getFecPayloadType)(void* session, const QelMediaConnection* connection);
  // Runs one feedback operation; its truth or count. Sending a FIR goes to
  // the session's override when it has one.
  QelUint (*feedback)(void* session, const QelMediaConnection* connection, const QelSourceDescription* source,
                      QelClientReceiverFeedback operation, QelUint ssrc, QelUint value, QelUint end);
  // A decoded frame; false when the session no longer takes frames.
  QelBool (*mediaDelivered)(void* session, const QelSourceDescription* source, QelUint ssrc, void* userData,
                            QelUint payloadType, const QelSharedPtr_QelMediaFrame* frame);
  // The source has been the loudest for a second.
  void (*loudestSpeaker)(void* session, QelUint ssrc, void* userData);
  // The receiver's last reference is going.
  void (*receiverDestroyed)(void* session, void* userData);
};

struct QelClientReceiverSession {
  const QelClientReceiverSessionFunctions* functions;
  void* session;
  QelCodecRegistry* registry;
  QelClientMediaSessionListeners* listeners;
  QelUsageGuard* guard;
  QelEnergyRanker* energyRanker;  // of the session's remote sources
};

struct QelClientReceiverStatistics {
  QelUint bytesReceived;
  QelUint payloadBytesReceived;
  QelUint packetsReceived;
  QelUint decoderCounters[QEL_DECODER_PLUGIN_COUNTERS];
  QelUint firsSent;
  QelUint nacksSent;
  QelUint newNacksSent;
  QelUint nackCount;  // the RTCP session's, at copy time
  QelUint packetFrameRate;
  QelUint decodedFrameRate;
  QelUint decodedNotInterpolatedFrameRate;
  QelUint deliveredFrameRate;
  QelUint deliveredNotInterpolatedFrameRate;
  QelUint packetRate;
  QelUint bitRate;
  QelUint frameWidth;
  QelUint frameHeight;
  QelUint lostPackets;
  QelUint concealedFrames;
  QelUint fecRecovered;
  QelUint lossFraction;  // the RTCP session's, at copy time
};

struct QelClientReceiver {
  const QelDecoderPlugInOwnerFunctions* ownerFunctions;  // first: the decoder's owner is the receiver
  QelMutex lock;
  QelSourceDescription sourceDescription;
  QelClientReceiverStatistics statistics;
  QelFrameRateTracker packetFrameRate;
  QelRateTracker decodedRate;
  QelRateTracker decodedNotInterpolatedRate;
  QelRateTracker deliveredRate;
  QelRateTracker deliveredNotInterpolatedRate;
  QelRateTracker packetRate;
  QelRateTracker bitRate;
  QelEnergyRankerCandidate energyCandidate;
  QelUlpFecReceiver fecReceiver;
  QelBool speechFlag;
  QelString name;
  QelCodecPlugInInstance* decoder;
  QelBool switching;
  QelUint decoderPayloadType;
  QelUint rtxPayloadType;
  QelUint fecPayloadType;
  QelTime senderReportTime;
  QelUint senderReportRtpTimestamp;
  QelTime elapsedTime;
  QelUint lastElapsedTimestamp;
  QelInt referenceCount;
  QelClientReceiverSession session;
  void* userData;
  QelAllocator* allocator;
  QelMediaConnection connection;
  QelString selectedSourceId;
  QelTime rankChangeTime;
};

// Count 1. Null, nothing kept, on failure.
QelClientReceiver* QelClientReceiverConstruct(QelClientReceiver* receiver, const QelSourceDescription* source,
                                              const QelClientReceiverSession* session,
                                              const QelMediaConnection* connection, void* userData,
                                              QelAllocator* allocator);
// A receiver in a block of its allocator, freed by the last release.
QelClientReceiver* QelClientReceiverCreate(const QelSourceDescription* source, const QelClientReceiverSession* session,
                                           const QelMediaConnection* connection, void* userData,
                                           QelAllocator* allocator);
void QelClientReceiverAcquire(QelClientReceiver* receiver);
void QelClientReceiverRelease(QelClientReceiver* receiver);

QelBool QelClientReceiverSetName(QelClientReceiver* receiver, const char* name);
void QelClientReceiverReceivePacket(QelClientReceiver* receiver, const QelMediaConnection* connection,
                                    const QelRtpPacket* header, const QelMediaPayload* payload);
// With a reference for the caller, or null.
QelCodecPlugInInstance* QelClientReceiverGetDecoder(QelClientReceiver* receiver, const QelMediaConnection* connection,
                                                    QelUint payloadType, QelBool isSecondary);
void QelClientReceiverClearDecoder(QelClientReceiver* receiver);
QelBool QelClientReceiverProcessMedia(QelClientReceiver* receiver, const QelSharedPtr_QelMediaFrame* frame);
QelBool QelClientReceiverCalculateEnergy(QelClientReceiver* receiver, const QelSharedPtr_QelMediaFrame* frame);
void QelClientReceiverProcessSenderReport(QelClientReceiver* receiver, const QelRtcpSr* report);
QelTime QelClientReceiverGetElapsedTime(QelClientReceiver* receiver, QelUint rtpTimestamp, QelUint clockRate);
QelTime QelClientReceiverGetPresentationTime(QelClientReceiver* receiver, QelUint rtpTimestamp);
void QelClientReceiverSendFir(QelClientReceiver* receiver);
void QelClientReceiverClearFir(QelClientReceiver* receiver);
QelBool QelClientReceiverSendNack(QelClientReceiver* receiver, QelUint16 sequence);
QelBool QelClientReceiverClearNack(QelClientReceiver* receiver, QelUint16 sequence);
QelBool QelClientReceiverClearNacks(QelClientReceiver* receiver, QelUint16 first, QelUint16 last);
QelBool QelClientReceiverClearNacksBefore(QelClientReceiver* receiver, QelUint16 sequence);
void QelClientReceiverGetStatistics(QelClientReceiver* receiver, QelClientReceiverStatistics* statistics);
QelBool QelClientReceiverSetSelected(QelClientReceiver* receiver, QelBool selected);
QelUint QelClientReceiverGetDecoderPixelRateFactor(QelClientReceiver* receiver);
QelUint QelClientReceiverGetClockRate(QelClientReceiver* receiver);
// 2 RTX, 1 FEC, 0 media.
QelUint QelClientReceiverGetPayloadTypeKind(QelClientReceiver* receiver, QelUint payloadType);
