// The TLS settings an address of the TLS transport carries: what the local
// end presents and trusts, what it asks of the peer, the name it expects
// the server to have, and an optional pre-shared key.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelDataBuffer.h"
#include "Os/QelString.h"
#include "Os/QelTypes.h"

struct QelCsTlsTransportAddressData {
  QelString certificate;  // path of a PEM certificate chain file
  QelString privateKey;   // path of a PEM private-key file
  QelString privateKeyPassword;
  QelString authorityString;  // CA certificates as PEM text
  QelString authorityList;    // path of a PEM CA file
  QelUint8 requireClientCertificate;
  QelUint8 verifyServerCertificate;
  QelUint8 checkHostName;
  QelUint8 tls12Only;
  QelString hostName;  // sent as server name indication and checked against the certificate
  QelString cipherList;  // empty: the default list
  QelDataBuffer preSharedKey;
  QelString pskIdentity;
  QelString pskHint;
  QelAllocator* allocator;
};

// Every string empty, no key, every flag false. Null, nothing left behind,
// when a string cannot be made.
QelCsTlsTransportAddressData* QelCsTlsTransportAddressDataConstruct(QelCsTlsTransportAddressData* data,
                                                                    QelAllocator* allocator);
void QelCsTlsTransportAddressDataDestruct(QelCsTlsTransportAddressData* data);
