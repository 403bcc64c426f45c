// The TLS transport: TLS over another stream transport (its base), used
// through the same four operation tables as every transport, so that its
// users treat it exactly like TCP. Registered as "TLS" unless given another
// address type; its plug-in name is "QelCsTls/" and the base's name.
#pragma once

#include "Net/QelCsTlsAcceptList.h"
#include "Net/QelCsTlsTransportAddressData.h"
#include "Net/QelTransportPlugIn.h"
#include "Os/QelAllocator.h"
#include "Os/QelString.h"
#include "Os/QelTimer.h"
#include "Types/QelTypes.h"

#include <openssl/evp.h>

struct QelCsTlsTransport {
  QelTransport base;  // points at transportTable
  QelTransportPlugIn transportTable;
  QelTransportSocketPlugIn socketTable;
  QelTransportConnectionPlugIn connectionTable;
  QelTransportReceiverPlugIn receiverTable;  // what the base transport calls
  QelString addressType;
  QelString plugInName;
  QelTransport* baseTransport;  // not owned
  EVP_PKEY* dhParameters;       // shared by every server session
  // Incoming connections still handshaking, with its mutex, the stopping
  // flag and the optional 5-s cleanup timer.
  QelCsTlsAcceptList acceptList;
  QelAllocator* allocator;
};

// Null address type: "TLS". Null timer manager: incoming connections that
// never finish their handshake stay until their base connection closes.
QelCsTlsTransport* QelCsTlsTransportConstruct(QelCsTlsTransport* transport, const char* addressType,
                                              QelTransport* baseTransport, QelTimerManager* timerManager,
                                              QelAllocator* allocator);
// Sockets and connections go first; connections still handshaking are
// destroyed here.
void QelCsTlsTransportDestruct(QelCsTlsTransport* transport);
QelTransport* QelCsTlsTransportGetBase(QelCsTlsTransport* transport);

// TLS settings of an address: the address's plug-in data around a copy of
// `baseAddress`, or around the base transport's default address when null.
QelBool QelCsTlsTransportAddressCreate(QelTransportAddress* address, QelCsTlsTransport* transport,
                                       const QelTransportAddress* baseAddress, QelAllocator* allocator);

// The address setters. Each refuses an address that does not belong to a
// TLS transport or carries no TLS settings; see
// QelCsTlsTransportAddressData.h for the rules of the settings themselves.
QelBool QelCsTlsTransportAddressSetTlsInfo(QelTransportAddress* address, const QelString* certificate,
                                           const QelString* privateKey, const QelString* password,
                                           const QelString* authorityList, const QelString* authorityString,
                                           QelUint8 requireClientCertificate, QelUint8 verifyServerCertificate);
QelBool QelCsTlsTransportAddressSetTlsCipherList(QelTransportAddress* address, const QelString* cipherList);
// Refuses addresses whose address type is not "TLS".
QelBool QelCsTlsTransportAddressSetTlsPreSharedKey(QelTransportAddress* address, const QelString* key,
                                                   const QelString* identity, const QelString* hint);
void QelCsTlsTransportAddressEnableHostNameCheck(QelTransportAddress* address);
void QelCsTlsTransportAddressSetTls12Only(QelTransportAddress* address, QelUint8 tls12Only);
// Connections to the address open plain and begin their client handshake
// when the user sets them secure (STARTTLS); every other TLS connection
// handshakes at once.
void QelCsTlsTransportAddressSetStartPlain(QelTransportAddress* address, QelUint8 startPlain);

// Table operations with names of their own.
QelTransportSocketBase* QelCsTlsTransportCreateSocket(QelTransport* transport, const QelTransportAddress* local,
                                                      QelInt* status);
void QelCsTlsTransportDestroySocket(QelTransport* transport, QelTransportSocketBase* socket);
QelBool QelCsTlsTransportSocketStart(QelTransportSocketBase* socket, QelTransportReceiver* receiver, QelInt* status);
QelBool QelCsTlsTransportSocketStop(QelTransportSocketBase* socket);
QelTransportConnection* QelCsTlsTransportSocketCreateConnection(QelTransportSocketBase* socket,
                                                                const QelTransportAddress* remote, void* userData,
                                                                QelInt* state, QelInt* status);
void QelCsTlsTransportSocketDestroyConnection(QelTransportSocketBase* socket, QelTransportConnection* connection);
void QelCsTlsTransportConnectionShutDown(QelTransportConnection* connection);
