// What the session's own sources share: the callbacks its connections are
// made with, the shaper's callbacks and configuration, the walks over its
// connections and the lookups that hand out referenced senders and receivers.
#pragma once

#include "MediaSession/QelClientMediaSession.h"

namespace qel::client {

// The session a connection's RTP session belongs to; null once the
// connection is going.
QelClientMediaSession* MediaSessionOfRtpSession(QelRtpSession* rtpSession);

// The connection callbacks (network threads).
void MediaSessionOnDataArrived(QelRtpSession* rtpSession, const QelSocketPacketInfo* info);
void MediaSessionOnRtp(QelRtpSession* rtpSession, const QelRtpPacket* packet, const QelDataBuffer* payload,
                       QelBool valid, const QelTransportAddress* source, const QelSocketPacketInfo* info);
void MediaSessionOnRtcp(QelRtpSession* rtpSession, const QelRtcpSubpacket* subpacket);
void MediaSessionOnTransportStatus(QelRtpSession* rtpSession, QelInt status, QelBool isRtcp, QelInt kind);
void MediaSessionOnAddressState(QelRtpSession* rtpSession, QelIceInstanceReference* iceInstance, QelBool complete,
                                QelBool success);
void MediaSessionOnConnected(QelRtpSession* rtpSession, QelIceInstanceReference* iceInstance, QelBool success);

// The shapers' configuration and callbacks.
void MediaSessionFillShaperConfigs(QelRateShaperConfig configs[QEL_BANDWIDTHMANAGER_CATEGORIES]);
QelBool MediaSessionSendShapedPacket(void* context, void* packet, QelUint queue, QelUint rtpTimestamp);
void MediaSessionDropShapedPacket(void* context, void* packet);
void MediaSessionOnShaperThreshold(void* context, QelUint type, QelUint category, QelBool crossed);
void MediaSessionSendAbaFeedbackCallback(void* context, QelUint timestamp, QelUint zero, QelUint receiveRate,
                                         QelUint lossRate, QelUint abaRate, QelInt delayDiff, QelUint arrivalDiff,
                                         QelUint version);

// Copies the connection handles under the connections lock and stops each
// outside it: stopping waits for the connection's own callbacks.
void MediaSessionStopConnections(QelClientMediaSession* session);
// The connection for a source type (connections lock taken here); an empty
// handle in `out` when there is none. `out` is constructed either way.
QelBool MediaSessionChooseConnection(QelClientMediaSession* session, QelSourceType type, QelMediaConnection* out);
// The entry of a connection (connections lock held); null when none.
QelMediaConnectionEntry* MediaSessionFindEntry(QelClientMediaSession* session, const QelMediaConnectionImpl* impl);

// Referenced lookups; null when absent.
QelClientSender* MediaSessionFindSenderBySsrc(QelClientMediaSession* session, QelUint ssrc);
QelClientSender* MediaSessionFindSender(QelClientMediaSession* session, const QelString* sourceId);
QelClientReceiver* MediaSessionFindReceiverBySsrc(QelClientMediaSession* session, QelUint ssrc);
QelClientReceiver* MediaSessionFindReceiver(QelClientMediaSession* session, const QelString* sourceId);

// A sender's use of its connection, taken by enabling and given back by disabling.
void MediaSessionTakeConnectionUse(QelClientMediaSession* session, QelClientSender* sender);
void MediaSessionReleaseConnectionUse(QelClientMediaSession* session, QelClientSender* sender);
void MediaSessionReleaseAllConnectionUses(QelClientMediaSession* session, QelClientSender* sender);

// The decoder cache loses the receiver (remote sources lock held).
void MediaSessionForgetCachedDecoder(QelClientMediaSession* session, QelClientReceiver* receiver);

}  // namespace qel::client

#define QEL_MEDIASESSION_LOG(level, ...) QEL_CLIENT_LOG(QEL_CLIENTLOG_Client, (level), __VA_ARGS__)
#define QEL_MEDIASESSION_BW_LOG(level, ...) QEL_CLIENT_LOG(QEL_CLIENTLOG_Bandwidth, (level), __VA_ARGS__)
