// The RTP and RTCP traffic of one media description, either over an ICE media
// stream (component 1 RTP, component 2 RTCP) or over the sockets of a
// transport plug-in (a socket pair, or one socket with RTP and RTCP
// multiplexed): destinations, the optional SRTP context, the clock rates of
// the payload types each way, a short history of send delays, and the
// embedded RTCP session, which shares the session's recursive mutex.
#pragma once

#include "Ice/QelIceMediaStream.h"
#include "Media/QelMediaDescription.h"
#include "Net/QelRtpStreamFramer.h"
#include "Net/QelTransportPlugIn.h"
#include "Os/QelDataBufferKeeper.h"
#include "Rtp/QelRateTracker.h"
#include "Rtp/QelRtcpSession.h"
#include "Rtp/QelSrtpInterfaces.h"

struct QelRtpSession;

QEL_PAIR_DECLARE(QelUint8, QelUint)
QEL_LIST_DECLARE(QelPair_QelUint8__QelUint)
QEL_UNORDERED_DECLARE(QelUint8, QelUint)

typedef void (*QelRtpSessionDataArrivedCallback)(QelRtpSession* session, const QelSocketPacketInfo* info);
typedef void (*QelRtpSessionRtpReceivedCallback)(QelRtpSession* session, const QelRtpPacket* packet,
                                                 const QelDataBuffer* payload, QelBool valid,
                                                 const QelTransportAddress* source, const QelSocketPacketInfo* info);
typedef void (*QelRtpSessionRtcpSubpacketCallback)(QelRtpSession* session, const QelRtcpSubpacket* subpacket);
typedef void (*QelRtpSessionRtcpCompoundCallback)(QelRtpSession* session, const QelRtcpPacket* packets,
                                                  const QelTransportAddress* source, const QelSocketPacketInfo* info);
typedef void (*QelRtpSessionErrorCallback)(QelRtpSession* session, QelInt status, QelBool isRtcp, QelInt kind);
typedef void (*QelRtpSessionSsrcCallback)(QelRtpSession* session, QelUint ssrc);
// The ICE instance is null for the socket form.
typedef void (*QelRtpSessionAddressStateCallback)(QelRtpSession* session, QelIceInstanceReference* iceInstance,
                                                  QelBool complete, QelBool success);
typedef void (*QelRtpSessionConnectedCallback)(QelRtpSession* session, QelIceInstanceReference* iceInstance,
                                               QelBool success);

constexpr QelUint QEL_RTPSESSION_SEND_DELAY_SAMPLES = 60;

// Socket states.
enum QelRtpSocketState : QelInt {
  QEL_RTPSOCKETSTATE_Closed = 0,
  QEL_RTPSOCKETSTATE_Ready = 1,
  QEL_RTPSOCKETSTATE_Pending = 2,
};

struct QelRtpSendDelays {
  QelTime samples[QEL_RTPSESSION_SEND_DELAY_SAMPLES];
  QelUint count;
  QelUint next;
  QelTime maximum;
};

struct QelRtpSessionSockets {
  QelTransport* transport;
  QelTransportSocketBase* rtpSocket;
  QelTransportSocketBase* rtcpSocket;  // null when multiplexed
  QelInt rtpSocketState;
  QelInt rtcpSocketState;
  QelTransportConnection* rtpConnection;
  QelTransportConnection* rtcpConnection;
  // Made with each connection and freed only after it was destroyed: the
  // connection's data may still be gathered into them while another thread
  // takes them from the session.
  QelDataBuffer* rtpReceiveBuffer;
  QelDataBuffer* rtcpReceiveBuffer;
  QelRtpStreamFramer* rtpFramer;  // only with streamFraming
  QelRtpStreamFramer* rtcpFramer;
  QelTransportReceiver receiver;  // registered with the sockets
  QelBool streamFraming;          // the transport keeps no message boundaries
  QelBool accepted;               // the peer's connections were accepted
};

struct QelRtpSessionOptions {
  QelUint rtcpVersion;
  QelRtpSessionDataArrivedCallback dataArrived;
  QelRtpSessionRtpReceivedCallback rtpReceived;
  QelRtpSessionRtcpSubpacketCallback rtcpSubpacketReceived;
  QelRtpSessionErrorCallback error;
  QelRtpSessionAddressStateCallback addressState;
  QelRtpSessionConnectedCallback connected;
  QelTimerManager* timerManager;
  QelTime avpfMinInterval;
  QelBool reducedSize;
  QelSrtpFactory* srtpFactory;
  QelAllocator* allocator;
};

