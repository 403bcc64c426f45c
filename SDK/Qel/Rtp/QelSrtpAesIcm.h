// AES integer counter mode (RFC 3711) on the system's AES, in the form of a
// libsrtp cipher type. libsrtp keeps one type per key size (ids 1, 4 and 5)
// and derives session keys with the type of the master key's size, so each
// id has its own record; the three share their operations, each carries its
// known-answer case, and a cipher always reports the record of its key size.
#pragma once

#include <srtp2/cipher.h>

// Key lengths include the 14-byte salt: 30, 38 and 46 bytes.
extern const srtp_cipher_type_t SrtpAesIcmCipherType;     // id 1, AES-128
extern const srtp_cipher_type_t SrtpAesIcm192CipherType;  // id 4, AES-192
extern const srtp_cipher_type_t SrtpAesIcm256CipherType;  // id 5, AES-256
