// What OpenSSL calls back from inside the steps: certificate verification,
// handshake progress, the renegotiation watch and the pre-shared keys.
#include "Net/Private/QelCsTlsTransportOpenSslPrivate.h"
#include "Net/QelCsTlsTransportOpenSsl.h"

#include <openssl/x509.h>

#include <cstring>

namespace {

// The peer's own certificate is depth 0; anything deeper than this fails.
constexpr int kMaxCertificateDepth = 9;

// Copies the key; 0 (failure) when there is none or it does not fit.
unsigned int CopyKey(QelCsTlsTransportConnection* connection, const char* callback, unsigned char* key,
                     unsigned int keyMax) {
  const QelDataBuffer* preSharedKey = &connection->socket->preSharedKey;
  if (preSharedKey->length == 0) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TLS Connection %p (base %p) %s - no key", connection, connection->baseConnection,
                  callback);
    return 0;
  }
  if (preSharedKey->length > keyMax) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TLS Connection %p (base %p) %s - key too big (%u) for OpenSSL buffer (%d)",
                  connection, connection->baseConnection, callback, preSharedKey->length, static_cast<int>(keyMax));
    return 0;
  }
  std::memcpy(key, preSharedKey->data, preSharedKey->length);
  return preSharedKey->length;
}

}  // namespace

int QelCsTlsTransportOpenSslVerifyCb(int ok, X509_STORE_CTX* store) {
  const int depth = X509_STORE_CTX_get_error_depth(store);
  if (depth > kMaxCertificateDepth) {
    ok = 0;
    X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_CHAIN_TOO_LONG);
  }
  if (ok) return ok;
  const int error = X509_STORE_CTX_get_error(store);
  X509* certificate = X509_STORE_CTX_get_current_cert(store);
  char subject[256] = "";
  char issuer[256] = "";
  if (certificate != nullptr) {
    X509_NAME_oneline(X509_get_subject_name(certificate), subject, sizeof subject);
    X509_NAME_oneline(X509_get_issuer_name(certificate), issuer, sizeof issuer);
  }
  const SSL* session = static_cast<const SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  const QelBool verifying = session != nullptr && (SSL_get_verify_mode(session) & SSL_VERIFY_PEER) != 0;
  QEL_CSTLS_LOG(verifying ? QEL_LOGLEVEL_Error : QEL_LOGLEVEL_Info,
                "Certificate verification failed: %s (subjectName=%s, issuerName=%s, depth=%d, err=%d)",
                X509_verify_cert_error_string(error), subject, issuer, depth, error);
  return 0;
}

void QelCsTlsTransportOpenSslServerInfoCb(const SSL* session, int where, int ret) {
  QelCsTlsTransportConnection* connection = QelCsTlsOpenSslGetConnection(session);
  if (connection == nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error,
                  "QelCsTlsTransportOpenSslServerInfoCb - no connection app data in SSL object, failed");
    return;
  }
  if (QelLogIsEnabled(QEL_LOGLEVEL_Debug, QelCsTlsGetLogCategory())) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Debug, "InfoCb: tlsConnection=%p, where=%x, ret=%x(%s:%s), state=%x(%s)", connection,
                  static_cast<unsigned>(where), static_cast<unsigned>(ret), SSL_alert_type_string_long(ret),
                  SSL_alert_desc_string_long(ret), static_cast<unsigned>(SSL_get_state(session)),
                  SSL_state_string_long(session));
  }
  if ((where & SSL_CB_HANDSHAKE_DONE) != 0) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Debug, "InfoCb: Initial negotiation complete");
    connection->initialHandshake = 0;
  }
}

// A server session refuses a client-initiated renegotiation by a
// no_renegotiation alert (OpenSSL writes it on its own): from then on every
// flush is refused, which closes the connection.
void QelCsTlsTransportOpenSslMessageCb(int written, int, int contentType, const void* message, size_t length,
                                       SSL* session, void*) {
  if (!written || contentType != SSL3_RT_ALERT || length < 2) return;
  if (static_cast<const unsigned char*>(message)[1] != SSL_AD_NO_RENEGOTIATION) return;
  QelCsTlsTransportConnection* connection = QelCsTlsOpenSslGetConnection(session);
  if (connection == nullptr) return;
  QEL_CSTLS_LOG(QEL_LOGLEVEL_Debug, "InfoCb: Client hello rejected as a client initiated renegotiation");
  connection->renegotiationRefused = 1;
}

unsigned int QelCsTlsTransportOpenSslPskClientCallback(SSL* session, const char* hint, char* identity,
                                                       unsigned int identityMax, unsigned char* key,
                                                       unsigned int keyMax) {
  QelCsTlsTransportConnection* connection = QelCsTlsOpenSslGetConnection(session);
  if (connection == nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "OpenSslPskClientCallback - no connection app data in SSL object, failed");
    return 0;
  }
  const QelCsTlsTransportSocket* socket = connection->socket;
  if (hint != nullptr && !QelStringIsEmpty(&socket->pskHint) &&
      std::strcmp(hint, QelStringCStr(&socket->pskHint)) != 0) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error,
                  "TLS Connection %p (base %p) OpenSslPskClientCallback - server hint (%s) did not match ours (%s), "
                  "failed",
                  connection, connection->baseConnection, hint, QelStringCStr(&socket->pskHint));
    return 0;
  }
  const QelSizeT identityLength = QelStringLength(&socket->pskIdentity);
  if (identityLength + 1 > identityMax) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error,
                  "TLS Connection %p (base %p) OpenSslPskClientCallback - identity too long (%u) for OpenSSL buffer "
                  "(%u), failed",
                  connection, connection->baseConnection, static_cast<unsigned>(identityLength + 1), identityMax);
    return 0;
  }
  std::memcpy(identity, QelStringCStr(&socket->pskIdentity), identityLength + 1);
  return CopyKey(connection, "OpenSslPskClientCallback", key, keyMax);
}

unsigned int QelCsTlsTransportOpenSslPskServerCallback(SSL* session, const char* identity, unsigned char* key,
                                                       unsigned int keyMax) {
  QelCsTlsTransportConnection* connection = QelCsTlsOpenSslGetConnection(session);
  if (connection == nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "OpenSslPskServerCallback - no connection app data in SSL object, failed");
    return 0;
  }
  const QelCsTlsTransportSocket* socket = connection->socket;
  if (identity == nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error,
                  "TLS Connection %p (base %p) OpenSslPskServerCallback - client did not send indentity, failed",
                  connection, connection->baseConnection);
    return 0;
  }
  if (std::strcmp(identity, QelStringCStr(&socket->pskIdentity)) != 0) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error,
                  "TLS Connection %p (base %p) OpenSslPskServerCallback - client indentity (%s) did not match ours "
                  "(%s), failed",
                  connection, connection->baseConnection, identity, QelStringCStr(&socket->pskIdentity));
    return 0;
  }
  return CopyKey(connection, "OpenSslPskServerCallback", key, keyMax);
}