struct QelRtpSession {
  QelRtcpSession rtcp;  // first: the RTCP session's callbacks find the session from it
  QelMutex mutex;
  QelRtpPacket receivedPacket;
  // Each packet is encrypted into this one block under the mutex, so that
  // sending takes no allocation once it is large enough.
  QelDataBuffer encryptedRtp;
  // Each received datagram is copied into this block when the media side let
  // the last one go.
  QelDataBufferKeeper receivedBlock;
  QelBool started;
  QelBool usesIce;  // the transport is iceStream, else sockets
  QelBool rtcpMuxOffered;
  QelBool rtcpMux;
  QelIceMediaStream iceStream;
  QelRtpSessionSockets sockets;
  QelBool iceChecksSucceeded;  // outcome of the last connectivity checks
  QelRtpSessionDataArrivedCallback dataArrived;
  QelRtpSessionRtpReceivedCallback rtpReceived;
  QelRtpSessionRtcpSubpacketCallback rtcpSubpacketReceived;
  QelRtpSessionRtcpCompoundCallback rtcpCompoundReceived;
  QelRtpSessionErrorCallback error;
  QelRtpSessionSsrcCallback abandonedFeedback;
  QelRtpSessionAddressStateCallback addressState;
  QelRtpSessionConnectedCallback connected;
  QelRtpSendDelays sendDelays;
  QelSrtpFactory* srtpFactory;
  QelSrtpContext* srtp;
  QelMediaDescription localDescription;
  QelUnordered_QelUint8__QelUint receiveClockRates;
  QelUnordered_QelUint8__QelUint sendClockRates;
  QelRateTracker* rateTracker;
  QelAllocator* allocator;
  void* owner;
};

QelRtpSession* QelRtpSessionConstructFull(
    QelRtpSession* session, QelInt profile, QelUint rtcpVersion, QelRtpSessionDataArrivedCallback dataArrived,
    QelRtpSessionRtpReceivedCallback rtpReceived, QelRtpSessionRtcpSubpacketCallback rtcpSubpacketReceived,
    QelRtpSessionErrorCallback error, QelRtpSessionAddressStateCallback addressState,
    QelRtpSessionConnectedCallback connected, QelTimerManager* timerManager, QelTime avpfMinInterval,
    QelBool reducedSize, QelSrtpFactory* srtpFactory, QelUint64 rtcpBandwidth,
    const QelVector_QelTransportAddress* localRtp, const QelVector_QelTransportAddress* localRtcp,
    const QelSharedPtr_QelIceMultimediaSession* iceSession, const QelMediaDescription* localDescription,
    const QelMediaDescription* remoteDescription, QelRateTracker* rateTracker, void* owner, QelAllocator* allocator);
// The same from an options record. With an ICE multimedia session the
// transport is an ICE media stream on the local RTP addresses; without one,
// sockets on the local RTP and RTCP addresses.
QelRtpSession* QelRtpSessionConstruct(QelRtpSession* session, QelInt profile, const QelRtpSessionOptions* options,
                                      QelUint64 rtcpBandwidth, const QelVector_QelTransportAddress* localRtp,
                                      const QelVector_QelTransportAddress* localRtcp,
                                      const QelSharedPtr_QelIceMultimediaSession* iceSession,
                                      const QelMediaDescription* localDescription,
                                      const QelMediaDescription* remoteDescription, QelRateTracker* rateTracker,
                                      void* owner);
void QelRtpSessionDestruct(QelRtpSession* session);
// Over ICE the stream restarts with a new instance, which replaces what
// iceInstance held (iceInstance may be null for the socket form).
QelBool QelRtpSessionStart(QelRtpSession* session, const QelMediaDescription* localDescription,
                           const QelMediaDescription* remoteDescription, QelIceInstanceReference* iceInstance,
                           QelBool* finishedAtOnce);
void QelRtpSessionStop(QelRtpSession* session, const char* byeReason);
QelBool QelRtpSessionSetLocalMediaDescription(QelRtpSession* session, const QelMediaDescription* description);
QelBool QelRtpSessionSetLocalTransportAddresses(QelRtpSession* session, const QelVector_QelTransportAddress* localRtp,
                                                const QelVector_QelTransportAddress* localRtcp,
                                                QelIceInstanceReference* iceInstance, QelBool* gatheringFinished);
