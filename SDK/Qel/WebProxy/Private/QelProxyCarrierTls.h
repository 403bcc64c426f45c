// The TLS transport both proxy transports may put over their base transport
// to reach the proxy, and the TLS settings of an address of that carrier.
#pragma once

#include "Net/QelCsTlsTransport.h"
#include "Os/QelAllocator.h"
#include "Os/QelString.h"

namespace qel::webproxy {

// Used when no certificate authority is given.
inline constexpr char kCarrierCipherList[] = "HIGH+AES:eNULL:!aNULL";

// Builds the TLS transport over `base` in a block of `allocator`; on success
// `*tls` owns it and `*carrier` is its transport.
bool StartCarrierTls(QelTransport* base, QelAllocator* allocator, QelCsTlsTransport** tls, QelTransport** carrier);

// Destroys `*tls`, if any, gives its block back and clears it.
void StopCarrierTls(QelCsTlsTransport** tls, QelAllocator* allocator);

struct CarrierTlsSettings {
  bool caGiven;
  const QelString* caList;    // a path; may be null
  const QelString* caString;  // PEM text; may be null
  const QelString* cipherList;
  bool tls12Only;
};

// Certificates checked against the given authorities and the proxy's name,
// or, without authorities, no check and the cipher list.
bool ApplyCarrierTlsSettings(QelTransportAddress* address, const CarrierTlsSettings& settings);

}  // namespace qel::webproxy
