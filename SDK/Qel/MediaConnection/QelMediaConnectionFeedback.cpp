// RTCP feedback of a connection, forwarded to the RTCP session embedded in
// its RTP session; the RTP session has the same forwarders one level down.
#include "MediaConnection/Private/QelMediaConnectionLog.h"
#include "MediaConnection/QelMediaConnection.h"

QelBool QelRtpSessionSendFir(QelRtpSession* session, QelUint ssrc) {
  return QelRtcpSessionSendFir(&session->rtcp, ssrc);
}
QelBool QelRtpSessionIsFirPending(QelRtpSession* session, QelUint ssrc) {
  return QelRtcpSessionIsFirPending(&session->rtcp, ssrc);
}
QelBool QelRtpSessionClearFir(QelRtpSession* session, QelUint ssrc) {
  return QelRtcpSessionClearFir(&session->rtcp, ssrc);
}
QelBool QelRtpSessionSendNack(QelRtpSession* session, QelUint ssrc, QelUint16 sequence) {
  return QelRtcpSessionSendNack(&session->rtcp, ssrc, sequence);
}
QelBool QelRtpSessionIsNackPending(QelRtpSession* session, QelUint ssrc, QelUint16 sequence) {
  return QelRtcpSessionIsNackPending(&session->rtcp, ssrc, sequence);
}
QelBool QelRtpSessionClearNack(QelRtpSession* session, QelUint ssrc, QelUint16 sequence) {
  return QelRtcpSessionClearNack(&session->rtcp, ssrc, sequence);
}
QelBool QelRtpSessionClearNacks(QelRtpSession* session, QelUint ssrc, QelUint16 first, QelUint16 end) {
  return QelRtcpSessionClearNacks(&session->rtcp, ssrc, first, end);
}
QelBool QelRtpSessionClearNacksBefore(QelRtpSession* session, QelUint ssrc, QelUint16 sequence) {
  return QelRtcpSessionClearNacksBefore(&session->rtcp, ssrc, sequence);
}
QelBool QelRtpSessionSetNackHistory(QelRtpSession* session, QelUint ssrc, QelUint length) {
  return QelRtcpSessionSetNackHistory(&session->rtcp, ssrc, length);
}
QelUint QelRtpSessionGetNackCount(QelRtpSession* session, QelUint ssrc) {
  return QelRtcpSessionGetNackCount(&session->rtcp, ssrc);
}
QelUint QelRtpSessionGetLossFraction(QelRtpSession* session, QelUint ssrc) {
  return QelRtcpSessionGetLossFraction(&session->rtcp, ssrc);
}
QelBool QelRtpSessionSendShow(QelRtpSession* session, QelUint ssrc, const QelVector_QelRtcpShowParameter* entries) {
  return QelRtcpSessionSendShow(&session->rtcp, ssrc, entries);
}
QelBool QelRtpSessionClearFeedback(QelRtpSession* session, QelUint ssrc) {
  return QelRtcpSessionClearFeedback(&session->rtcp, ssrc);
}
QelBool QelRtpSessionRemoveRemoteMember(QelRtpSession* session, QelUint ssrc) {
  return QelRtcpSessionRemoveRemoteMember(&session->rtcp, ssrc);
}
QelBool QelRtpSessionSetLocalReceiver(QelRtpSession* session, QelUint ssrc) {
  return QelRtcpSessionSetLocalReceiver(&session->rtcp, ssrc);
}
QelBool QelRtpSessionGetLocalReceiver(QelRtpSession* session, QelUint* ssrc) {
  return QelRtcpSessionGetLocalReceiver(&session->rtcp, ssrc);
}

namespace {

QelRtpSession* SessionOf(QelMediaConnection* connection) { return &connection->impl->rtpSession; }

}  // namespace

QelBool QelMediaConnectionSendFir(QelMediaConnection* connection, QelUint ssrc) {
  void* impl = connection->impl;
  const unsigned long source = ssrc;
  if (QelRtpSessionIsFirPending(SessionOf(connection), ssrc)) {
    QEL_MEDIACONNECTION_LOG(QEL_LOGLEVEL_Debug, "mc=%p: Already sending FIR for source %lu", impl, source);
    return true;
  }
  QEL_MEDIACONNECTION_LOG(QEL_LOGLEVEL_Info, "mc=%p: Sending FIR for source %lu", impl, source);
  if (QelRtpSessionSendFir(SessionOf(connection), ssrc)) return true;
  QEL_MEDIACONNECTION_LOG(QEL_LOGLEVEL_Error, "mc=%p: Sending FIR for source %lu failed", impl, source);
  return false;
}
QelBool QelMediaConnectionIsSendingFir(QelMediaConnection* connection, QelUint ssrc) {
  return QelRtpSessionIsFirPending(SessionOf(connection), ssrc);
}
QelBool QelMediaConnectionClearFir(QelMediaConnection* connection, QelUint ssrc) {
  if (QelRtpSessionClearFir(SessionOf(connection), ssrc)) return true;
  QEL_MEDIACONNECTION_LOG(QEL_LOGLEVEL_Error, "mc=%p: Clearing FIR for source %lu failed",
                          static_cast<void*>(connection->impl), static_cast<unsigned long>(ssrc));
  return false;
}
QelBool QelMediaConnectionSendNack(QelMediaConnection* connection, QelUint ssrc, QelUint16 sequence) {
  return QelRtpSessionSendNack(SessionOf(connection), ssrc, sequence);
}
QelBool QelMediaConnectionIsNackPending(QelMediaConnection* connection, QelUint ssrc, QelUint16 sequence) {
  return QelRtpSessionIsNackPending(SessionOf(connection), ssrc, sequence);
}
QelBool QelMediaConnectionClearNack(QelMediaConnection* connection, QelUint ssrc, QelUint16 sequence) {
  return QelRtpSessionClearNack(SessionOf(connection), ssrc, sequence);
}
QelBool QelMediaConnectionClearNacks(QelMediaConnection* connection, QelUint ssrc, QelUint16 first, QelUint16 end) {
  return QelRtpSessionClearNacks(SessionOf(connection), ssrc, first, end);
}
QelBool QelMediaConnectionClearNacksBefore(QelMediaConnection* connection, QelUint ssrc, QelUint16 sequence) {
  return QelRtpSessionClearNacksBefore(SessionOf(connection), ssrc, sequence);
}
QelBool QelMediaConnectionSetNackHistory(QelMediaConnection* connection, QelUint ssrc, QelUint length) {
  return QelRtpSessionSetNackHistory(SessionOf(connection), ssrc, length);
}
QelUint QelMediaConnectionGetNackCount(QelMediaConnection* connection, QelUint ssrc) {
  return QelRtpSessionGetNackCount(SessionOf(connection), ssrc);
}
QelUint QelMediaConnectionGetLossFraction(QelMediaConnection* connection, QelUint ssrc) {
  return QelRtpSessionGetLossFraction(SessionOf(connection), ssrc);
}
QelBool QelMediaConnectionSendShow(QelMediaConnection* connection, QelUint ssrc,
                                   const QelVector_QelRtcpShowParameter* entries) {
  return QelRtpSessionSendShow(SessionOf(connection), ssrc, entries);
}
QelBool QelMediaConnectionClearFeedback(QelMediaConnection* connection, QelUint ssrc) {
  return QelRtpSessionClearFeedback(SessionOf(connection), ssrc);
}
QelBool QelMediaConnectionRemoveRemoteSource(QelMediaConnection* connection, QelUint ssrc) {
  return QelRtpSessionRemoveRemoteMember(SessionOf(connection), ssrc);
}
