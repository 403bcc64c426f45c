// The receive path: datagrams, stream chunks and packets of the ICE
// components are told apart as RTP or
// RTCP, decrypted, charged to the rate tracker, parsed, fed to the RTCP
// session and handed to the owner.
#include "Net/QelSocketListener.h"
#include "Net/QelTransportCalls.h"
#include "Os/QelTimeInline.h"
#include "RtpSession/Private/QelRtpSessionLog.h"
#include "RtpSession/Private/QelRtpSessionPrivate.h"

#include <cstring>

using namespace qel::rtp;

namespace {

QelTime ArrivalOf(const QelSocketPacketInfo* info) {
  return info == nullptr ? QEL_TIME_INFINITE : info->previousWaitReturn;
}

// RFC 5761: with multiplexing offered, packet types 192 to 223 are RTCP.
// The offer changes with the descriptions on the owner's thread, so it is
// read under the mutex, and only for packets in that range.
bool IsMuxedRtcp(QelRtpSession* session, const QelUint8* bytes, QelSizeT length) {
  if (length < 2 || bytes[1] < 192 || bytes[1] > 223) return false;
  QelMutexLock(&session->mutex);
  const bool offered = session->rtcpMuxOffered;
  QelMutexUnlock(&session->mutex);
  return offered;
}

// Setting new local addresses replaces the sockets under the mutex while the
// old ones, and the new ones once started, deliver on network threads.
bool ArrivedOnRtcpSocket(QelRtpSession* session, QelTransportSocketBase* socket) {
  if (socket == nullptr) return false;
  QelMutexLock(&session->mutex);
  const bool rtcp = socket == session->sockets.rtcpSocket;
  QelMutexUnlock(&session->mutex);
  return rtcp;
}

QelUint ClockRateOf(QelUnordered_QelUint8__QelUint* map, QelUint8 payloadType) {
  const auto* node = QelUnordered_QelUint8__QelUintFind(map, &payloadType);
  return node == QelUnordered_QelUint8__QelUintEnd(map) ? 0 : node->element.second;
}

char FlagOf(QelBool flag) { return flag ? 'T' : 'F'; }

// A datagram's own copy (`owned`) is decrypted where it is; a stream's
// frame stays in its connection's buffer and is decrypted into another.
void ProcessRtpPacket(QelRtpSession* session, const QelDataBuffer* received, QelDataBuffer* owned,
                      const QelTransportAddress* source, const QelSocketPacketInfo* info) {
  QelMutexLock(&session->mutex);
  QelTime time = ArrivalOf(info);
  if (session->rateTracker != nullptr && time == QEL_TIME_INFINITE) time = QelTimeGetCurrentMonotonicTime();
  const QelUint arrivedLength = received->length;
  QelDataBuffer decrypted;
  QelDataBufferConstruct(&decrypted, 0, session->allocator);
  const QelDataBuffer* packet = received;
  if (session->srtp != nullptr) {
    QelDataBuffer* output = owned != nullptr ? owned : &decrypted;
    if (!session->srtp->ops->decryptRtp(session->srtp, received, output, session->allocator)) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtp, "Failure decrypting received RTP");
      if (session->rateTracker != nullptr) {
        const QelUint tag = RtpAuthTagBits(&session->localDescription);
        QelRateTrackerUpdate(session->rateTracker, arrivedLength * 8 - tag + kRateTrackerHeaderBits, time);
      }
      QelMutexUnlock(&session->mutex);
      QelDataBufferDestruct(&decrypted);
      return;
    }
    packet = output;
  }
  if (session->rateTracker != nullptr) {
    QelRateTrackerUpdate(session->rateTracker, packet->length * 8 + kRateTrackerHeaderBits, time);
  }
  QelDataBuffer payload;
  QelDataBufferConstruct(&payload, 0, session->allocator);
  if (!QelRtpPacketParse(&session->receivedPacket, packet, time, &payload)) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtp, "Malformed RTP");
    QelMutexUnlock(&session->mutex);
    QelDataBufferDestruct(&payload);
    QelDataBufferDestruct(&decrypted);
    return;
  }
  const QelRtpPacket* parsed = &session->receivedPacket;
  if (QelLogIsEnabled(QEL_LOGLEVEL_Received, LogRtp())) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Received, LogRtp,
                "RTP received {padding=%c extension=%c marker=%c payload=%u seq#=%u timestamp=%u ssrc=%u length=%u}",
                FlagOf(parsed->padding), FlagOf(parsed->extension), FlagOf(parsed->marker), parsed->payloadType,
                parsed->sequenceNumber, parsed->timestamp, parsed->ssrc, arrivedLength);
  }
  const QelUint clockRate = ClockRateOf(&session->receiveClockRates, parsed->payloadType);
  if (clockRate == 0) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Warning, LogRtp, "No RTP sample rate specified for payload type %d received",
                parsed->payloadType);
  }
  const QelBool valid = QelRtcpSessionRtpReceived(&session->rtcp, parsed, nullptr, clockRate);
  // Arrivals of one session are delivered one at a time by its socket's
  // network thread, so the record stays unchanged for the callback.
  QelMutexUnlock(&session->mutex);
  session->rtpReceived(session, parsed, &payload, valid, source, info);
  QelDataBufferDestruct(&payload);
  QelDataBufferDestruct(&decrypted);
}

