// Contexts of TLS sockets and sessions of TLS connections.
#include "Net/Private/QelCsTlsTransportOpenSslPrivate.h"
#include "Net/QelCsTlsTransportOpenSsl.h"
#include "Net/QelCsUtils.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstring>

namespace {

constexpr char kEndCertificateLine[] = "-----END CERTIFICATE-----\n";
constexpr int kVerifyDepth = 10;
constexpr char kPskCipherList[] = "PSK+AES";
constexpr char kFipsCipherList[] = "FIPS+AES256:!aNULL";
constexpr char kDefaultCipherList[] = "HIGH+AES256:!aNULL";
// Key-exchange groups a server session accepts, most preferred first. P-384
// is preferred; the groups every usual peer offers follow it, since a TLS 1.3
// client may send a key share for one group only and a TLS 1.2 client's
// ECDSA certificate must lie on one of these curves.
constexpr char kServerGroups[] = "P-384:P-256:X25519:P-521";

// Copies the password into OpenSSL's buffer, cut to fit with its terminator.
int PasswordCallback(char* buffer, int size, int, void* data) {
  const QelString* password = static_cast<const QelString*>(data);
  if (password == nullptr || size <= 0) return 0;
  QelSizeT length = QelStringLength(password);
  if (length > static_cast<QelSizeT>(size - 1)) length = static_cast<QelSizeT>(size - 1);
  std::memcpy(buffer, QelStringCStr(password), length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}

// The socket's copies come from the socket's allocator.
QelString* CopyString(QelString* copy, const QelString* source, QelAllocator* allocator) {
  return QelStringConstructCStrLen(copy, QelStringCStr(source), QelStringLength(source), allocator);
}

QelBool CopySettings(QelCsTlsTransportSocket* socket, const QelCsTlsTransportAddressData* local, QelInt* status) {
  socket->requireClientCertificate = local->requireClientCertificate;
  socket->verifyServerCertificate = local->verifyServerCertificate;
  socket->checkHostName = local->checkHostName;
  QelDataBufferConstruct(&socket->preSharedKey, 0, socket->allocator);
  if (CopyString(&socket->cipherList, &local->cipherList, socket->allocator) == nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TLS Socket %p (base %p) could not construct cipher list string", socket,
                  socket->baseSocket);
    *status = QEL_CSTLS_STATUS_StringOperationFailed;
    return false;
  }
  const QelUint keyLength = local->preSharedKey.length;
  if (keyLength != 0) {
    if (QelDataBufferConstruct(&socket->preSharedKey, keyLength, socket->allocator) == nullptr) {
      QEL_CSTLS_LOG(QEL_LOGLEVEL_Error,
                    "TLS Socket %p (base %p) could not construct preSharedKey buffer because "
                    "QelDataBufferMakeExclusive failed",
                    socket, socket->baseSocket);
      QelStringDestruct(&socket->cipherList);
      *status = QEL_CSTLS_STATUS_StringOperationFailed;
      return false;
    }
    std::memcpy(socket->preSharedKey.data, local->preSharedKey.data, keyLength);
    socket->preSharedKey.length = keyLength;
  }
  if (CopyString(&socket->pskIdentity, &local->pskIdentity, socket->allocator) == nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TLS Socket %p (base %p) could not construct pskIdentity string", socket,
                  socket->baseSocket);
    QelDataBufferDestruct(&socket->preSharedKey);
    QelStringDestruct(&socket->cipherList);
    *status = QEL_CSTLS_STATUS_StringOperationFailed;
    return false;
  }
  if (CopyString(&socket->pskHint, &local->pskHint, socket->allocator) == nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TLS Socket %p (base %p) could not construct pskHint string", socket,
                  socket->baseSocket);
    QelStringDestruct(&socket->pskIdentity);
    QelDataBufferDestruct(&socket->preSharedKey);
    QelStringDestruct(&socket->cipherList);
    *status = QEL_CSTLS_STATUS_StringOperationFailed;
    return false;
  }
  return true;
}

void DestroySettings(QelCsTlsTransportSocket* socket) {
  QelStringDestruct(&socket->pskHint);
  QelStringDestruct(&socket->pskIdentity);
  QelDataBufferDestruct(&socket->preSharedKey);
  QelStringDestruct(&socket->cipherList);
}

