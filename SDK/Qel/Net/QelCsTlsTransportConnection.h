// A TLS connection: one OpenSSL session over two memory buffers. Bytes from
// the base connection go into the input buffer; whatever OpenSSL writes to
// the output buffer goes out on the base connection as one message. The
// connection runs the client or server handshake, checks the server's name,
// queues what the user sends before it is open, delivers plaintext in
// chunks of 2048 bytes and refuses a client-initiated renegotiation.
#pragma once

#include "Net/QelCsTlsAcceptList.h"
#include "Net/QelCsTlsSendQueue.h"
#include "Net/QelCsTlsTransportAddressData.h"
#include "Net/QelCsTlsTransportSocket.h"
#include "Os/QelMutex.h"
#include "Os/QelString.h"
#include "Os/QelTime.h"
#include "Types/QelTypes.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

enum QelCsTlsConnectionState : QelInt {
  QEL_CSTLSCONNECTIONSTATE_Opening = 0,        // waiting for the base connection
  QEL_CSTLSCONNECTIONSTATE_TlsConnecting = 1,  // client handshake running
  QEL_CSTLSCONNECTIONSTATE_TlsAccepting = 2,   // server handshake running
  QEL_CSTLSCONNECTIONSTATE_Open = 3,
  QEL_CSTLSCONNECTIONSTATE_Closed = 4,
  // Connected, carrying clear bytes until set-secure starts the client
  // handshake (an address asked for it, as for STARTTLS).
  QEL_CSTLSCONNECTIONSTATE_Plain = 5,
};

// Status codes of the TLS transport.
enum : QelInt {
  QEL_CSTLS_STATUS_StringOperationFailed = 0x4000001,
  QEL_CSTLS_STATUS_AllocationFailed = 0x4000002,
  QEL_CSTLS_STATUS_SocketBaseFailed = 0x4000003,
  QEL_CSTLS_STATUS_ForeignAddress = 0x4000004,
  QEL_CSTLS_STATUS_SendFailed = 0x4000005,
  QEL_CSTLS_STATUS_ClosedByPeer = 0x4000006,
  QEL_CSTLS_STATUS_HandshakeFailed = 0x4000007,
  QEL_CSTLS_STATUS_ReadFailed = 0x4000008,
  QEL_CSTLS_STATUS_HostNameMismatch = 0x4000009,
  QEL_CSTLS_STATUS_ContextFailed = 0x400000a,
  QEL_CSTLS_STATUS_SessionFailed = 0x400000b,
  QEL_CSTLS_STATUS_AttachFailed = 0x400000c,
  QEL_CSTLS_STATUS_MemoryBufferFailed = 0x400000d,
  QEL_CSTLS_STATUS_InputBufferWriteFailed = 0x400000e,
  QEL_CSTLS_STATUS_NoCipher = 0x400000f,
  QEL_CSTLS_STATUS_IdentityHintFailed = 0x4000010,
  QEL_CSTLS_STATUS_AuthorityListFailed = 0x4000011,
  QEL_CSTLS_STATUS_AuthorityListRequired = 0x4000012,
  QEL_CSTLS_STATUS_CertificateFailed = 0x4000013,
  QEL_CSTLS_STATUS_PrivateKeyFailed = 0x4000014,
  QEL_CSTLS_STATUS_RenegotiationRefused = 0x4000015,
};

// Plaintext is read and delivered in chunks of this size.
constexpr QelSizeT QEL_CSTLS_READ_CHUNK = 2048;

