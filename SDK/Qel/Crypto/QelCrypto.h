// Cryptographic primitives: SHA-1, HMAC-SHA1, MD5, AES with counter mode, the
// counter-mode random bit generator and its entropy source, and the crypto
// module's start-up with its known-answer self-tests.
#pragma once

#include "Crypto/QelAes.h"
#include "Crypto/QelCryptoCpu.h"
#include "Crypto/QelCryptoEntropy.h"
#include "Crypto/QelCryptoModule.h"
#include "Crypto/QelCtrDrbg.h"
#include "Crypto/QelHmacSha1.h"
#include "Crypto/QelMd5.h"
#include "Crypto/QelSha1.h"
