// Cryptographic primitives: SHA-1, HMAC-SHA1, MD5, AES with counter mode, the
// counter-mode random bit generator and its entropy source, and the crypto
// module's start-up with its known-answer self-tests.
#pragma once

#include "QelAes.h"
#include "QelCryptoCpu.h"
#include "QelCryptoEntropy.h"
#include "QelCryptoModule.h"
#include "QelCtrDrbg.h"
#include "QelHmacSha1.h"
#include "QelMd5.h"
#include "QelSha1.h"
