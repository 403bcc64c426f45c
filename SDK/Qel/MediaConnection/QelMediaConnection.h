// A media connection: the RTP and RTCP traffic of one media description
// between this endpoint and one peer. It owns the RTP session that moves the
// packets (over its own sockets or over an ICE media stream), keeps its local
// description truthful (candidates, ICE credentials, payload types, SRTP
// key), stamps the product's TFRC and session-sequence header extensions on
// every packet it sends, turns received extension elements into media
// payload entries, and counts and rates its traffic.
//
// Connections are shared through counted handles; the last handle destroys
// the connection.
#pragma once

#include "Ice/QelIceMultimediaSession.h"
#include "Ice/QelIceTypes.h"
#include "Media/QelMediaDescription.h"
#include "Media/QelMediaFrame.h"
#include "Media/QelRtpMediaModule.h"
#include "Os/QelDataBufferKeeper.h"
#include "Os/QelMutex.h"
#include "Rtp/QelAba.h"
#include "Rtp/QelRateTracker.h"
#include "Rtp/QelRtpExtensionHeader.h"
#include "Rtp/QelUlpFec.h"
#include "RtpSession/QelRtpSession.h"

// The identifiers of the product's extensions live in this order.
enum QelMediaConnectionExtension : QelInt {
  QEL_MEDIACONNECTIONEXTENSION_Tfrc = 0,
  QEL_MEDIACONNECTIONEXTENSION_SessionSequence = 1,
  QEL_MEDIACONNECTIONEXTENSION_Energy = 2,
  QEL_MEDIACONNECTIONEXTENSION_SelSourceIdentifier = 3,
  QEL_MEDIACONNECTIONEXTENSION_SelSourceGeneration = 4,
};
constexpr QelUint QEL_MEDIACONNECTION_EXTENSION_COUNT = 5;
// An extension identifier that was not negotiated (valid ones are 1 to 14).
constexpr QelUint8 QEL_MEDIACONNECTION_EXTENSION_ID_NONE = 15;

// Indices of the four precedence values: RTP packets of kind 0, 1, 2, then RTCP.
constexpr QelUint QEL_MEDIACONNECTION_PRECEDENCE_COUNT = 4;
constexpr QelUint QEL_MEDIACONNECTION_PRECEDENCE_RTCP = 3;

constexpr QelUint QEL_MEDIACONNECTION_DELAY_SAMPLES = 60;

// Delays of the connection's own, read for statistics.
struct QelMediaConnectionDelaySamples {
  QelTime samples[QEL_MEDIACONNECTION_DELAY_SAMPLES];
  QelUint count;
  QelUint next;
};

// Counters of the connection, copied out by QelMediaConnectionGetStatistics.
struct QelMediaConnectionStatisticsBlock {
  QelInt descriptionId;
  QelInt mediaType;
  QelUint packetsReceived;  // counted by the media session
  QelUint packetsSent;      // QelMediaConnectionSendRtp calls
  QelUint reserved1[2];
  QelUint roundTripTime;  // µs; the media session stores its estimate here
  QelUint reserved2[4];
};

struct QelMediaConnectionImpl {
  QelMediaDescription localDescription;
  QelMediaDescription* remoteDescription;  // owned; null until the first connect
  QelRtpSession rtpSession;
  QelRtpExtensionHeaderParser extensionHandlers;  // slot i for identifier i + 1
  QelRateTracker sendRate;                        // bits
  QelRateTracker receiveRate;                     // bits, fed by the media session
  QelUint wantedReceiveBufferSize;
  QelUint wantedSendBufferSize;
  QelUint8 connected;
  QelAllocator* allocator;
  QelUint receiverSsrc;
  QelString cname;
  QelString name;
  void* owner;
  QelUint8 enabled;
  QelUint16 extensionIdMask;  // bit (id - 1) for every id learned or set
  QelUint8 extensionIds[QEL_MEDIACONNECTION_EXTENSION_COUNT];
  QelString remoteAddressText;  // cached for log lines
  QelInt precedence[QEL_MEDIACONNECTION_PRECEDENCE_COUNT];
  QelMediaConnectionStatisticsBlock statistics;
  QelInt referenceCount;
  QelUint8 starting;
  QelUint8 checking;
  QelIceInstanceReference iceInstance;
  QelMediaConnectionDelaySamples delaySamples;
  QelMutex lock;  // the two descriptions, the cached text, payload-type work
  // The media payload of the packet being received, refilled packet after
  // packet so that its nodes and extension blocks are reused; whoever sets
  // receivedEntriesBusy (atomically) has it, the others build their own.
  QelMediaPayload receivedEntries;
  QelUint8 receivedEntriesBusy;
  // The extension block of the packet last sent, for the next one.
  QelDataBufferKeeper sentBlock;
};

