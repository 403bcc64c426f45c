// What the RTP session's sources share.
#pragma once

#include "RtpSession/QelRtpSession.h"

#include <cstddef>

namespace qel::rtp {

constexpr QelUint kClockRateBucketHint = 10;
constexpr QelUint kIpv6RtcpOverhead = 48;
constexpr QelInt kMiscellaneousSocketError = 28;
constexpr QelUint kRateTrackerHeaderBits = 224;  // 28 bytes of IPv4 and UDP headers

inline QelRtpSession* SessionOf(QelRtcpSession* rtcp) { return reinterpret_cast<QelRtpSession*>(rtcp); }

inline QelRtpSession* SessionOf(QelTransportReceiver* receiver) {
  return reinterpret_cast<QelRtpSession*>(reinterpret_cast<char*>(receiver) - offsetof(QelRtpSession, sockets) -
                                          offsetof(QelRtpSessionSockets, receiver));
}

inline QelRtpSession* SessionOf(QelIceMediaStream* stream) { return static_cast<QelRtpSession*>(stream->userData); }

// The RTCP session's sendPacket.
int SendRtcp(QelRtcpSession* rtcp, const QelString* packet);

// The table of the entries through which the sockets deliver.
const QelTransportReceiverPlugIn* ReceiverTable();

// The transport's address choice: the default one, else the first.
const QelTransportAddress* ChooseAddress(const QelVector_QelTransportAddress* addresses);
QelBool OpenReceiveSockets(QelRtpSession* session, const QelVector_QelTransportAddress* localRtp,
                           const QelVector_QelTransportAddress* localRtcp, QelBool rtcpMux);
// Starts the RTP socket and then the RTCP one; false when either fails.
QelBool StartSockets(QelRtpSession* session, QelBool* finishedAtOnce);

// The ICE form. The stream's packet hook tells dataArrived only when asked.
QelBool ConstructIceStream(QelRtpSession* session, const QelVector_QelTransportAddress* localRtp,
                           const QelSharedPtr_QelIceMultimediaSession* iceSession, QelBool withDataHook);
// Under the mutex: a new instance into `instance`, one component with
// multiplexing, and its gathering started.
QelBool StartIce(QelRtpSession* session, QelIceInstanceReference* instance, QelBool* finishedAtOnce);
// Under the mutex, which they release before they return.
QelBool SetIceDestinations(QelRtpSession* session, const QelVector_QelTransportAddress* remoteRtp,
                           const QelVector_QelTransportAddress* remoteRtcp, const QelMediaDescription* remote,
                           QelBool localOfferer, QelIceInstanceReference* instance, QelBool* gatheringFinished,
                           QelBool* connectedNow);
QelBool SetIceLocalAddresses(QelRtpSession* session, const QelVector_QelTransportAddress* localRtp,
                             QelIceInstanceReference* instance, QelBool* gatheringFinished);
// The ICE component that carries RTP (1) or RTCP (2, or 1 when multiplexed).
inline QelUint IceComponentOf(const QelRtpSession* session, bool rtcp) { return rtcp && !session->rtcpMux ? 2 : 1; }

// The parts of a connection: the connection itself, its receive buffer and framer.
struct ConnectionParts {
  QelTransportConnection* connection;
  QelDataBuffer* buffer;
  QelRtpStreamFramer* framer;
};
// Under the mutex: takes the RTP or RTCP connection parts from the session.
ConnectionParts DetachConnection(QelRtpSession* session, bool rtcp);
// Destroys the connection, and only then frees its buffer and framer. The
// destruction waits for the connection's callbacks on other threads, so it
// runs without the mutex unless it runs inside the connection's own event.
void DestroyConnection(QelRtpSession* session, QelTransportSocketBase* socket, ConnectionParts* parts);

// SRTP records from a description.
struct SrtpDescription {
  QelRtpCryptoData key;
  QelRtpCipherDescription rtpCipher, rtcpCipher;
  QelRtpAuthDescription rtpAuth, rtcpAuth;
  const QelRtpCipherDescription* rtpCipherPtr;
  const QelRtpCipherDescription* rtcpCipherPtr;
  const QelRtpAuthDescription* rtpAuthPtr;
  const QelRtpAuthDescription* rtcpAuthPtr;
};
QelBool DescriptionAsksForSrtp(QelMediaDescription* description);
// False when the description carries no master key.
QelBool DescribeSrtp(QelMediaDescription* description, SrtpDescription* out);
QelUint RtpAuthTagBits(QelMediaDescription* description);

void AddSendDelay(QelRtpSendDelays* delays, QelTime delay);

}  // namespace qel::rtp