void ProcessRtcpPacket(QelRtpSession* session, const QelDataBuffer* received, const QelTransportAddress* source,
                       const QelSocketPacketInfo* info) {
  QelMutexLock(&session->mutex);
  QelDataBuffer decrypted;
  QelDataBufferConstruct(&decrypted, 0, session->allocator);
  const QelDataBuffer* packet = received;
  if (session->srtp != nullptr) {
    if (!session->srtp->ops->decryptRtcp(session->srtp, received, &decrypted, session->allocator)) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcp, "Failure decrypting received RTCP");
      QelMutexUnlock(&session->mutex);
      QelDataBufferDestruct(&decrypted);
      return;
    }
    packet = &decrypted;
  }
  QelMutexUnlock(&session->mutex);
  QelRtcpSessionRtcpReceived(&session->rtcp, packet, const_cast<QelTransportAddress*>(source),
                             const_cast<QelSocketPacketInfo*>(info));
  QelDataBufferDestruct(&decrypted);
  if (QelLogIsEnabled(QEL_LOGLEVEL_Received, LogRtcp())) {
    QelTime time = ArrivalOf(info);
    if (time == QEL_TIME_INFINITE) time = QelTimeGetCurrentMonotonicTime();
    QEL_RTP_LOG(QEL_LOGLEVEL_Received, LogRtcp, "RTCP arrived [%u.%09u] {length=%u}",
                static_cast<unsigned>(time / 1000000000), static_cast<unsigned>(time % 1000000000), received->length);
  }
}

void Process(QelRtpSession* session, bool rtcp, const QelDataBuffer* buffer, const QelTransportAddress* source,
             const QelSocketPacketInfo* info) {
  if (rtcp) {
    ProcessRtcpPacket(session, buffer, source, info);
  } else {
    ProcessRtpPacket(session, buffer, nullptr, source, info);
  }
}

// A stream connection's receive buffer, gathering one frame. The buffer and
// framer stay the connection's until it is destroyed, and its destruction
// waits for this thread unless it happens inside a delivery on it.
struct FrameContext {
  QelRtpSession* session;
  QelTransportConnection* connection;
  QelDataBuffer* buffer;
  bool rtcpConnection;
  const QelTransportAddress* source;
  const QelSocketPacketInfo* info;
  bool failed;
  bool detached;  // the session let go of the connection: the rest is dropped
};

bool Append(FrameContext* context, const void* data, QelSizeT length) {
  QelDataBuffer* buffer = context->buffer;
  const QelSizeT used = buffer->length;
  if (!QelDataBufferReserve(buffer, used + length, context->session->allocator)) return false;
  if (length != 0) std::memcpy(buffer->data + used, data, length);
  buffer->length = static_cast<QelUint>(used + length);
  buffer->bitPosition = buffer->length * 8;
  return true;
}

bool StillAttached(FrameContext* context) {
  QelRtpSession* session = context->session;
  QelMutexLock(&session->mutex);
  const QelRtpSessionSockets* s = &session->sockets;
  const bool attached = context->connection == (context->rtcpConnection ? s->rtcpConnection : s->rtpConnection);
  QelMutexUnlock(&session->mutex);
  return attached;
}

void ProcessFrame(FrameContext* context) {
  QelDataBuffer* buffer = context->buffer;
  const bool rtcp = context->rtcpConnection || IsMuxedRtcp(context->session, buffer->data, buffer->length);
  buffer->bitPosition = 0;
  Process(context->session, rtcp, buffer, context->source, context->info);
  // The owner may have let go of the connection meanwhile, from this thread,
  // which has then freed the buffer already.
  if (!StillAttached(context)) {
    context->detached = true;
    return;
  }
  // A consumer that kept the storage keeps it; the next frame starts afresh.
  QelDataBufferMakeExclusive(buffer);
  buffer->length = 0;
  buffer->bitPosition = 0;
}

