// SRTP keys of a media line as the crypto elements of its Jingle RTP
// description (the SDP security descriptions of RFC 4568 in XML form), and
// the cipher and authentication that the chosen suite gives its components.
#pragma once

#include "Media/QelMasterKey.h"
#include "Media/QelMediaComponent.h"
#include "Xmpp/Bindings/QelJingleRtp.h"

struct QelJingleCryptoSuite {
  const char* name;
  const char* cipherName;
  const char* cipherMode;
  QelUint keyBits;
  const char* authenticationName;
  const char* authenticationMode;
  QelUint tagBits;
  QelUint saltBits;
};

// Exact (case-sensitive) name; null for a suite the SRTP layer lacks.
const QelJingleCryptoSuite* QelJingleCryptoSuiteFind(const char* name);
// The suite whose cipher and authentication the component carries; null
// without a component, without either description or when none matches.
const char* QelJingleCryptoSuiteGetName(const QelMediaComponent* component);

// One crypto per key whose suite the RTP component names, tagged 1, 2, ...
// in order so that an answer can name the one it takes. The key list may be
// null. Null when the empty element cannot be made.
QelJingleRtpEncryptionElementType* QelJingleRtpEncryptionElementTypeConstructFromGeneric(
    QelJingleRtpEncryptionElementType* encryption, const QelVector_QelMasterKey* masterKeys,
    const QelMediaComponent* rtpComponent, const QelMediaComponent* rtcpComponent, QelAllocator* allocator);
// Null (logged) when the RTP component names no suite, or when the key's
// lengths are not those of the suite.
QelJingleRtpCryptoElementType* QelJingleRtpCryptoElementTypeConstructFromGeneric(QelJingleRtpCryptoElementType* crypto,
                                                                                 const QelMasterKey* masterKey,
                                                                                 const QelMediaComponent* rtpComponent,
                                                                                 const QelMediaComponent* rtcpComponent,
                                                                                 QelAllocator* allocator);

// Reads one crypto into a key and, when it reads whole, gives the existing
// components the suite's cipher and authentication. Null, with the
// components untouched, for an unknown suite, a key-derivation rate other
// than 0 (the SRTP layer has none), key material of any length but the
// suite's key and salt, a lifetime or MKI that does not parse.
QelMasterKey* QelMasterKeyConstructFromJingle(QelMasterKey* masterKey, const QelJingleRtpCryptoElementType* crypto,
                                              QelMediaComponent* rtpComponent, QelMediaComponent* rtcpComponent,
                                              QelAllocator* allocator);
// Constructs the list and picks one crypto: of those that read whole, the
// one with the lowest tag. The list holds its key alone and the components
// carry its suite, so key and suite never come from two elements. An empty
// list when none reads (components untouched). Null without memory.
QelVector_QelMasterKey* QelVector_QelMasterKeyConstructFromJingle(QelVector_QelMasterKey* masterKeys,
                                                                  QelMediaComponent* rtpComponent,
                                                                  QelMediaComponent* rtcpComponent,
                                                                  const QelJingleRtpEncryptionElementType* encryption,
                                                                  QelAllocator* allocator);
