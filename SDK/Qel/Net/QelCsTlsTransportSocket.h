// A TLS socket: the OpenSSL context built from the local address's TLS
// settings, copies of the settings its connections need, and the links to
// the stream below (base connections) and to the user above (receiver).
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelDataBuffer.h"
#include "Os/QelString.h"
#include "Os/QelTypes.h"

#include <openssl/ssl.h>

struct QelCsTlsAcceptList;
struct QelCsTlsTransportConnection;

// What TLS connections call outside themselves. The base calls carry
// ciphertext to and from the stream below; the receiver calls report to the
// user, always with the connection's mutex released.
struct QelCsTlsTransportLinks {
  void* context;
  // Sends one message on a base connection; false when it was not taken.
  QelBool (*baseSend)(void* context, void* baseConnection, const QelUint8* data, QelSizeT length);
  // Disposes of a base connection the TLS connection owns.
  void (*baseDestroy)(void* context, void* baseConnection);
  // Non-null accepts an incoming connection and becomes its user data.
  void* (*newConnection)(void* context, QelCsTlsTransportConnection* connection);
  void (*connectComplete)(void* context, QelCsTlsTransportConnection* connection, void* userData, QelBool connected,
                          QelInt status);
  void (*connectionClosed)(void* context, QelCsTlsTransportConnection* connection, void* userData, QelInt status);
  void (*processData)(void* context, QelCsTlsTransportConnection* connection, void* userData, const QelUint8* data,
                      QelSizeT size);
};

struct QelCsTlsTransportSocket {
  QelCsTlsTransportLinks links;
  void* baseSocket;                // named in logs beside the socket
  EVP_PKEY* dhParameters;          // the transport's; server sessions take a reference
  QelCsTlsAcceptList* acceptList;  // the transport's, or null: where incoming connections wait
  SSL_CTX* sslContext;
  QelUint8 requireClientCertificate;
  QelUint8 verifyServerCertificate;
  QelUint8 checkHostName;
  QelString cipherList;
  QelDataBuffer preSharedKey;
  QelString pskIdentity;
  QelString pskHint;
  QelAllocator* allocator;
};
