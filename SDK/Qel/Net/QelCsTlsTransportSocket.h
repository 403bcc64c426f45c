// A TLS socket: the OpenSSL context built from the local address's TLS
// settings, copies of the settings its connections need, the socket of the
// stream transport below, and the user's receiver above.
#pragma once

#include "Net/QelTransportPlugIn.h"
#include "Os/QelAllocator.h"
#include "Os/QelDataBuffer.h"
#include "Os/QelString.h"
#include "Types/QelTypes.h"

#include <openssl/ssl.h>

struct QelCsTlsAcceptList;
struct QelCsTlsTransport;

// What the TLS transport hands the base socket as its receiver: the
// transport's receiver table, then the transport. Embedded in its socket,
// so that a base event leads back to the TLS socket it belongs to.
struct QelCsTlsTransportBaseReceiver {
  const QelTransportReceiverPlugIn* table;
  QelCsTlsTransport* transport;
};

struct QelCsTlsTransportSocket {
  QelTransportSocketBase base;  // the TLS socket table
  QelTransport* transport;      // the TLS transport, as its users see it
  QelTransportSocketBase* baseSocket;
  QelCsTlsTransportBaseReceiver baseReceiver;
  QelTransportReceiver* receiver;  // the user's; null until started and after stop (QelReceiverSlot)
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
  // The user's hold and one per connection: a connection of the network
  // thread may outlive the user's destruction of its socket, whose context,
  // settings and base socket it still uses.
  QelInt references;
};

// Drops one hold; the last frees the socket with its base socket.
void QelCsTlsTransportSocketRelease(QelCsTlsTransportSocket* socket);