// A counted handle; empty when impl is null.
struct QelMediaConnection {
  QelMediaConnectionImpl* impl;
};
QEL_VECTOR_DECLARE(QelMediaConnection)

// One RTP packet waiting in the media session's send shaper.
struct QelMediaConnectionPacket {
  QelMediaConnectionImpl* connection;  // no reference taken
  QelRtpPacket header;
  QelDataBuffer extension;  // meaningful only with hasExtension
  QelUint8 hasExtension;
  QelDataBuffer payload;
  QelSharedPtr_QelMediaFrame frame;  // the frame the packet was cut from; meaningful only with hasFrame
  QelUint8 hasFrame;
  QelMediaCodec codec;  // meaningful only with hasCodec
  QelUint8 hasCodec;
  QelList_QelSharedPtr_QelUlpFecPacket fecPackets;  // meaningful only with hasFecPackets
  QelUint8 hasFecPackets;
  QelUint ssrc;
  QelTime time;  // QEL_TIME_INFINITE when none
  QelInt kind;   // 0, 1 or 2: selects the precedence
  QelUint8 option1;
  QelUint8 option2;
  QelUint optionValue;
  QelAllocator* allocator;
};

// The addresses and interface one component (0 RTP, 1 RTCP) runs over.
struct QelMediaConnectionInfo {
  QelInt descriptionId;
  QelInt component;
  QelInt mediaType;
  QelUint8 hasAddresses;  // built from a selected pair of addresses
  QelUint8 busy;          // start-up or ICE checks in progress
  QelUint8 localAddressPresent;
  QelUint8 secondRemoteAddressPresent;
  QelUint8 secondLocalAddressPresent;
  QelUint8 remoteAddressPresent;
  QelSocketAddress localAddress;
  QelSocketAddress secondRemoteAddress;
  QelSocketAddress secondLocalAddress;
  QelSocketAddress remoteAddress;
  QelString localAddressText;
  QelString secondRemoteAddressText;
  QelString secondLocalAddressText;
  QelString remoteAddressText;
  QelUint interfaceType;  // a QelNetworkInterfaceType; 6 when no interface holds the local address
  QelString interfaceName;
  QelString addressTypeName;  // of the local address's transport ("UDP")
  QelString transportName;    // the transport's own name ("UDP")
  QelAllocator* allocator;
};
QEL_VECTOR_DECLARE(QelMediaConnectionInfo)

constexpr QelUint QEL_MEDIACONNECTION_SESSION_COUNTERS = 16;

struct QelMediaConnectionStatistics {
  QelInt descriptionId;
  QelInt mediaType;
  QelUint packetsReceived;
  QelUint packetsSent;
  QelUint receiveRate;    // bit/s over the last second
  QelUint sendRate;       // bit/s over the last second
  QelUint roundTripTime;  // µs
  QelTime connectionDelayAverage;
  QelTime connectionDelayMaximum;
  QelTime sendDelayAverage;
  QelTime sendDelayMaximum;
  QelUint64 sessionCounters[QEL_MEDIACONNECTION_SESSION_COUNTERS];
};
QEL_VECTOR_DECLARE_PLAIN(QelMediaConnectionStatistics)

// Handles.
// Null, nothing allocated, on failure.
QelMediaConnection* QelMediaConnectionConstruct(QelMediaConnection* connection, const QelRtpSessionOptions* options,
                                                const QelMediaDescription* localDescription,
                                                const QelMediaDescription* remoteDescription, const char* cname,
                                                const char* name, QelUint receiverSsrc,
                                                const QelSharedPtr_QelIceMultimediaSession* iceSession,
                                                QelRateTracker* sessionRateTracker, void* owner,
                                                QelAllocator* allocator);