// Over ICE the remote addresses are the peer's candidates of component 1 and
// 2, and the remote description gives its credentials and ICE-lite flag.
QelBool QelRtpSessionSetDestinations(QelRtpSession* session, const QelVector_QelTransportAddress* remoteRtp,
                                     const QelVector_QelTransportAddress* remoteRtcp,
                                     const QelMediaDescription* remoteDescription, QelBool localOfferer,
                                     QelIceInstanceReference* iceInstance, QelBool* gatheringFinished,
                                     QelBool* connectedNow);
QelBool QelRtpSessionSendRtp(QelRtpSession* session, const QelRtpPacket* packet, const void* payload,
                             QelSizeT payloadLength, QelTime sampleTime);
QelBool QelRtpSessionSetSrtpFactory(QelRtpSession* session, QelSrtpFactory* factory);
QelBool QelRtpSessionSetRtcpCompoundCallback(QelRtpSession* session, QelRtpSessionRtcpCompoundCallback callback);
QelBool QelRtpSessionSetAbandonedFeedbackCallback(QelRtpSession* session, QelRtpSessionSsrcCallback callback);
// Assigns a copy of the RTCP local member onto `out`, a constructed member.
QelBool QelRtpSessionGetLocalMemberInfo(QelRtpSession* session, QelUint ssrc, QelRtcpLocalMember* out);
QelTime QelRtpSessionGetAverageSendDelay(QelRtpSession* session);
QelTime QelRtpSessionGetMaxSendDelay(QelRtpSession* session);
QelBool QelRtpSessionResetSendDelays(QelRtpSession* session);

// Transport options, passed to the socket and else to its connection.
QelBool QelRtpSessionGetRtpSendBufferSize(QelRtpSession* session, QelInt* size);
QelBool QelRtpSessionSetRtpSendBufferSize(QelRtpSession* session, QelInt size);
QelBool QelRtpSessionGetRtpReceiveBufferSize(QelRtpSession* session, QelInt* size);
QelBool QelRtpSessionSetRtpReceiveBufferSize(QelRtpSession* session, QelInt size);
QelBool QelRtpSessionGetRtcpSendBufferSize(QelRtpSession* session, QelInt* size);
QelBool QelRtpSessionSetRtcpSendBufferSize(QelRtpSession* session, QelInt size);
QelBool QelRtpSessionGetRtcpReceiveBufferSize(QelRtpSession* session, QelInt* size);
QelBool QelRtpSessionSetRtcpReceiveBufferSize(QelRtpSession* session, QelInt size);
QelBool QelRtpSessionSetRtpPrecedence(QelRtpSession* session, QelInt value);
QelBool QelRtpSessionSetRtcpPrecedence(QelRtpSession* session, QelInt value);

// The receiver-table entries through which the sockets deliver.
void* QelRtpSessionOnNewConnection(QelTransportReceiver* receiver, QelTransportSocketBase* socket,
                                   QelTransportConnection* connection, QelTransport* transport);
void QelRtpSessionProcessData(QelTransportReceiver* receiver, QelTransportConnection* connection, void* userData,
                              const void* data, QelSizeT length, QelUint8 messageComplete,
                              const QelSocketPacketInfo* info);
void QelRtpSessionProcessPacket(QelTransportReceiver* receiver, QelTransportSocketBase* socket, const void* data,
                                QelSizeT length, QelTransport* transport, const QelTransportAddress* source,
                                const QelSocketPacketInfo* info);

// The ICE media stream's callbacks; the session is the stream's user data.
void QelRtpSessionOnIcePacketReceived(QelIceMediaStream* stream, QelUint component, const void* data, QelSizeT length,
                                      const QelTransportAddress* source, const QelSocketPacketInfo* info);
void QelRtpSessionOnIceAddressGatheringProgress(QelIceMediaStream* stream, QelBool complete, QelBool success,
                                                QelIceInstanceReference* instance, void* session);
void QelRtpSessionOnIceConnectivityCheckingComplete(QelIceMediaStream* stream, QelBool success,
                                                    QelIceInstanceReference* instance, void* session);
void QelRtpSessionOnIceComponentClosed(QelIceMediaStream* stream, QelUint component);

// Payload type to clock rate, from a description; false only without memory.
QelBool QelRtpSessionBuildSampleRateMap(QelUnordered_QelUint8__QelUint* map, const QelMediaDescription* description);
