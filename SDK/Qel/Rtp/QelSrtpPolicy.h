// Choosing the libsrtp crypto policy that a negotiated cipher and
// authentication describe, and the master key length that policy reads.
#pragma once

#include "Rtp/QelSrtpCryptoDescriptions.h"
#include "Types/QelTypes.h"

#include <srtp2/crypto_types.h>
#include <srtp2/srtp.h>

// False, with a WARNING naming the descriptions, for any combination without
// a policy. Either description may be null.
QelBool SetCryptoPolicyFromCryptoData(srtp_crypto_policy_t* policy, const QelRtpCipherDescription* cipher,
                                      const QelRtpAuthDescription* auth);
// Master key plus master salt bytes that libsrtp reads for a policy this
// module chooses: 30 for the 128-bit and null-cipher policies, 46 for the
// 256-bit ones.
QelSizeT SrtpPolicyMasterKeyLength(const srtp_crypto_policy_t* policy);
// All six fields equal.
QelBool SrtpCryptoPolicyEqual(const srtp_crypto_policy_t* a, const srtp_crypto_policy_t* b);