// Versions: TLS 1.2 only, and at most TLS 1.2 with a pre-shared key (TLS 1.3
// sends no identity hint); otherwise what OpenSSL allows by default.
QelBool SetVersions(SSL_CTX* context, const QelCsTlsTransportAddressData* local) {
  if (local->tls12Only && SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1) return false;
  if ((local->tls12Only || local->preSharedKey.length != 0) &&
      SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION) != 1) {
    return false;
  }
  return true;
}

QelBool LoadTrustAnchors(QelCsTlsTransportSocket* socket, const QelCsTlsTransportAddressData* local, QelInt* status) {
  if (!QelStringIsEmpty(&local->authorityList)) {
    if (SSL_CTX_load_verify_locations(socket->sslContext, QelStringCStr(&local->authorityList), nullptr) != 1) {
      QEL_CSTLS_LOG(QEL_LOGLEVEL_Error,
                    "TLS Socket %p (base %p) could not load specified certificate authority list from %s (err:%s)",
                    socket, socket->baseSocket, QelStringCStr(&local->authorityList),
                    QelCsTlsOpenSslTakeErrorText().text);
      *status = QEL_CSTLS_STATUS_AuthorityListFailed;
      return false;
    }
  } else if (!QelStringIsEmpty(&local->authorityString)) {
    if (!QelCsTlsTransportAddCertificateStringToCtx(&local->authorityString, socket->sslContext)) {
      QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TLS Socket %p (base %p) could not load certificate authority string: %s",
                    socket, socket->baseSocket, QelStringCStr(&local->authorityString));
      *status = QEL_CSTLS_STATUS_AuthorityListFailed;
      return false;
    }
  } else if (local->requireClientCertificate || local->verifyServerCertificate) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error,
                  "TLS Socket %p (base %p) requires certificate authority list when remote certificate required",
                  socket, socket->baseSocket);
    *status = QEL_CSTLS_STATUS_AuthorityListRequired;
    return false;
  }
  return true;
}

QelBool LoadCertificate(QelCsTlsTransportSocket* socket, const QelCsTlsTransportAddressData* local, QelInt* status) {
  if (QelStringIsEmpty(&local->certificate)) return true;
  SSL_CTX* context = socket->sslContext;
  if (SSL_CTX_use_certificate_chain_file(context, QelStringCStr(&local->certificate)) != 1) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TLS Socket %p (base %p) could not load specified certificate from %s (err:%s)",
                  socket, socket->baseSocket, QelStringCStr(&local->certificate), QelCsTlsOpenSslTakeErrorText().text);
    *status = QEL_CSTLS_STATUS_CertificateFailed;
    return false;
  }
  // The password is needed only while the key is read: the callback is
  // removed again so that the context keeps no pointer into the settings.
  SSL_CTX_set_default_passwd_cb(context, PasswordCallback);
  SSL_CTX_set_default_passwd_cb_userdata(context, const_cast<QelString*>(&local->privateKeyPassword));
  const int loaded = SSL_CTX_use_PrivateKey_file(context, QelStringCStr(&local->privateKey), SSL_FILETYPE_PEM);
  SSL_CTX_set_default_passwd_cb(context, nullptr);
  SSL_CTX_set_default_passwd_cb_userdata(context, nullptr);
  if (loaded != 1) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TLS Socket %p (base %p) could not load specified private key from %s (err:%s)",
                  socket, socket->baseSocket, QelStringCStr(&local->privateKey), QelCsTlsOpenSslTakeErrorText().text);
    *status = QEL_CSTLS_STATUS_PrivateKeyFailed;
    return false;
  }
  return true;
}

const char* ChooseCipherList(const QelCsTlsTransportSocket* socket) {
  if (!QelStringIsEmpty(&socket->cipherList)) return QelStringCStr(&socket->cipherList);
  if (socket->preSharedKey.length != 0) return kPskCipherList;
  if (QelCsUtilsIsFipsMode()) return kFipsCipherList;
  return kDefaultCipherList;
}

