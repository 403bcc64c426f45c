// The two send paths: RTP packets of the media connection (header and
// payload as a two-piece gather list, one encrypted buffer with SRTP) and
// the RTCP session's network packets.
#include "Net/QelSocketStatus.h"
#include "Net/QelTransportCalls.h"
#include "Os/QelTimeInline.h"
#include "RtpSession/Private/QelRtpSessionLog.h"
#include "RtpSession/Private/QelRtpSessionPrivate.h"

#include <ctime>

using namespace qel::rtp;

namespace {

constexpr QelSizeT kHeaderRoom = 256;  // fixed header, 15 CSRCs and a short extension
constexpr QelSizeT kAddressText = 64;

QelBool SendPieces(void*, const QelTransportBuffer* buffers, QelSizeT count, void* connection) {
  return QelTransportConnectionSendMsg(static_cast<QelTransportConnection*>(connection), buffers, count);
}

// One packet out on a path: framed on stream transports, else as one datagram.
bool SendOnPath(QelTransportConnection* connection, QelRtpStreamFramer* framer, const QelTransportBuffer* pieces,
                QelSizeT count) {
  if (framer != nullptr) {
    return framer->base.output(&framer->base, framer->base.framer, pieces, count, 1, SendPieces, connection);
  }
  return QelTransportConnectionSendMsg(connection, pieces, count);
}

char RtpSessionSendFlagOf(QelBool flag) { return flag ? 'T' : 'F'; }

void FormatSampleTime(QelTime sampleTime, char* text, QelSizeT size) {
  if (sampleTime == QEL_TIME_INFINITE) {
    snprintf(text, size, "Unknown");
    return;
  }
  const time_t seconds = static_cast<time_t>(sampleTime / 1000000000);
  struct tm fields;
  if (localtime_r(&seconds, &fields) == nullptr) {
    snprintf(text, size, "Invalid time");
    return;
  }
  snprintf(text, size, "%04d-%02d-%02d %02d:%02d:%02d.%03d", fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
           fields.tm_hour, fields.tm_min, fields.tm_sec, static_cast<int>(sampleTime % 1000000000 / 1000000));
}

// The connection a path sends on: the selected pair's over ICE.
QelTransportConnection* ConnectionOf(QelRtpSession* session, bool rtcp) {
  if (session->usesIce)
    return QelIceMediaStreamGetSelectedConnection(&session->iceStream, IceComponentOf(session, rtcp));
  const QelRtpSessionSockets* s = &session->sockets;
  return rtcp && !session->rtcpMux ? s->rtcpConnection : s->rtpConnection;
}

void RemoteText(QelTransportConnection* connection, char* text) {
  text[0] = '\0';
  if (connection != nullptr) QelTransportConnectionGetRemoteAddressStr(connection, text, kAddressText);
}

// RTP out on its path; false, with a DEBUG line, without a connection.
bool SendRtpOnPath(QelRtpSession* session, const QelTransportBuffer* pieces, QelSizeT count) {
  if (session->usesIce) return QelIceMediaStreamSendMsg(&session->iceStream, 1, pieces, count);
  QelTransportConnection* connection = session->sockets.rtpConnection;
  if (connection == nullptr) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtp, "Unable to send RTP: no connection");
    return false;
  }
  return SendOnPath(connection, session->sockets.rtpFramer, pieces, count);
}

void LogSentRtp(QelRtpSession* session, const QelRtpPacket* packet, QelSizeT length, QelTime sampleTime) {
  char remote[kAddressText];
  RemoteText(ConnectionOf(session, false), remote);
  char when[32];
  FormatSampleTime(sampleTime, when, sizeof when);
  QEL_RTP_LOG(QEL_LOGLEVEL_Sent, LogRtp,
              "RTP session %p: RTP sent to %s {padding=%c extension=%c marker=%c payload=%u seq#=%u timestamp=%u "
              "ssrc=%u length=%u} sampleTime=%llu.%09lu (%s)",
              static_cast<void*>(session), remote, RtpSessionSendFlagOf(packet->padding),
              RtpSessionSendFlagOf(packet->extension), RtpSessionSendFlagOf(packet->marker), packet->payloadType,
              packet->sequenceNumber, packet->timestamp, packet->ssrc, static_cast<unsigned>(length),
              static_cast<unsigned long long>(sampleTime / 1000000000),
              static_cast<unsigned long>(sampleTime % 1000000000), when);
}

QelUint RtpSessionSendClockRateOf(QelUnordered_QelUint8__QelUint* map, QelUint8 payloadType) {
  const auto* node = QelUnordered_QelUint8__QelUintFind(map, &payloadType);
  return node == QelUnordered_QelUint8__QelUintEnd(map) ? 0 : node->element.second;
}

}  // namespace