void QelMediaConnectionDestruct(QelMediaConnection* connection);
QelMediaConnection* QelMediaConnectionConstructDefault(QelMediaConnection* connection);
QelMediaConnection* QelMediaConnectionConstructCopy(QelMediaConnection* connection, const QelMediaConnection* other);
// Null when the implementation is already being destroyed.
QelMediaConnection* QelMediaConnectionConstructFromImpl(QelMediaConnection* connection, QelMediaConnectionImpl* impl);
QelMediaConnection* QelMediaConnectionAssign(QelMediaConnection* connection, const QelMediaConnection* other);
QelBool QelMediaConnectionEqual(const QelMediaConnection* connection, const QelMediaConnection* other);
QelMediaConnectionImpl* QelMediaConnectionImplConstruct(
    QelMediaConnectionImpl* impl, const QelRtpSessionOptions* options, const QelMediaDescription* localDescription,
    const QelMediaDescription* remoteDescription, const char* cname, const char* name, QelUint receiverSsrc,
    const QelSharedPtr_QelIceMultimediaSession* iceSession, QelRateTracker* sessionRateTracker, void* owner,
    QelAllocator* allocator);
void QelMediaConnectionImplDestruct(QelMediaConnectionImpl* impl);

// Life cycle.
QelBool QelMediaConnectionOpen(QelMediaConnection* connection, QelBool* startedAtOnce);
QelBool QelMediaConnectionConnect(QelMediaConnection* connection, const QelMediaDescription* remoteDescription,
                                  QelBool assignPayloadTypes, QelBool localIsOfferer, QelBool* connectedNow);
QelBool QelMediaConnectionIsConnected(const QelMediaConnection* connection);  // false for an empty handle
void QelMediaConnectionMarkConnected(QelMediaConnection* connection);
QelBool QelMediaConnectionIsEnabled(const QelMediaConnection* connection);  // false for an empty handle
void QelMediaConnectionEnable(QelMediaConnection* connection);
void QelMediaConnectionDisable(QelMediaConnection* connection);
void QelMediaConnectionStop(QelMediaConnection* connection);

// Sending. The size on the wire (header with extension + payload + 28), 0
// when nothing was sent. fecPackets: the FEC packets protecting the packet,
// or null.
QelSizeT QelMediaConnectionSendRtp(QelMediaConnection* connection, const QelRtpPacket* header,
                                   const QelDataBuffer* extension, const QelDataBuffer* payload, QelTime time,
                                   QelInt kind, QelAba* aba, const QelList_QelSharedPtr_QelUlpFecPacket* fecPackets);
// Gives the header the extension block SendRtp will add, with zero values,
// so that its size is final. False on failure.
QelBool QelMediaConnectionAddDummyExtensionHeaders(QelMediaConnection* connection, QelRtpPacket* header,
                                                   const QelDataBuffer* extension);
void QelMediaConnectionSetPrecedence(QelMediaConnection* connection, QelInt kind0, QelInt kind1, QelInt kind2,
                                     QelInt rtcp);
// position: a QelMediaConnectionExtension; id 1 to 14. False otherwise.
QelBool QelMediaConnectionSetExtensionId(QelMediaConnection* connection, QelInt position, QelUint id);

// Payload types and receive codecs.
QelBool QelMediaConnectionSetLocalReceiveMedia(QelMediaConnection* connection, const QelVector_QelMediaCodec* codecs);
QelBool QelMediaConnectionUpdateLocalReceiveMedia(QelMediaConnection* connection,
                                                  const QelVector_QelMediaCodec* codecs);
void QelMediaConnectionAssignPayloadTypes_(QelMediaConnectionImpl* impl);
void QelMediaConnectionGenerateKeys_(QelMediaConnectionImpl* impl);
// Copies the local description under the connection's lock; false without memory.
QelBool QelMediaConnectionGetLocalDescription(QelMediaConnection* connection, QelMediaDescription* out);

// Sources, profiles, counters and texts.
QelBool QelMediaConnectionRemoveLocalSource(QelMediaConnection* connection, QelUint ssrc, const char* reason);
QelInt QelMediaConnectionGetProfile(QelMediaConnection* connection);
QelInt QelMediaConnectionGetRtpProfile(QelMediaConnection* connection);
void QelMediaConnectionCountReceivedPacket(QelMediaConnection* connection);
// The media session's round-trip estimate (µs), stored when feedback arrives.
void QelMediaConnectionSetRoundTripTime(QelMediaConnection* connection, QelUint roundTripTime);
void QelMediaConnectionUpdateSendRate(QelMediaConnection* connection, QelUint bits, QelTime time);
void QelMediaConnectionUpdateReceiveRate(QelMediaConnection* connection, QelUint bits, QelTime time);
// Valid until the next connect or stop.
const char* QelMediaConnectionGetRemoteAddressText(QelMediaConnection* connection);
// Runs the handlers registered for the elements of a received packet's
// extension, adding their entries to the payload; true when one used its element.
QelBool QelMediaConnectionParseExtension(QelMediaConnection* connection, const QelRtpPacket* packet,
                                         QelMediaPayload* payload);