QelBool ConfigureServerSession(QelCsTlsTransportConnection* connection, QelInt* status) {
  QelCsTlsTransportSocket* socket = connection->socket;
  SSL* ssl = connection->ssl;
  if (socket->preSharedKey.length != 0) {
    if (!QelStringIsEmpty(&socket->pskHint) && SSL_use_psk_identity_hint(ssl, QelStringCStr(&socket->pskHint)) != 1) {
      QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "SSL_use_psk_identity_hint of %s failed", QelStringCStr(&socket->pskHint));
      *status = QEL_CSTLS_STATUS_IdentityHintFailed;
      return false;
    }
    SSL_set_psk_server_callback(ssl, QelCsTlsTransportOpenSslPskServerCallback);
  }
  // OpenSSL itself refuses a client's renegotiation with a no_renegotiation
  // alert, which the message callback sees: the connection then ends.
  SSL_set_options(ssl, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
  if (socket->dhParameters != nullptr && EVP_PKEY_up_ref(socket->dhParameters) == 1 &&
      SSL_set0_tmp_dh_pkey(ssl, socket->dhParameters) != 1) {
    EVP_PKEY_free(socket->dhParameters);
  }
  if (SSL_set1_groups_list(ssl, kServerGroups) != 1) {
    ERR_clear_error();
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Warning, "EC_KEY_new_by_curve_name failed, EC ciphers not available");
  }
  SSL_set_info_callback(ssl, QelCsTlsTransportOpenSslServerInfoCb);
  SSL_set_msg_callback(ssl, QelCsTlsTransportOpenSslMessageCb);
  return true;
}

}  // namespace

int QelCsTlsOpenSslGetConnectionIndex(void) {
  static const int index = SSL_get_ex_new_index(0, const_cast<char*>("ConnPtr index"), nullptr, nullptr, nullptr);
  return index;
}

QelBool QelCsTlsTransportOpenSslInitialize(void) { return QelCsTlsOpenSslGetConnectionIndex() >= 0; }

QelCsTlsTransportConnection* QelCsTlsOpenSslGetConnection(const SSL* session) {
  return static_cast<QelCsTlsTransportConnection*>(SSL_get_ex_data(session, QelCsTlsOpenSslGetConnectionIndex()));
}

QelCsTlsOpenSslErrorText QelCsTlsOpenSslTakeErrorText(void) {
  QelCsTlsOpenSslErrorText error;
  error.text[0] = '\0';
  unsigned long last = 0;
  for (unsigned long code = ERR_get_error(); code != 0; code = ERR_get_error()) last = code;
  if (last != 0) ERR_error_string_n(last, error.text, sizeof error.text);
  return error;
}

QelBool QelCsTlsTransportOpenSslSocketCreate(QelCsTlsTransportSocket* socket, const QelCsTlsTransportAddressData* local,
                                             QelInt* status) {
  socket->sslContext = SSL_CTX_new(TLS_method());
  if (socket->sslContext == nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TLS Socket %p (base %p) SSL_CTX_new failed (err:%s)", socket, socket->baseSocket,
                  QelCsTlsOpenSslTakeErrorText().text);
    *status = QEL_CSTLS_STATUS_ContextFailed;
    return false;
  }
  SSL_CTX* context = socket->sslContext;
  // Never talk to servers without secure renegotiation; prefer our cipher
  // order; never resume a session, neither from the cache nor from a ticket.
  SSL_CTX_clear_options(context, SSL_OP_LEGACY_SERVER_CONNECT);
  SSL_CTX_set_options(
      context, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION | SSL_OP_NO_TICKET);
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_num_tickets(context, 0);
  // A message the caller queues after OpenSSL asked to wait is written again
  // from the queue's copy.
  SSL_CTX_set_mode(context, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  QelBool built = SetVersions(context, local);
  if (!built) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TLS Socket %p (base %p) SSL_CTX_new failed (err:%s)", socket, socket->baseSocket,
                  QelCsTlsOpenSslTakeErrorText().text);
    *status = QEL_CSTLS_STATUS_ContextFailed;
  }
  built = built && CopySettings(socket, local, status);
  if (built && (!LoadTrustAnchors(socket, local, status) || !LoadCertificate(socket, local, status))) {
    DestroySettings(socket);
    built = false;
  }
  if (!built) {
    SSL_CTX_free(context);
    socket->sslContext = nullptr;
  }
  return built;
}

void QelCsTlsTransportOpenSslSocketDestroy(QelCsTlsTransportSocket* socket) {
  DestroySettings(socket);
  SSL_CTX_free(socket->sslContext);
  socket->sslContext = nullptr;
}