QelBool QelRtpSessionSendRtp(QelRtpSession* session, const QelRtpPacket* packet, const void* payload,
                             QelSizeT payloadLength, QelTime sampleTime) {
  const QelSizeT headerSize = QelRtpPacketGetHeaderSize(packet);
  QelUint8 room[kHeaderRoom];
  QelUint8* header =
      headerSize <= kHeaderRoom ? room : static_cast<QelUint8*>(QelAllocatorAllocate(session->allocator, headerSize));
  if (header == nullptr) return false;
  QelRtpPacketWriteHeader(packet, header);
  QelTransportBuffer pieces[2] = {{header, headerSize}, {payload, payloadLength}};
  QelSizeT pieceCount = 2;

  QelMutexLock(&session->mutex);
  if (session->rtcpMux && packet->payloadType >= 64 && packet->payloadType <= 95) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Warning, LogRtp,
                "RTP packet with payload type %d may conflict with RTCP when RTP/RTCP mux is in use",
                packet->payloadType);
  }
  QelDataBuffer& encrypted = session->encryptedRtp;
  QelBool result = false;
  bool encryptedOk = true;
  if (session->srtp != nullptr) {
    if (QelRtcpSessionFindLocalMember(&session->rtcp, packet->ssrc) == nullptr) {
      session->srtp->ops->addLocalSource(session->srtp, packet->ssrc);
    }
    const QelSrtpChunk chunks[2] = {{header, headerSize}, {payload, payloadLength}};
    encryptedOk = session->srtp->ops->encryptRtp(session->srtp, chunks, 2, &encrypted, session->allocator);
    if (!encryptedOk) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtp, "Unable to encrypt RTP packet seq %u ssrc %lu in RTP session %p",
                  packet->sequenceNumber, static_cast<unsigned long>(packet->ssrc), static_cast<void*>(session));
    } else {
      pieces[0] = {encrypted.data, encrypted.length};
      pieceCount = 1;
    }
  }
  if (encryptedOk) {
    QelUint clockRate = RtpSessionSendClockRateOf(&session->sendClockRates, packet->payloadType);
    if (clockRate == 0) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Warning, LogRtp, "No RTP sample rate specified for payload type %d being sent",
                  packet->payloadType);
    }
    QelRtcpSessionRtpSent(&session->rtcp, packet, nullptr, static_cast<QelUint>(payloadLength), sampleTime, clockRate);
    if (packet->time != QEL_TIME_INFINITE) {
      AddSendDelay(&session->sendDelays, QelTimeGetCurrentMonotonicTime() - packet->time);
    }
    const bool hasPath = session->usesIce || session->sockets.rtpConnection != nullptr;
    result = SendRtpOnPath(session, pieces, pieceCount);
    if (result) {
      if (QelLogIsEnabled(QEL_LOGLEVEL_Sent, LogRtp())) {
        LogSentRtp(session, packet, headerSize + payloadLength, sampleTime);
      }
    } else if (hasPath) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtp, "Error sending to RTP socket: %s",
                  QelSocketStatusToString(kMiscellaneousSocketError));
      session->error(session, kMiscellaneousSocketError, false, 1);
    }
  }
  QelMutexUnlock(&session->mutex);
  if (header != room) QelAllocatorDeallocate(session->allocator, header, headerSize);
  return result;
}

namespace qel::rtp {

int SendRtcp(QelRtcpSession* rtcp, const QelString* packet) {
  QelRtpSession* session = SessionOf(rtcp);
  const void* bytes = QelStringCStr(packet);
  QelSizeT length = packet->length;
  QelDataBuffer encrypted;
  QelDataBufferConstruct(&encrypted, 0, session->allocator);
  if (session->srtp != nullptr) {
    if (!session->srtp->ops->encryptRtcp(session->srtp, bytes, length, &encrypted, session->allocator)) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "Unable to encrypt RTCP packet in RTP session %p",
                  static_cast<void*>(session));
      QelDataBufferDestruct(&encrypted);
      return 0;
    }
    bytes = encrypted.data;
    length = encrypted.length;
  }
  bool sent = false;
  if (session->usesIce) {
    sent = QelIceMediaStreamSend(&session->iceStream, IceComponentOf(session, true), bytes, length);
  } else {
    QelRtpSessionSockets* s = &session->sockets;
    QelTransportConnection* connection = ConnectionOf(session, true);
    QelRtpStreamFramer* framer = session->rtcpMux ? s->rtpFramer : s->rtcpFramer;
    if (connection == nullptr) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "SendRtcp invoked when RTCP destination is unspecified.");
      QelDataBufferDestruct(&encrypted);
      return 0;
    }
    const QelTransportBuffer piece{bytes, length};
    sent = framer != nullptr ? SendOnPath(connection, framer, &piece, 1)
                             : QelTransportConnectionSend(connection, bytes, length);
  }
  QelDataBufferDestruct(&encrypted);
  if (!sent) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "RTP session %p: error sending to RTCP socket",
                static_cast<void*>(session));
    session->error(session, kMiscellaneousSocketError, true, 1);
    return 0;
  }
  if (QelLogIsEnabled(QEL_LOGLEVEL_Sent, LogRtcp())) {
    char remote[kAddressText];
    RemoteText(ConnectionOf(session, true), remote);
    const QelTime now = QelTimeGetCurrentMonotonicTime();
    QEL_RTP_LOG(QEL_LOGLEVEL_Sent, LogRtcp, "RTCP sent [%u.%09u] to %s {length=%u}",
                static_cast<unsigned>(now / 1000000000), static_cast<unsigned>(now % 1000000000), remote,
                static_cast<unsigned>(length));
  }
  return 1;
}

}  // namespace qel::rtp
