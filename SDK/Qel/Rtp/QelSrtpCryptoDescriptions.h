// What the RTP session knows of a negotiated SRTP crypto suite and hands to
// the SRTP plug-in: the master key material and, per direction of RTP and of
// RTCP, which cipher and which authentication protect the packets. Plain
// records that borrow their texts and bytes from the caller for the call.
#pragma once

#include "Types/QelTypes.h"

// Master key and master salt; the plug-in copies what it keeps.
struct QelRtpCryptoData {
  const QelUint8* masterKey;
  QelUint masterKeyLength;  // bytes
  const QelUint8* masterSalt;
  QelUint masterSaltLength;  // bytes
  QelUint replayWindowSize;  // packets; 0 for the default
};

struct QelRtpCipherDescription {
  const char* algorithm;  // "AES"
  const char* mode;       // "CM"; read only when modePresent
  QelBool modePresent;
  QelUint keyLength;  // bits
};

struct QelRtpAuthDescription {
  const char* hash;    // "SHA-1"
  const char* mac;     // "HMAC"
  QelUint hashLength;  // bits
  QelUint tagLength;   // bits
};
