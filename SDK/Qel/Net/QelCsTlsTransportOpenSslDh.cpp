#include "Net/QelCsTlsTransportOpenSsl.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

// The 4096-bit MODP prime of RFC 3526 (a safe prime) with generator 5.
EVP_PKEY* QelCsTlsTransportOpenSslDhCreate(void) {
  BIGNUM* prime = BN_get_rfc3526_prime_4096(nullptr);
  BIGNUM* generator = BN_new();
  OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
  OSSL_PARAM* parameters = nullptr;
  EVP_PKEY_CTX* context = nullptr;
  EVP_PKEY* key = nullptr;
  if (prime != nullptr && generator != nullptr && builder != nullptr && BN_set_word(generator, 5) == 1 &&
      OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_FFC_P, prime) == 1 &&
      OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_FFC_G, generator) == 1 &&
      (parameters = OSSL_PARAM_BLD_to_param(builder)) != nullptr &&
      (context = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr)) != nullptr &&
      EVP_PKEY_fromdata_init(context) == 1) {
    if (EVP_PKEY_fromdata(context, &key, EVP_PKEY_KEY_PARAMETERS, parameters) != 1) key = nullptr;
  }
  EVP_PKEY_CTX_free(context);
  OSSL_PARAM_free(parameters);
  OSSL_PARAM_BLD_free(builder);
  BN_free(generator);
  BN_free(prime);
  return key;
}