// Feedback, forwarded to the RTCP session.
QelBool QelMediaConnectionSendFir(QelMediaConnection* connection, QelUint ssrc);
QelBool QelMediaConnectionIsSendingFir(QelMediaConnection* connection, QelUint ssrc);
QelBool QelMediaConnectionClearFir(QelMediaConnection* connection, QelUint ssrc);
QelBool QelMediaConnectionSendNack(QelMediaConnection* connection, QelUint ssrc, QelUint16 sequence);
QelBool QelMediaConnectionIsNackPending(QelMediaConnection* connection, QelUint ssrc, QelUint16 sequence);
QelBool QelMediaConnectionClearNack(QelMediaConnection* connection, QelUint ssrc, QelUint16 sequence);
QelBool QelMediaConnectionClearNacks(QelMediaConnection* connection, QelUint ssrc, QelUint16 first, QelUint16 end);
QelBool QelMediaConnectionClearNacksBefore(QelMediaConnection* connection, QelUint ssrc, QelUint16 sequence);
QelBool QelMediaConnectionSetNackHistory(QelMediaConnection* connection, QelUint ssrc, QelUint length);
QelUint QelMediaConnectionGetNackCount(QelMediaConnection* connection, QelUint ssrc);
QelUint QelMediaConnectionGetLossFraction(QelMediaConnection* connection, QelUint ssrc);
QelBool QelMediaConnectionSendShow(QelMediaConnection* connection, QelUint ssrc,
                                   const QelVector_QelRtcpShowParameter* entries);
QelBool QelMediaConnectionClearFeedback(QelMediaConnection* connection, QelUint ssrc);
QelBool QelMediaConnectionRemoveRemoteSource(QelMediaConnection* connection, QelUint ssrc);

// The same one level down, on the RTP session.
QelBool QelRtpSessionSendFir(QelRtpSession* session, QelUint ssrc);
QelBool QelRtpSessionIsFirPending(QelRtpSession* session, QelUint ssrc);
QelBool QelRtpSessionClearFir(QelRtpSession* session, QelUint ssrc);
QelBool QelRtpSessionSendNack(QelRtpSession* session, QelUint ssrc, QelUint16 sequence);
QelBool QelRtpSessionIsNackPending(QelRtpSession* session, QelUint ssrc, QelUint16 sequence);
QelBool QelRtpSessionClearNack(QelRtpSession* session, QelUint ssrc, QelUint16 sequence);
QelBool QelRtpSessionClearNacks(QelRtpSession* session, QelUint ssrc, QelUint16 first, QelUint16 end);
QelBool QelRtpSessionClearNacksBefore(QelRtpSession* session, QelUint ssrc, QelUint16 sequence);
QelBool QelRtpSessionSetNackHistory(QelRtpSession* session, QelUint ssrc, QelUint length);
QelUint QelRtpSessionGetNackCount(QelRtpSession* session, QelUint ssrc);
QelUint QelRtpSessionGetLossFraction(QelRtpSession* session, QelUint ssrc);
QelBool QelRtpSessionSendShow(QelRtpSession* session, QelUint ssrc, const QelVector_QelRtcpShowParameter* entries);
QelBool QelRtpSessionClearFeedback(QelRtpSession* session, QelUint ssrc);
QelBool QelRtpSessionRemoveRemoteMember(QelRtpSession* session, QelUint ssrc);
QelBool QelRtpSessionSetLocalReceiver(QelRtpSession* session, QelUint ssrc);
QelBool QelRtpSessionGetLocalReceiver(QelRtpSession* session, QelUint* ssrc);