QelBool QelCsTlsTransportAddCertificateStringToCtx(const QelString* text, SSL_CTX* context) {
  X509_STORE* store = SSL_CTX_get_cert_store(context);
  const char* cursor = QelStringCStr(text);
  const char* const end = cursor + QelStringLength(text);
  const QelSizeT markerLength = sizeof kEndCertificateLine - 1;
  QelBool allParsed = true;
  while (cursor < end) {
    const char* marker = static_cast<const char*>(
        memmem(cursor, static_cast<QelSizeT>(end - cursor), kEndCertificateLine, markerLength));
    if (marker == nullptr) break;  // text after the last marker is ignored
    const char* pieceEnd = marker + markerLength;
    BIO* piece = BIO_new_mem_buf(cursor, static_cast<int>(pieceEnd - cursor));
    X509* certificate = piece != nullptr ? PEM_read_bio_X509(piece, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(piece);
    if (certificate == nullptr) {
      ERR_clear_error();
      allParsed = false;
    } else {
      const int added = X509_STORE_add_cert(store, certificate);
      if (added != 1) {
        char subject[256];
        X509_NAME_oneline(X509_get_subject_name(certificate), subject, sizeof subject);
        ERR_clear_error();
        QEL_CSTLS_LOG(QEL_LOGLEVEL_Warning, "TLS X509_STORE_add_cert() failed (return value:%d, CA:%s)", added,
                      subject);
      }
      X509_free(certificate);
    }
    cursor = pieceEnd;
  }
  return allParsed;
}

QelBool QelCsTlsTransportOpenSslConnectionCreate(QelCsTlsTransportConnection* connection, QelInt* status) {
  QelCsTlsTransportSocket* socket = connection->socket;
  SSL* ssl = SSL_new(socket->sslContext);
  if (ssl == nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TLS Connection %p (base %p) SSL_new failed (err:%s)", connection,
                  connection->baseConnection, QelCsTlsOpenSslTakeErrorText().text);
    *status = QEL_CSTLS_STATUS_SessionFailed;
    return false;
  }
  connection->ssl = ssl;
  if (SSL_set_ex_data(ssl, QelCsTlsOpenSslGetConnectionIndex(), connection) != 1) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TLS Connection %p (base %p) SSL_set_ex_data failed", connection,
                  connection->baseConnection);
    *status = QEL_CSTLS_STATUS_AttachFailed;
    QelCsTlsTransportOpenSslConnectionDestroy(connection);
    return false;
  }
  BIO* input = BIO_new(BIO_s_mem());
  BIO* output = BIO_new(BIO_s_mem());
  if (input == nullptr || output == nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TLS Connection %p (base %p) BIO_new failed (err:%s)", connection,
                  connection->baseConnection, QelCsTlsOpenSslTakeErrorText().text);
    BIO_free(input);
    BIO_free(output);
    *status = QEL_CSTLS_STATUS_MemoryBufferFailed;
    QelCsTlsTransportOpenSslConnectionDestroy(connection);
    return false;
  }
  // An empty buffer means "wait for more", not end of stream.
  BIO_set_mem_eof_return(input, -1);
  BIO_set_mem_eof_return(output, -1);
  SSL_set_bio(ssl, input, output);
  connection->inputBuffer = input;
  connection->outputBuffer = output;

  int verifyMode = SSL_VERIFY_NONE;
  if (connection->incoming && socket->requireClientCertificate) {
    verifyMode = SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT | SSL_VERIFY_CLIENT_ONCE;
  } else if (!connection->incoming && socket->verifyServerCertificate) {
    verifyMode = SSL_VERIFY_PEER;
  }
  SSL_set_verify(ssl, verifyMode, QelCsTlsTransportOpenSslVerifyCb);
  SSL_set_verify_depth(ssl, kVerifyDepth);

  const char* cipherList = ChooseCipherList(socket);
  if (SSL_set_cipher_list(ssl, cipherList) != 1) {
    ERR_clear_error();
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "SSL_set_cipher_list of %s resulted in no available ciphers", cipherList);
    *status = QEL_CSTLS_STATUS_NoCipher;
    QelCsTlsTransportOpenSslConnectionDestroy(connection);
    return false;
  }
  if (connection->incoming) {
    if (!ConfigureServerSession(connection, status)) {
      QelCsTlsTransportOpenSslConnectionDestroy(connection);
      return false;
    }
    SSL_set_accept_state(ssl);
  } else {
    if (socket->preSharedKey.length != 0) SSL_set_psk_client_callback(ssl, QelCsTlsTransportOpenSslPskClientCallback);
    SSL_set_options(ssl, SSL_OP_NO_COMPRESSION);
    SSL_set_connect_state(ssl);
  }
  return true;
}

void QelCsTlsTransportOpenSslConnectionDestroy(QelCsTlsTransportConnection* connection) {
  SSL_free(connection->ssl);
  connection->ssl = nullptr;
  connection->inputBuffer = nullptr;
  connection->outputBuffer = nullptr;
}
