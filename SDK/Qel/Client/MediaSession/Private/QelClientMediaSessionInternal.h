// What the session's own sources share: the callbacks its connections are
// made with, the shaper's callbacks and configuration, the walks over its
// connections and the lookups that hand out referenced senders and receivers.
#pragma once

#include "MediaSession/QelClientMediaSession.h"

#include <vector>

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
// The pools of queued packets and FEC list nodes; false, with nothing left
// built, when one cannot be made.
bool MediaSessionConstructSendPools(QelClientMediaSession* session, QelAllocator* allocator);
void MediaSessionDestructSendPools(QelClientMediaSession* session);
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

// Calls `call` with the sender's encoder, held by a reference and outside
// every lock; `fallback` when the sender has none.
template <class T, class Call>
T MediaSessionWithEncoder(QelClientSender* sender, T fallback, Call call) {
  QelCodecPlugInInstance* encoder = QelClientSenderAcquireEncoder(sender);
  if (encoder == nullptr) return fallback;
  const T result = call(encoder);
  QelClientSenderReleaseEncoder(encoder);
  return result;
}
// The sender's override, else its encoder's preferred bit rate (0 without one).
QelUint MediaSessionPreferredBitRate(QelClientSender* sender);
// Its encoder's bit-rate range; 0 and 0 without one.
void MediaSessionBitRateRange(QelClientSender* sender, QelUint* minimum, QelUint* maximum);
// Every sender, each with a reference, taken under the local sources lock.
std::vector<QelClientSender*> MediaSessionSenders(QelClientMediaSession* session);
void MediaSessionReleaseSenders(const std::vector<QelClientSender*>& senders);
// The session a connection belongs to, with a handle of the connection
// held in `out`; null, nothing held, once the connection is going.
QelClientMediaSession* MediaSessionOfConnection(QelMediaConnectionImpl* impl, QelMediaConnection* out);

// The decoder cache loses the receiver (remote sources lock held).
void MediaSessionForgetCachedDecoder(QelClientMediaSession* session, QelClientReceiver* receiver);

}  // namespace qel::client

#define QEL_MEDIASESSION_LOG(level, ...) QEL_CLIENT_LOG(QEL_CLIENTLOG_Client, (level), __VA_ARGS__)
#define QEL_MEDIASESSION_BW_LOG(level, ...) QEL_CLIENT_LOG(QEL_CLIENTLOG_Bandwidth, (level), __VA_ARGS__)