// Addresses the RTP session runs over. Each constructs the out address
// when it returns true, and leaves it raw otherwise.
QelBool QelRtpSessionGetRtpLocalAddress(QelRtpSession* session, QelTransportAddress* address);
QelBool QelRtpSessionGetRtpRemoteAddress(QelRtpSession* session, QelTransportAddress* address);
QelBool QelRtpSessionGetRtpSecondLocalAddress(QelRtpSession* session, QelTransportAddress* address);
QelBool QelRtpSessionGetRtpSecondRemoteAddress(QelRtpSession* session, QelTransportAddress* address);
QelBool QelRtpSessionGetRtcpLocalAddress(QelRtpSession* session, QelTransportAddress* address);
QelBool QelRtpSessionGetRtcpRemoteAddress(QelRtpSession* session, QelTransportAddress* address);
QelBool QelRtpSessionGetRtcpSecondLocalAddress(QelRtpSession* session, QelTransportAddress* address);
QelBool QelRtpSessionGetRtcpSecondRemoteAddress(QelRtpSession* session, QelTransportAddress* address);
// Clears the vector, then fills it with the component's local candidates.
QelBool QelRtpSessionGetRtpLocalCandidates(QelRtpSession* session, QelIceInstanceReference* instance,
                                           QelVector_QelTransportAddress* candidates, QelBool hostOnly);
QelBool QelRtpSessionGetRtcpLocalCandidates(QelRtpSession* session, QelIceInstanceReference* instance,
                                            QelVector_QelTransportAddress* candidates, QelBool hostOnly);
// False without ICE.
QelBool QelRtpSessionGetIceLocalCredentials(QelRtpSession* session, QelIceInstanceReference* instance, QelString* ufrag,
                                            QelString* password, QelBool* lite);

// Candidates, connection information and statistics.
// Rewrites the local description's candidates and ICE credentials; the
// caller holds the connection's lock.
void QelMediaConnectionUpdateConnection_(QelMediaConnectionImpl* impl);
// Appends the RTP record, then the RTCP record.
QelBool QelMediaConnectionGetConnectionInfo(QelMediaConnection* connection, QelVector_QelMediaConnectionInfo* infos);
QelBool QelMediaConnectionGetStatistics(QelMediaConnection* connection, QelMediaConnectionStatistics* statistics);
QelMediaConnectionInfo* QelMediaConnectionInfoConstructDefault(QelMediaConnectionInfo* info, QelInt descriptionId,
                                                               QelInt component, QelInt mediaType, QelBool busy,
                                                               QelAllocator* allocator);
QelMediaConnectionInfo* QelMediaConnectionInfoConstruct(QelMediaConnectionInfo* info, QelInt descriptionId,
                                                        QelInt component, QelInt mediaType,
                                                        const QelTransportAddress* local,
                                                        const QelTransportAddress* remote, QelBool busy,
                                                        QelAllocator* allocator);
QelBool QelMediaConnectionInfoSetSecondAddresses(QelMediaConnectionInfo* info, const QelTransportAddress* secondLocal,
                                                 const QelTransportAddress* secondRemote);
QelMediaConnectionInfo* QelMediaConnectionInfoConstructCopy(QelMediaConnectionInfo* info,
                                                            const QelMediaConnectionInfo* source);
QelMediaConnectionInfo* QelMediaConnectionInfoAssign(QelMediaConnectionInfo* info,
                                                     const QelMediaConnectionInfo* source);
void QelMediaConnectionInfoDestruct(QelMediaConnectionInfo* info);
// The type code of the first up interface holding the address (its name
// assigned to *name); 6, name untouched, when none does.
QelUint QelMediaConnectionGetInterfaceType(const QelIpAddress* address, QelString* name, QelAllocator* allocator);

// Queued packets: every part copied (references taken); destruction releases
// the parts whose flags are set. Null, nothing kept, on failure.
QelMediaConnectionPacket* QelMediaConnectionPacketConstruct(
    QelMediaConnectionPacket* packet, QelMediaConnectionImpl* connection, const QelRtpPacket* header,
    const QelDataBuffer* extension, const QelDataBuffer* payload, const QelSharedPtr_QelMediaFrame* frame,
    const QelMediaCodec* codec, const QelList_QelSharedPtr_QelUlpFecPacket* fecPackets, QelUint ssrc, QelTime time,
    QelInt kind, QelUint8 option1, QelUint8 option2, QelUint optionValue, QelAllocator* allocator);
void QelMediaConnectionPacketDestruct(QelMediaConnectionPacket* packet);
