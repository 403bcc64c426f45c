// The TLS settings an address of the TLS transport carries: what the local
// end presents and trusts, what it asks of the peer, the name it expects
// the server to have, and an optional pre-shared key.
#pragma once

#include "Net/QelTransportAddress.h"
#include "Os/QelAllocator.h"
#include "Os/QelDataBuffer.h"
#include "Os/QelString.h"
#include "Types/QelTypes.h"

struct QelCsTlsTransportAddressData {
  // The base transport's address (the real destination or local address);
  // none while its plugIn is null.
  QelTransportAddress baseAddress;
  QelString certificate;  // path of a PEM certificate chain file
  QelString privateKey;   // path of a PEM private-key file
  QelString privateKeyPassword;
  QelString authorityString;  // CA certificates as PEM text
  QelString authorityList;    // path of a PEM CA file
  QelUint8 requireClientCertificate;
  QelUint8 verifyServerCertificate;
  QelUint8 checkHostName;
  QelUint8 tls12Only;
  // Outgoing connections open plain and start TLS on set-secure.
  QelUint8 startPlain;
  QelString hostName;    // sent as server name indication and checked against the certificate
  QelString cipherList;  // empty: the default list
  QelDataBuffer preSharedKey;
  QelString pskIdentity;
  QelString pskHint;
  QelAllocator* allocator;
};

// No base address, every string empty, no key, every flag false. Null,
// nothing left behind, when a string cannot be made.
QelCsTlsTransportAddressData* QelCsTlsTransportAddressDataConstruct(QelCsTlsTransportAddressData* data,
                                                                    QelAllocator* allocator);
void QelCsTlsTransportAddressDataDestruct(QelCsTlsTransportAddressData* data);
// A copy of `address`, or the default address of `transport` when null.
QelBool QelCsTlsTransportAddressDataSetBaseAddress(QelCsTlsTransportAddressData* data, QelTransport* transport,
                                                   const QelTransportAddress* address);
// A copy of the base address and every setting from the source's allocator,
// the key in a block of its own. Null, nothing left behind, when memory runs
// out.
QelCsTlsTransportAddressData* QelCsTlsTransportAddressDataConstructCopy(QelCsTlsTransportAddressData* data,
                                                                        const QelCsTlsTransportAddressData* source);
// The host name from an address text: the part before the port separator
// (for a bracketed IPv6 literal, the ":" after the "]"), or the whole text.
QelBool QelCsTlsTransportAddressDataSetHostFromAddressText(QelCsTlsTransportAddressData* data, const char* text);

// The address setters' work on the settings themselves (the address
// checks stay with the transport). Each logs and returns false at the first
// step that fails; steps already done stay done.
//
// Certificate, key and password go together: no certificate clears all
// three, a certificate needs a key. A requirement on the peer's certificate
// needs an authority list. Null strings clear; the two requirements are
// stored last.
QelBool QelCsTlsTransportAddressDataSetTlsInfo(QelCsTlsTransportAddressData* data, const QelString* certificate,
                                               const QelString* privateKey, const QelString* password,
                                               const QelString* authorityList, const QelString* authorityString,
                                               QelUint8 requireClientCertificate, QelUint8 verifyServerCertificate);
// Null restores the default list.
QelBool QelCsTlsTransportAddressDataSetCipherList(QelCsTlsTransportAddressData* data, const QelString* cipherList);
// The key as Base64 text; without a key, key, identity and hint are cleared.
QelBool QelCsTlsTransportAddressDataSetPreSharedKey(QelCsTlsTransportAddressData* data, const QelString* key,
                                                    const QelString* identity, const QelString* hint);
