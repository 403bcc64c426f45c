// The steps that drive OpenSSL over a connection's memory buffers. OpenSSL
// with memory buffers never blocks on output: "want write" with nothing
// flushed would loop forever and ends the step instead.
#include "Net/Private/QelCsTlsTransportOpenSslPrivate.h"
#include "Net/QelCsTlsTransportOpenSsl.h"
#include "Net/QelTransportCalls.h"

#include <openssl/err.h>

#include <climits>

namespace {

int ClampToInt(QelSizeT size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

// SSL_get_error needs an empty error queue before each call; clearing an
// already empty queue still walks all its slots, so look first.
void ClearErrors() {
  if (ERR_peek_error() != 0) ERR_clear_error();
}

// Once, on a refused renegotiation: the peer gets the alert that refused it
// and a close_notify, so that it ends at once instead of waiting for an
// answer to its hello. Nothing of this counts as sent: the step fails.
void SendFarewell(QelCsTlsTransportConnection* connection) {
  if ((SSL_get_shutdown(connection->ssl) & SSL_SENT_SHUTDOWN) != 0) return;
  ClearErrors();
  (void)SSL_shutdown(connection->ssl);
  ClearErrors();
  char* data = nullptr;
  const long length = BIO_get_mem_data(connection->outputBuffer, &data);
  if (length > 0 && connection->baseConnection != nullptr) {
    (void)QelTransportConnectionSend(connection->baseConnection, data, static_cast<QelSizeT>(length));
  }
  (void)BIO_reset(connection->outputBuffer);
}

}  // namespace

QelBool QelCsTlsTransportOpenSslFlushOutputBuf(QelCsTlsTransportConnection* connection, QelSizeT* sent) {
  *sent = 0;
  if (connection->renegotiationRefused) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Warning,
                  "TLS Connection %p (base %p) FlushOutputBuf - forcing fail due to renegotiation attempt", connection,
                  connection->baseConnection);
    SendFarewell(connection);
    return false;
  }
  char* data = nullptr;
  const long length = BIO_get_mem_data(connection->outputBuffer, &data);
  if (length <= 0) return true;
  if (connection->baseConnection == nullptr ||
      !QelTransportConnectionSend(connection->baseConnection, data, static_cast<QelSizeT>(length))) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Warning, "TLS Connection %p (base %p) FlushOutputBuf - ConnectionSend failed",
                  connection, connection->baseConnection);
    return false;
  }
  (void)BIO_reset(connection->outputBuffer);
  *sent = static_cast<QelSizeT>(length);
  return true;
}

QelBool QelCsTlsTransportOpenSslConnect(QelCsTlsTransportConnection* connection, QelBool* done, QelInt* status) {
  *done = false;
  for (;;) {
    ClearErrors();
    const int result = SSL_connect(connection->ssl);
    const int error = result == 1 ? SSL_ERROR_NONE : SSL_get_error(connection->ssl, result);
    QelSizeT sent = 0;
    if (!QelCsTlsTransportOpenSslFlushOutputBuf(connection, &sent)) {
      QEL_CSTLS_LOG(QEL_LOGLEVEL_Warning,
                    "TLS Connection %p (base %p) OpenSslFlushOutputBuf failed, aborting connection attempt", connection,
                    connection->baseConnection);
      *status = QEL_CSTLS_STATUS_SendFailed;
      return false;
    }
    if (result == 1) {
      *done = true;
      return true;
    }
    if (error == SSL_ERROR_WANT_READ) return true;
    if (error == SSL_ERROR_WANT_WRITE) {
      if (sent > 0) continue;
      QEL_CSTLS_LOG(QEL_LOGLEVEL_Warning,
                    "TLS Connection %p (base %p) - TLS waiting to write but nothing was sent, aborting connection "
                    "attempt",
                    connection, connection->baseConnection);
      *status = QEL_CSTLS_STATUS_SendFailed;
      return false;
    }
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Info,
                  "TLS Connection %p (base %p) - connection attempt failed (connectResult:%d, sslErr=%d, err:%s)",
                  connection, connection->baseConnection, result, error, QelCsTlsOpenSslTakeErrorText().text);
    *status = QEL_CSTLS_STATUS_HandshakeFailed;
    return false;
  }
}

QelBool QelCsTlsTransportOpenSslAccept(QelCsTlsTransportConnection* connection, QelBool* done) {
  *done = false;
  for (;;) {
    ClearErrors();
    const int result = SSL_accept(connection->ssl);
    const int error = result == 1 ? SSL_ERROR_NONE : SSL_get_error(connection->ssl, result);
    QelSizeT sent = 0;
    if (!QelCsTlsTransportOpenSslFlushOutputBuf(connection, &sent)) {
      QEL_CSTLS_LOG(QEL_LOGLEVEL_Warning,
                    "TLS Connection %p (base %p) OpenSslFlushOutputBuf failed, aborting accept attempt", connection,
                    connection->baseConnection);
      return false;
    }
    if (result == 1) {
      *done = true;
      return true;
    }
    if (error == SSL_ERROR_WANT_READ) return true;
    if (error == SSL_ERROR_WANT_WRITE) {
      if (sent > 0) continue;
      QEL_CSTLS_LOG(QEL_LOGLEVEL_Warning,
                    "TLS Connection %p (base %p) - TLS waiting to write but nothing was sent, aborting accept attempt",
                    connection, connection->baseConnection);
      return false;
    }
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Info,
                  "TLS Connection %p (base %p) - accept attempt failed (acceptResult:%d, sslErr=%d, err:%s)",
                  connection, connection->baseConnection, result, error, QelCsTlsOpenSslTakeErrorText().text);
    return false;
  }
}