struct QelCsTlsTransportConnection {
  QelTransportConnection base;  // the TLS connection table; what users hold
  QelTransport* transport;      // the TLS transport
  QelCsTlsTransportSocket* socket;
  // Null until the base connection exists, or once forgotten.
  QelTransportConnection* baseConnection;
  QelUint8 checkHostName;
  // Opens plain and waits for set-secure before its handshake.
  QelUint8 startPlain;
  QelString hostName;    // the name the server's certificate must carry
  QelTime creationTime;  // monotonic
  void* userData;
  QelAllocator* allocator;
  QelMutex mutex;  // recursive; held while OpenSSL runs, never around user calls
  QelInt state;    // QelCsTlsConnectionState
  SSL* ssl;
  BIO* inputBuffer;   // owned through the session
  BIO* outputBuffer;  // owned through the session
  QelUint8 initialHandshake;
  QelUint8 renegotiationRefused;
  QelUint8 destroyed;
  QelUint8 incoming;
  // The base connected at once, and may still report that it did.
  QelUint8 baseConnectedAtOnce;
  // While a user call runs that may be followed by more: the delivering
  // thread's flag, which destroy sets.
  QelUint8* callbackGuard;
  QelCsTlsSendQueue sendQueue;
  // Guarded by the accept list's mutex; null when not listed.
  QelListNode_QelCsTlsTransportConnectionPtr* acceptListNode;
};

// An outgoing connection (no base connection: Opening) or an incoming one
// (TlsAccepting). Null with *status set when a step fails.
QelCsTlsTransportConnection* QelCsTlsTransportConnectionCreate(QelCsTlsTransportSocket* socket,
                                                               QelTransportConnection* baseConnection, void* userData,
                                                               QelInt* status);
// Starts an outgoing connection to `remote`, an address of the TLS transport:
// its host name goes out as server name indication and is kept for the name
// check, and the base socket connects to its base address. *state: 1 open,
// 2 in progress. False with *status when it cannot start.
QelBool QelCsTlsTransportConnectionConnect(QelCsTlsTransportConnection* connection, const QelTransportAddress* remote,
                                           QelInt* state, QelInt* status);
// Sends or queues; false when closed or the bytes could not be taken.
QelBool QelCsTlsTransportConnectionSend(QelCsTlsTransportConnection* connection, const QelUint8* data, QelSizeT length);
// The same for each buffer in turn, up to the first that fails.
QelBool QelCsTlsTransportConnectionSendMsg(QelCsTlsTransportConnection* connection, const QelTransportBuffer* buffers,
                                           QelSizeT count);
// 0 closed, 2 connecting; once open (or plain), the base connection's state.
QelInt QelCsTlsTransportConnectionGetState(QelCsTlsTransportConnection* connection);
// Starts the client handshake of a plain connection; the user hears the
// outcome through a second ConnectComplete. Bytes the base delivered before
// this went to the user as they were and never reach TLS. False when the
// connection is not plain or the handshake failed at once (reported too).
QelBool QelCsTlsTransportConnectionStartSecure(QelCsTlsTransportConnection* connection);
// Disposes of the connection and its base connection; safe from inside its
// own callbacks.
void QelCsTlsTransportConnectionDestroy(QelCsTlsTransportConnection* connection);
// The peer's certificate (release it with QelCsTlsTransportCertificateRelease)
// and OpenSSL's verdict on it; null for a connection of another transport,
// while Opening, or without a certificate.
X509* QelCsTlsTransportConnectionGetPeerCertificate(QelTransportConnection* connection, long* verifyResult);
// Whether the connection is one of a TLS transport's.
QelBool QelCsTlsTransportIsTlsConnection(const QelTransportConnection* connection);
void QelCsTlsTransportCertificateRelease(X509* certificate);

// What the base stream reports. NewConnection returns the TLS connection
// that becomes the base connection's user data, or null to refuse it.
QelCsTlsTransportConnection* QelCsTlsReceiverNewConnection(QelCsTlsTransportSocket* socket,
                                                           QelTransportConnection* baseConnection);
void QelCsTlsReceiverConnectComplete(QelCsTlsTransportConnection* connection, QelBool connected, QelInt status);
void QelCsTlsReceiverConnectionClosed(QelCsTlsTransportConnection* connection, QelInt status);
void QelCsTlsReceiverProcessData(QelCsTlsTransportConnection* connection, const QelUint8* data, QelSizeT size);
