// The OpenSSL side of the TLS transport: a socket's context and a
// connection's session configured from the TLS settings, the steps that
// drive OpenSSL over the connection's memory buffers, and the callbacks
// OpenSSL makes from inside those steps. Steps run with the connection's
// mutex held; status codes are the transport's (QelCsTlsTransportConnection.h).
#pragma once

#include "Net/QelCsTlsTransportAddressData.h"
#include "Net/QelCsTlsTransportConnection.h"
#include "Net/QelCsTlsTransportSocket.h"
#include "Types/QelTypes.h"

#include <openssl/ssl.h>

// Obtains the process-wide ex-data index that ties sessions to connections.
QelBool QelCsTlsTransportOpenSslInitialize(void);
// The transport's Diffie-Hellman parameters: a fixed 4096-bit safe prime
// with generator 5. Null when OpenSSL cannot build them.
EVP_PKEY* QelCsTlsTransportOpenSslDhCreate(void);

// Builds socket->sslContext and the socket's copies of the settings; the
// caller has set the transport, base socket, receivers, DH parameters and
// allocator.
QelBool QelCsTlsTransportOpenSslSocketCreate(QelCsTlsTransportSocket* socket, const QelCsTlsTransportAddressData* local,
                                             QelInt* status);
void QelCsTlsTransportOpenSslSocketDestroy(QelCsTlsTransportSocket* socket);
// Adds each PEM certificate of the text to the context's trust store; false
// when a piece does not parse.
QelBool QelCsTlsTransportAddCertificateStringToCtx(const QelString* text, SSL_CTX* context);

// The session of a connection, client or server by connection->incoming.
QelBool QelCsTlsTransportOpenSslConnectionCreate(QelCsTlsTransportConnection* connection, QelInt* status);
void QelCsTlsTransportOpenSslConnectionDestroy(QelCsTlsTransportConnection* connection);

// Handshake steps; *done stays false while more peer data is needed.
QelBool QelCsTlsTransportOpenSslConnect(QelCsTlsTransportConnection* connection, QelBool* done, QelInt* status);
QelBool QelCsTlsTransportOpenSslAccept(QelCsTlsTransportConnection* connection, QelBool* done);
// Sends the output buffer as one base message; *sent is its size.
QelBool QelCsTlsTransportOpenSslFlushOutputBuf(QelCsTlsTransportConnection* connection, QelSizeT* sent);
// Puts received bytes into the input buffer.
QelBool QelCsTlsTransportOpenSslProcessData(QelCsTlsTransportConnection* connection, const QelUint8* data,
                                            QelSizeT length, QelInt* status);
QelBool QelCsTlsTransportOpenSslReadData(QelCsTlsTransportConnection* connection, QelUint8* buffer, QelSizeT size,
                                         QelSizeT* count, QelBool* peerClosed, QelInt* status);
// *taken is 0 when OpenSSL waits for the peer first.
QelBool QelCsTlsTransportOpenSslSendData(QelCsTlsTransportConnection* connection, const QelUint8* data, QelSizeT length,
                                         QelSizeT* taken);
// Whether more plaintext may be read without new input.
QelBool QelCsTlsTransportOpenSslHasPending(QelCsTlsTransportConnection* connection);

// OpenSSL callbacks.
int QelCsTlsTransportOpenSslVerifyCb(int ok, X509_STORE_CTX* store);
void QelCsTlsTransportOpenSslServerInfoCb(const SSL* session, int where, int ret);
void QelCsTlsTransportOpenSslMessageCb(int written, int version, int contentType, const void* message, size_t length,
                                       SSL* session, void* argument);
unsigned int QelCsTlsTransportOpenSslPskClientCallback(SSL* session, const char* hint, char* identity,
                                                       unsigned int identityMax, unsigned char* key,
                                                       unsigned int keyMax);
unsigned int QelCsTlsTransportOpenSslPskServerCallback(SSL* session, const char* identity, unsigned char* key,
                                                       unsigned int keyMax);
