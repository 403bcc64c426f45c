#include "Xmpp/QelPbkdf2.h"

#include "Crypto/QelHmacSha1.h"

#include <algorithm>
#include <cstring>

QelBool QelPbkdf2HmacSha1Bytes(const void* password, QelSizeT passwordLength, const void* salt, QelSizeT saltLength,
                               QelUint iterations, QelUint8* output, QelSizeT outputLength) {
  if (iterations == 0) return false;
  QelHmacSha1 hmac;
  QelHmacSha1Construct(&hmac, password, passwordLength);
  bool ok = true;
  for (QelUint block = 1; ok && outputLength != 0; ++block) {
    const QelUint8 index[4] = {static_cast<QelUint8>(block >> 24), static_cast<QelUint8>(block >> 16),
                               static_cast<QelUint8>(block >> 8), static_cast<QelUint8>(block)};
    QelUint8 u[QEL_SHA1_DIGEST_SIZE];
    QelUint8 sum[QEL_SHA1_DIGEST_SIZE];
    ok = QelHmacSha1Update(&hmac, salt, saltLength) && QelHmacSha1Update(&hmac, index, sizeof index) &&
         QelHmacSha1Final(&hmac, u, sizeof u) && QelHmacSha1Reset(&hmac);
    std::memcpy(sum, u, sizeof sum);
    for (QelUint i = 1; ok && i < iterations; ++i) {
      ok = QelHmacSha1Update(&hmac, u, sizeof u) && QelHmacSha1Final(&hmac, u, sizeof u) && QelHmacSha1Reset(&hmac);
      for (QelSizeT k = 0; k < sizeof sum; ++k) sum[k] ^= u[k];
    }
    const QelSizeT take = std::min<QelSizeT>(outputLength, sizeof sum);
    std::memcpy(output, sum, take);
    output += take;
    outputLength -= take;
  }
  QelHmacSha1Destruct(&hmac);
  return ok;
}

QelBool QelPbkdf2HmacSha1(const char* password, const char* salt, QelUint iterations, QelUint8* output,
                          QelSizeT outputLength) {
  return QelPbkdf2HmacSha1Bytes(password, std::strlen(password), salt, std::strlen(salt), iterations, output,
                                outputLength);
}