QelBool QelCsTlsTransportOpenSslProcessData(QelCsTlsTransportConnection* connection, const QelUint8* data,
                                            QelSizeT length, QelInt* status) {
  if (connection->renegotiationRefused) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Warning,
                  "TLS Connection %p (base %p) OpenSslProcessData - forcing fail due to renegotiation attempt",
                  connection, connection->baseConnection);
    *status = QEL_CSTLS_STATUS_RenegotiationRefused;
    return false;
  }
  while (length > 0) {
    const int chunk = ClampToInt(length);
    if (BIO_write(connection->inputBuffer, data, chunk) != chunk) {
      QEL_CSTLS_LOG(QEL_LOGLEVEL_Warning, "TLS Connection %p (base %p) OpenSslProcessData - BIO_write failed",
                    connection, connection->baseConnection);
      *status = QEL_CSTLS_STATUS_InputBufferWriteFailed;
      return false;
    }
    data += chunk;
    length -= static_cast<QelSizeT>(chunk);
  }
  return true;
}

QelBool QelCsTlsTransportOpenSslReadData(QelCsTlsTransportConnection* connection, QelUint8* buffer, QelSizeT size,
                                         QelSizeT* count, QelBool* peerClosed, QelInt* status) {
  *count = 0;
  *peerClosed = false;
  for (;;) {
    ClearErrors();
    const int result = SSL_read(connection->ssl, buffer, ClampToInt(size));
    const int error = result > 0 ? SSL_ERROR_NONE : SSL_get_error(connection->ssl, result);
    QelCsTlsOpenSslErrorText errorText;
    if (result > 0) {
      errorText.text[0] = '\0';
    } else {
      errorText = QelCsTlsOpenSslTakeErrorText();
    }
    QelSizeT sent = 0;
    if (!QelCsTlsTransportOpenSslFlushOutputBuf(connection, &sent)) {
      QEL_CSTLS_LOG(QEL_LOGLEVEL_Warning, "TLS Connection %p (base %p) OpenSslReadData - OpenSslFlushOutputBuf failed",
                    connection, connection->baseConnection);
      *status = QEL_CSTLS_STATUS_SendFailed;
      return false;
    }
    if (result > 0) {
      *count = static_cast<QelSizeT>(result);
      return true;
    }
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
      QEL_CSTLS_LOG(QEL_LOGLEVEL_Error,
                    "TLS Connection %p (base %p) OpenSslReadData - SSL_read was not successful, err:%d", connection,
                    connection->baseConnection, error);
    }
    if (error == SSL_ERROR_WANT_WRITE) {
      if (sent > 0) continue;
      QEL_CSTLS_LOG(QEL_LOGLEVEL_Warning,
                    "TLS Connection %p (base %p) - TLS waiting to write but nothing was sent, aborting read attempt",
                    connection, connection->baseConnection);
      *status = QEL_CSTLS_STATUS_SendFailed;
      return false;
    }
    if (error == SSL_ERROR_ZERO_RETURN || (SSL_get_shutdown(connection->ssl) & SSL_RECEIVED_SHUTDOWN) != 0) {
      *peerClosed = true;
      return true;
    }
    if (error == SSL_ERROR_WANT_READ) return true;
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Info,
                  "TLS Connection %p (base %p) - read attempt failed (readResult:%d, sslErr=%d, err:%s)", connection,
                  connection->baseConnection, result, error, errorText.text);
    *status = QEL_CSTLS_STATUS_ReadFailed;
    return false;
  }
}

QelBool QelCsTlsTransportOpenSslSendData(QelCsTlsTransportConnection* connection, const QelUint8* data, QelSizeT length,
                                         QelSizeT* taken) {
  *taken = 0;
  if (length == 0) return true;
  for (;;) {
    ClearErrors();
    const int result = SSL_write(connection->ssl, data, ClampToInt(length));
    const int error = result > 0 ? SSL_ERROR_NONE : SSL_get_error(connection->ssl, result);
    QelSizeT sent = 0;
    if (!QelCsTlsTransportOpenSslFlushOutputBuf(connection, &sent)) {
      QEL_CSTLS_LOG(QEL_LOGLEVEL_Warning, "TLS Connection %p (base %p) OpenSslSendData - OpenSslFlushOutputBuf failed",
                    connection, connection->baseConnection);
      return false;
    }
    if (result > 0) {
      *taken = static_cast<QelSizeT>(result);
      return true;
    }
    if (error == SSL_ERROR_WANT_READ) return true;
    if (error == SSL_ERROR_WANT_WRITE) {
      if (sent > 0) continue;
      QEL_CSTLS_LOG(QEL_LOGLEVEL_Info,
                    "TLS Connection %p (base %p) - TLS waiting to write but nothing was sent, aborting write attempt",
                    connection, connection->baseConnection);
      return false;
    }
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Info,
                  "TLS Connection %p (base %p) - write attempt failed (writeResult:%d, sslErr=%d, err:%s)", connection,
                  connection->baseConnection, result, error, QelCsTlsOpenSslTakeErrorText().text);
    return false;
  }
}

QelBool QelCsTlsTransportOpenSslHasPending(QelCsTlsTransportConnection* connection) {
  return SSL_pending(connection->ssl) > 0 || BIO_ctrl_pending(connection->inputBuffer) > 0;
}