void OnFramePiece(void*, const void* data, QelSizeT length, QelUint8 complete, QelInt, void* userData) {
  FrameContext* context = static_cast<FrameContext*>(userData);
  if (context->detached) return;
  if (!Append(context, data, length)) {
    context->failed = true;
    return;
  }
  if (complete) ProcessFrame(context);
}

// Under the mutex: whether the connection is still the session's RTP or
// RTCP one, with its receive buffer and framer.
bool FindConnection(QelRtpSession* session, QelTransportConnection* connection, FrameContext* context,
                    QelRtpStreamFramer** framer) {
  QelMutexLock(&session->mutex);
  const QelRtpSessionSockets* s = &session->sockets;
  context->rtcpConnection = connection != nullptr && connection == s->rtcpConnection;
  const bool found = connection != nullptr && (context->rtcpConnection || connection == s->rtpConnection);
  if (found) {
    context->buffer = context->rtcpConnection ? s->rtcpReceiveBuffer : s->rtpReceiveBuffer;
    *framer = context->rtcpConnection ? s->rtcpFramer : s->rtpFramer;
  } else {
    QEL_RTP_LOG(QEL_LOGLEVEL_Warning, LogRtp,
                "Data received for RTP session %p on transport connection %p that is neither RTP connection %p nor "
                "RTCP connection %p",
                static_cast<void*>(session), static_cast<void*>(connection), static_cast<void*>(s->rtpConnection),
                static_cast<void*>(s->rtcpConnection));
  }
  QelMutexUnlock(&session->mutex);
  return found;
}

}  // namespace

namespace {

void ProcessDatagram(QelRtpSession* session, bool rtcp, const void* data, QelSizeT length,
                     const QelTransportAddress* source, const QelSocketPacketInfo* info) {
  QelDataBuffer buffer;
  if (!QelDataBufferKeeperTake(&session->receivedBlock, length, session->allocator, &buffer)) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtp, "Unable to allocate receive buffer");
    return;
  }
  if (length != 0) std::memcpy(buffer.data, data, length);
  buffer.length = static_cast<QelUint>(length);
  if (rtcp) {
    ProcessRtcpPacket(session, &buffer, source, info);
  } else {
    ProcessRtpPacket(session, &buffer, &buffer, source, info);
  }
  QelDataBufferKeeperGive(&session->receivedBlock, &buffer);
  QelDataBufferDestruct(&buffer);
}

}  // namespace

void QelRtpSessionProcessPacket(QelTransportReceiver* receiver, QelTransportSocketBase* socket, const void* data,
                                QelSizeT length, QelTransport*, const QelTransportAddress* source,
                                const QelSocketPacketInfo* info) {
  QelRtpSession* session = SessionOf(receiver);
  session->dataArrived(session, info);
  const bool rtcp =
      ArrivedOnRtcpSocket(session, socket) || IsMuxedRtcp(session, static_cast<const QelUint8*>(data), length);
  ProcessDatagram(session, rtcp, data, length, source, info);
}

// The stream's packet hook has already told dataArrived.
void QelRtpSessionOnIcePacketReceived(QelIceMediaStream* stream, QelUint component, const void* data, QelSizeT length,
                                      const QelTransportAddress* source, const QelSocketPacketInfo* info) {
  QelRtpSession* session = SessionOf(stream);
  const bool rtcp = component == 2 || IsMuxedRtcp(session, static_cast<const QelUint8*>(data), length);
  ProcessDatagram(session, rtcp, data, length, source, info);
}

void QelRtpSessionProcessData(QelTransportReceiver* receiver, QelTransportConnection* connection, void*,
                              const void* data, QelSizeT length, QelUint8 messageComplete,
                              const QelSocketPacketInfo* info) {
  QelRtpSession* session = SessionOf(receiver);
  session->dataArrived(session, info);
  FrameContext context{session, connection, nullptr, false, nullptr, info, false, false};
  QelRtpStreamFramer* framer = nullptr;
  if (!FindConnection(session, connection, &context, &framer)) return;
  QelTransportAddress source;
  const bool haveSource = QelTransportConnectionGetRemoteAddress(connection, &source);
  if (!haveSource) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtp,
                "Unable to get source address for data received on RTP session %p, transport connection %p",
                static_cast<void*>(session), static_cast<void*>(connection));
  }
  context.source = haveSource ? &source : nullptr;
  if (framer != nullptr) {
    if (!framer->base.input(&framer->base, framer->base.framer, data, length, info, OnFramePiece, &context) ||
        context.failed) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtp, "Error unframing %s data on RTP session %p",
                  context.rtcpConnection ? "RTCP" : "RTP", static_cast<void*>(session));
    }
  } else if (Append(&context, data, length) && messageComplete) {
    ProcessFrame(&context);
  }
  if (haveSource) QelTransportAddressDestruct(&source);
}
