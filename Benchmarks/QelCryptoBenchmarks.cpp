// Our digests, MAC, counter mode and random bytes beside OpenSSL 3 (EVP) in
// one run. Each case is registered as a pair, ours first, so that the two
// figures stand on neighbouring lines. OpenSSL's SHA-1 without the SHA
// extensions, for comparison with our SSSE3 form: OPENSSL_ia32cap=":~0x20000000".
// The rows named after one of our forms run it in place of the one start-up chose.
#include "Crypto/Private/QelAesRoutines.h"
#include "Crypto/QelAes.h"
#include "Crypto/QelHmacSha1.h"
#include "Crypto/QelMd5.h"
#include "Crypto/QelSha1.h"
#include "Crypto/QelSha1Compress.h"
#include "Os/QelRandom.h"

#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/random.h>

#include <cstdio>
#include <vector>

namespace {

std::vector<QelUint8> Filled(size_t size) {
  std::vector<QelUint8> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<QelUint8>(i * 131 + 7);
  return bytes;
}

void CountBytes(benchmark::State& state, size_t perIteration) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * perIteration));
}

// Digests ---------------------------------------------------------------------

template <QelBool (*Compute)(const void*, QelSizeT, QelUint8*), size_t DigestSize>
void OurDigest(benchmark::State& state, size_t size) {
  const auto data = Filled(size);
  QelUint8 digest[DigestSize];
  for (auto _ : state) {
    Compute(data.data(), data.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  CountBytes(state, size);
}

// One of our SHA-1 routines other than the one start-up chose.
void OurSha1Form(benchmark::State& state, QelSha1Form_ form, size_t size) {
  if (!QelSha1SelectForm_(form)) {
    state.SkipWithError("processor lacks this form");
    return;
  }
  OurDigest<&QelSha1Compute, QEL_SHA1_DIGEST_SIZE>(state, size);
  QelSha1SelectForm_(QelSha1BestForm_());
}

void OpenSslDigest(benchmark::State& state, const char* name, size_t size) {
  const auto data = Filled(size);
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  for (auto _ : state) {
    EVP_DigestInit_ex2(context, md, nullptr);
    EVP_DigestUpdate(context, data.data(), data.size());
    EVP_DigestFinal_ex(context, digest, &length);
    benchmark::DoNotOptimize(digest);
  }
  EVP_MD_CTX_free(context);
  EVP_MD_free(md);
  CountBytes(state, size);
}

// HMAC-SHA1 per packet, the key set once ----------------------------------------

constexpr size_t kPacketSize = 1200;

void OurHmacPacket(benchmark::State& state) {
  const auto key = Filled(20);
  const auto packet = Filled(kPacketSize);
  QelHmacSha1 hmac;
  QelHmacSha1Construct(&hmac, key.data(), key.size());
  QelUint8 tag[QEL_SHA1_DIGEST_SIZE];
  for (auto _ : state) {
    QelHmacSha1Reset(&hmac);
    QelHmacSha1Update(&hmac, packet.data(), packet.size());
    QelHmacSha1Final(&hmac, tag, 10);
    benchmark::DoNotOptimize(tag);
  }
  QelHmacSha1Destruct(&hmac);
  CountBytes(state, kPacketSize);
}

void OpenSslHmacPacket(benchmark::State& state) {
  const auto key = Filled(20);
  const auto packet = Filled(kPacketSize);
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* context = EVP_MAC_CTX_new(mac);
  char digestName[] = "SHA1";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                         OSSL_PARAM_construct_end()};
  EVP_MAC_init(context, key.data(), key.size(), params);
  unsigned char tag[EVP_MAX_MD_SIZE];
  size_t length = 0;
  for (auto _ : state) {
    EVP_MAC_init(context, nullptr, 0, nullptr);  // same key, new message
    EVP_MAC_update(context, packet.data(), packet.size());
    EVP_MAC_final(context, tag, &length, sizeof tag);
    benchmark::DoNotOptimize(tag);
  }
  EVP_MAC_CTX_free(context);
  EVP_MAC_free(mac);
  CountBytes(state, kPacketSize);
}

// AES-128 counter mode, the key set once and the counter restarted per call ----

void OurAesCtr(benchmark::State& state, size_t size) {
  const auto key = Filled(16);
  const auto counter = Filled(16);
  auto data = Filled(size);
  QelAes aes;
  QelAesSetEncryptKey(&aes, key.data(), key.size());
  for (auto _ : state) {
    QelAesCounterModeXor(&aes, counter.data(), data.data(), data.data(), data.size());
    benchmark::ClobberMemory();
  }
  QelAesDestruct(&aes);
  CountBytes(state, size);
}

void OurAesCtrForm(benchmark::State& state, QelAesForm_ form, size_t size) {
  if (!QelAesSelectForm_(form)) {
    state.SkipWithError("processor lacks this form");
    return;
  }
  OurAesCtr(state, size);
  QelAesSelectForm_(QelAesBestForm_());
}

void OpenSslAesCtr(benchmark::State& state, size_t size) {
  const auto key = Filled(16);
  const auto counter = Filled(16);
  auto data = Filled(size);
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CTR", nullptr);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex2(context, cipher, key.data(), counter.data(), nullptr);
  int length = 0;
  for (auto _ : state) {
    EVP_EncryptInit_ex2(context, nullptr, nullptr, counter.data(), nullptr);
    EVP_EncryptUpdate(context, data.data(), &length, data.data(), static_cast<int>(data.size()));
    benchmark::ClobberMemory();
  }
  EVP_CIPHER_CTX_free(context);
  EVP_CIPHER_free(cipher);
  CountBytes(state, size);
}

// Small random requests -------------------------------------------------------

void OurRandom(benchmark::State& state, size_t size) {
  static const bool started = QelRandomInitialize();
  if (!started) state.SkipWithError("random numbers did not start");
  QelUint8 bytes[32];
  for (auto _ : state) {
    QelRandomGetBytes(bytes, size);
    benchmark::DoNotOptimize(bytes);
  }
}

void KernelRandom(benchmark::State& state, size_t size) {
  QelUint8 bytes[32];
  for (auto _ : state) {
    benchmark::DoNotOptimize(getrandom(bytes, size, 0));
    benchmark::DoNotOptimize(bytes);
  }
}

void OpenSslRandom(benchmark::State& state, size_t size) {
  QelUint8 bytes[32];
  for (auto _ : state) {
    RAND_bytes(bytes, static_cast<int>(size));
    benchmark::DoNotOptimize(bytes);
  }
}

// Registers "<what>/<size>/<who>".
template <class Function, class... Arguments>
void Register(const char* what, size_t size, const char* who, Function function, Arguments... arguments) {
  char name[64];
  std::snprintf(name, sizeof name, "%s/%zu/%s", what, size, who);
  benchmark::RegisterBenchmark(name, [=](benchmark::State& state) { function(state, arguments...); });
}

const bool registered = [] {
  for (size_t size : {64, 1500, 65536}) {
    Register("Sha1", size, "Qel", &OurDigest<&QelSha1Compute, QEL_SHA1_DIGEST_SIZE>, size);
    Register("Sha1", size, "OpenSsl", &OpenSslDigest, "SHA1", size);
  }
  Register("Sha1", 65536, "QelSsse3", &OurSha1Form, QelSha1Form_::Ssse3, size_t{65536});
  Register("Sha1", 65536, "QelPortable", &OurSha1Form, QelSha1Form_::Portable, size_t{65536});
  for (size_t size : {64, 1500, 65536}) {
    Register("Md5", size, "Qel", &OurDigest<&QelMd5Compute, QEL_MD5_DIGEST_SIZE>, size);
    Register("Md5", size, "OpenSsl", &OpenSslDigest, "MD5", size);
  }
  Register("HmacSha1", kPacketSize, "Qel", &OurHmacPacket);
  Register("HmacSha1", kPacketSize, "OpenSsl", &OpenSslHmacPacket);
  for (size_t size : {1500, 65536}) {
    Register("Aes128Ctr", size, "Qel", &OurAesCtr, size);
    Register("Aes128Ctr", size, "OpenSsl", &OpenSslAesCtr, size);
    Register("Aes128Ctr", size, "QelAesNi", &OurAesCtrForm, QelAesForm_::AesNiCounter, size);
  }
  for (size_t size : {4, 16, 32}) {
    Register("RandomBytes", size, "Qel", &OurRandom, size);
    Register("RandomBytes", size, "getrandom", &KernelRandom, size);
    Register("RandomBytes", size, "OpenSslRand", &OpenSslRandom, size);
  }
  return true;
}();

}  // namespace
