// SRTP protection and unprotection with libsrtp2 on our AES counter mode and
// HMAC-SHA1 ("Qel") beside libsrtp2 on its own types ("LibSrtp", Debian's
// build on NSS), and through our whole plug-in ("QelPlugIn": the copy into
// its output buffer and the statistics included); then our AES counter mode
// alone beside OpenSSL's, to show where a gap lies.
//
// Replacing libsrtp's types is process-wide, but a libsrtp session keeps the
// cipher and authentication objects it was made with: the library's lanes
// are made first, before the plug-in module replaces the types, so that both
// run in one process and interleave. Each row's label names the cipher type
// its lane was made with.
//
// Sizes are RTP payload bytes behind a 12-byte header. Both sides copy the
// plain packet into the work buffer before protecting it, and the protected
// packet before unprotecting it; unprotected packets come in batches made
// outside the timed region, each packet new to the receiver's replay window.
#include "Crypto/QelAes.h"
#include "QelBenchmarkHeap.h"
#include "Rtp/QelSrtp.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <srtp2/auth.h>
#include <srtp2/cipher.h>
#include <srtp2/srtp.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Exported by libsrtp but declared only in its private headers.
extern "C" {
const srtp_cipher_type_t* srtp_crypto_kernel_get_cipher_type(srtp_cipher_type_id_t id);
const srtp_auth_type_t* srtp_crypto_kernel_get_auth_type(srtp_auth_type_id_t id);
}

namespace {

using Bytes = std::vector<QelUint8>;

constexpr QelSizeT kHeaderLength = 12;
constexpr QelUint kSsrc = 0x5eed5eed;
constexpr QelSizeT kBatch = 1024;

constexpr QelRtpCipherDescription kAes128{"AES", "CM", true, 128};
constexpr QelRtpCipherDescription kAes256{"AES", "CM", true, 256};
constexpr QelRtpAuthDescription kHmac80{"SHA-1", "HMAC", 160, 80};

struct Suite {
  const char* name;
  void (*setter)(srtp_crypto_policy_t*);
  srtp_cipher_type_id_t cipher;
  srtp_auth_type_id_t auth;
  QelSizeT masterKeyLength;
  const QelRtpCipherDescription* cipherDescription;
  const QelRtpAuthDescription* authDescription;
};

const Suite kSuites[] = {
    {"Aes128Hmac80", srtp_crypto_policy_set_rtp_default, SRTP_AES_ICM_128, SRTP_HMAC_SHA1, 30, &kAes128, &kHmac80},
    {"Aes256Hmac80", srtp_crypto_policy_set_aes_cm_256_hmac_sha1_80, SRTP_AES_ICM_256, SRTP_HMAC_SHA1, 46, &kAes256,
     &kHmac80},
    {"Aes128NullAuth", srtp_crypto_policy_set_aes_cm_128_null_auth, SRTP_AES_ICM_128, SRTP_NULL_AUTH, 30, &kAes128,
     nullptr},
    {"NullCipherHmac80", srtp_crypto_policy_set_null_cipher_hmac_sha1_80, SRTP_NULL_CIPHER, SRTP_HMAC_SHA1, 30, nullptr,
     &kHmac80},
};

const QelSizeT kSizes[] = {160, 1200};

Bytes MasterKey(QelSizeT length) {
  Bytes key(length);
  for (QelSizeT i = 0; i < length; ++i) key[i] = static_cast<QelUint8>(i * 29 + 3);
  return key;
}

// A plain packet with the given sequence number.
void WritePlain(QelUint8* packet, QelSizeT payloadLength, QelUint16 sequence) {
  const QelUint8 header[kHeaderLength] = {
      0x80, 0x00, static_cast<QelUint8>(sequence >> 8), static_cast<QelUint8>(sequence), 0, 0, 0, 160, 0x5e, 0xed,
      0x5e, 0xed};
  std::memcpy(packet, header, kHeaderLength);
  for (QelSizeT i = 0; i < payloadLength; ++i) packet[kHeaderLength + i] = static_cast<QelUint8>(i * 7);
}

// A sender and a receiver of one suite and packet size, and the next
// protected packets for the receiver.
class Lane {
 public:
  virtual ~Lane() = default;
  // Copies the plain packet into the lane's own buffer and protects it
  // there; with `protectedPacket`, also hands out a copy of the result. The
  // timed sender and the feeder of the receiver are separate senders, so
  // that the receiver sees one unbroken stream however the runs interleave.
  enum class Sender { Timed, Feeder };
  virtual bool Protect(Sender sender, const QelUint8* plain, QelSizeT length, Bytes* protectedPacket) = 0;
  // Copies the protected packet into the lane's own buffer and unprotects it there.
  virtual bool Unprotect(const Bytes& packet) = 0;

  // The types the kernel gives this suite now are the ones its sessions keep.
  Lane(const Suite& suite, QelSizeT payloadLength) : suite_(suite), payloadLength_(payloadLength) {
    const srtp_cipher_type_t* cipher = srtp_crypto_kernel_get_cipher_type(suite.cipher);
    const srtp_auth_type_t* auth = srtp_crypto_kernel_get_auth_type(suite.auth);
    implementation_ =
        std::string(cipher != nullptr ? cipher->description : "?") + ", " + (auth != nullptr ? auth->description : "?");
  }

  QelSizeT payloadLength() const { return payloadLength_; }
  const std::string& implementation() const { return implementation_; }
  QelUint16 NextSequence() { return sequence_++; }

  // The next protected packet, or null when protection failed.
  const Bytes* NextProtected(benchmark::State& state) {
    if (used_ == batch_.size()) {
      state.PauseTiming();
      const bool refilled = Refill();
      state.ResumeTiming();
      if (!refilled) return nullptr;
    }
    return &batch_[used_++];
  }

 private:
  bool Refill() {
    Bytes plain(kHeaderLength + payloadLength_);
    batch_.resize(kBatch);
    for (Bytes& packet : batch_) {
      WritePlain(plain.data(), payloadLength_, feederSequence_++);
      if (!Protect(Sender::Feeder, plain.data(), plain.size(), &packet)) return false;
    }
    used_ = 0;
    return true;
  }

 protected:
  const Suite& suite_;

 private:
  QelSizeT payloadLength_;
  std::string implementation_;
  QelUint16 sequence_ = 0;
  QelUint16 feederSequence_ = 0;
  std::vector<Bytes> batch_;
  QelSizeT used_ = 0;
};

// libsrtp sessions made directly, with whichever types the kernel has now.
class LibSrtpLane : public Lane {
 public:
  LibSrtpLane(const Suite& suite, QelSizeT payloadLength)
      : Lane(suite, payloadLength), key_(MasterKey(suite.masterKeyLength)) {
    work_.resize(kHeaderLength + payloadLength + SRTP_MAX_TRAILER_LEN);
    ok_ = Create(&tx_, ssrc_any_outbound) && Create(&feeder_, ssrc_any_outbound) && Create(&rx_, ssrc_any_inbound);
  }
  ~LibSrtpLane() override {
    for (srtp_t session : {tx_, feeder_, rx_}) {
      if (session != nullptr) srtp_dealloc(session);
    }
  }
  bool ok() const { return ok_; }

  bool Protect(Sender sender, const QelUint8* plain, QelSizeT length, Bytes* protectedPacket) override {
    std::memcpy(work_.data(), plain, length);
    int protectedLength = static_cast<int>(length);
    srtp_t session = sender == Sender::Timed ? tx_ : feeder_;
    if (srtp_protect(session, work_.data(), &protectedLength) != srtp_err_status_ok) return false;
    if (protectedPacket != nullptr) protectedPacket->assign(work_.data(), work_.data() + protectedLength);
    return true;
  }
  bool Unprotect(const Bytes& packet) override {
    std::memcpy(work_.data(), packet.data(), packet.size());
    int length = static_cast<int>(packet.size());
    return srtp_unprotect(rx_, work_.data(), &length) == srtp_err_status_ok;
  }

 private:
  bool Create(srtp_t* session, srtp_ssrc_type_t ssrcType) {
    srtp_policy_t policy;
    std::memset(&policy, 0, sizeof policy);
    suite_.setter(&policy.rtp);
    suite_.setter(&policy.rtcp);
    policy.ssrc.type = ssrcType;
    policy.key = key_.data();
    policy.window_size = 1024;
    policy.allow_repeat_tx = ssrcType == ssrc_any_outbound;
    return srtp_create(session, &policy) == srtp_err_status_ok;
  }

  Bytes key_;
  Bytes work_;
  srtp_t tx_ = nullptr;
  srtp_t feeder_ = nullptr;
  srtp_t rx_ = nullptr;
  bool ok_ = false;
};

// Our plug-in's sessions, through the operations the RTP session calls.
class PlugInLane : public Lane {
 public:
  PlugInLane(SrtpPlugIn* plugIn, const Suite& suite, QelSizeT payloadLength)
      : Lane(suite, payloadLength), plugIn_(plugIn), key_(MasterKey(suite.masterKeyLength)) {
    sender_ = SrtpPlugInCreateSession(plugIn);
    feeder_ = SrtpPlugInCreateSession(plugIn);
    receiver_ = SrtpPlugInCreateSession(plugIn);
    const QelRtpCryptoData data{key_.data(), static_cast<QelUint>(key_.size() - 14), key_.data() + key_.size() - 14, 14,
                                0};
    const auto* cipher = suite.cipherDescription;
    const auto* auth = suite.authDescription;
    ok_ = sender_ != nullptr && feeder_ != nullptr && receiver_ != nullptr &&
          SrtpSessionSetLocalCryptoData(sender_, &data, cipher, auth, cipher, auth) &&
          SrtpSessionSetLocalCryptoData(feeder_, &data, cipher, auth, cipher, auth) &&
          SrtpSessionSetRemoteCryptoData(receiver_, &data, cipher, auth, cipher, auth) &&
          QelDataBufferConstruct(&output_, 1500, QelBenchmarkHeap()) != nullptr &&
          QelDataBufferConstruct(&input_, 1500, QelBenchmarkHeap()) != nullptr;
  }
  ~PlugInLane() override {
    QelDataBufferDestruct(&output_);
    QelDataBufferDestruct(&input_);
    for (SrtpSession* session : {sender_, feeder_, receiver_}) {
      if (session != nullptr) SrtpPlugInDestroySession(plugIn_, session);
    }
  }
  bool ok() const { return ok_; }

  // Header and payload as the two parts the RTP session passes.
  bool Protect(Sender sender, const QelUint8* plain, QelSizeT length, Bytes* protectedPacket) override {
    const QelSrtpChunk chunks[] = {{plain, kHeaderLength}, {plain + kHeaderLength, length - kHeaderLength}};
    SrtpSession* session = sender == Sender::Timed ? sender_ : feeder_;
    if (!SrtpSessionEncryptRtp(session, chunks, 2, &output_, QelBenchmarkHeap())) return false;
    if (protectedPacket != nullptr) protectedPacket->assign(output_.data, output_.data + output_.length);
    return true;
  }
  bool Unprotect(const Bytes& packet) override {
    std::memcpy(input_.data, packet.data(), packet.size());
    input_.length = static_cast<QelUint>(packet.size());
    return SrtpSessionDecryptRtp(receiver_, &input_, &output_, QelBenchmarkHeap());
  }

 private:
  SrtpPlugIn* plugIn_;
  Bytes key_;
  SrtpSession* sender_ = nullptr;
  SrtpSession* feeder_ = nullptr;
  SrtpSession* receiver_ = nullptr;
  QelDataBuffer output_{};
  QelDataBuffer input_{};
  bool ok_ = false;
};

void ProtectLoop(benchmark::State& state, Lane* lane) {
  const QelSizeT plainLength = kHeaderLength + lane->payloadLength();
  Bytes plain(plainLength);
  for (auto _ : state) {
    WritePlain(plain.data(), lane->payloadLength(), lane->NextSequence());
    if (!lane->Protect(Lane::Sender::Timed, plain.data(), plainLength, nullptr)) {
      state.SkipWithError("protection failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plainLength));
  state.SetLabel(lane->implementation());
}

void UnprotectLoop(benchmark::State& state, Lane* lane) {
  for (auto _ : state) {
    const Bytes* packet = lane->NextProtected(state);
    if (packet == nullptr || !lane->Unprotect(*packet)) {
      state.SkipWithError("unprotection failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (kHeaderLength + lane->payloadLength())));
  state.SetLabel(lane->implementation());
}

// AES counter mode alone, the counter restarted per packet -------------------

Bytes Filled(QelSizeT size) {
  Bytes bytes(size);
  for (QelSizeT i = 0; i < size; ++i) bytes[i] = static_cast<QelUint8>(i * 131 + 7);
  return bytes;
}

void OurAesCtr(benchmark::State& state, QelSizeT keyLength, QelSizeT size) {
  const Bytes key = Filled(keyLength);
  const Bytes counter = Filled(16);
  Bytes data = Filled(size);
  QelAes aes;
  if (QelAesSetEncryptKey(&aes, key.data(), key.size()) == nullptr) state.SkipWithError("no AES");
  for (auto _ : state) {
    QelAesCounterModeXor(&aes, counter.data(), data.data(), data.data(), data.size());
    benchmark::ClobberMemory();
  }
  QelAesDestruct(&aes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void OpenSslAesCtr(benchmark::State& state, QelSizeT keyLength, QelSizeT size) {
  const Bytes key = Filled(keyLength);
  const Bytes counter = Filled(16);
  Bytes data = Filled(size);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(context, keyLength == 16 ? EVP_aes_128_ctr() : EVP_aes_256_ctr(), nullptr, key.data(),
                     counter.data());
  int length = 0;
  for (auto _ : state) {
    EVP_EncryptInit_ex(context, nullptr, nullptr, nullptr, counter.data());
    EVP_EncryptUpdate(context, data.data(), &length, data.data(), static_cast<int>(data.size()));
    benchmark::ClobberMemory();
  }
  EVP_CIPHER_CTX_free(context);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// Registration ---------------------------------------------------------------

std::string Name(const char* what, const char* suite, QelSizeT size, const char* who) {
  char name[96];
  std::snprintf(name, sizeof name, "%s/%s/%zu/%s", what, suite, size, who);
  return name;
}

// Lanes live as long as the process.
std::vector<std::unique_ptr<Lane>> lanes;

void RegisterLane(std::unique_ptr<Lane> lane, const Suite& suite, QelSizeT size, const char* who) {
  Lane* raw = lane.get();
  lanes.push_back(std::move(lane));
  benchmark::RegisterBenchmark(Name("Protect", suite.name, size, who).c_str(),
                               [raw](benchmark::State& state) { ProtectLoop(state, raw); });
  benchmark::RegisterBenchmark(Name("Unprotect", suite.name, size, who).c_str(),
                               [raw](benchmark::State& state) { UnprotectLoop(state, raw); });
}

// The library's own types for the ids our plug-in replaces.
struct Types {
  const srtp_cipher_type_t* aes128;
  const srtp_cipher_type_t* aes256;
  const srtp_auth_type_t* hmac;
};

Types KernelTypes() {
  return {srtp_crypto_kernel_get_cipher_type(SRTP_AES_ICM_128), srtp_crypto_kernel_get_cipher_type(SRTP_AES_ICM_256),
          srtp_crypto_kernel_get_auth_type(SRTP_HMAC_SHA1)};
}

bool Install(const Types& types) {
  return srtp_replace_cipher_type(types.aes128, SRTP_AES_ICM_128) == srtp_err_status_ok &&
         srtp_replace_cipher_type(types.aes256, SRTP_AES_ICM_256) == srtp_err_status_ok &&
         srtp_replace_auth_type(types.hmac, SRTP_HMAC_SHA1) == srtp_err_status_ok;
}

const bool registered = [] {
  // The library's types are looked up before the plug-in replaces them, put
  // back while the library's lanes are made, and replaced again after.
  if (QelBenchmarkHeap() == nullptr || srtp_init() != srtp_err_status_ok) {
    std::fprintf(stderr, "libsrtp did not start\n");
    return false;
  }
  const Types library = KernelTypes();
  srtp_shutdown();
  static SrtpPlugIn plugIn;
  if (!SrtpPlugInInitialize() || SrtpPlugInConstruct(&plugIn, QelBenchmarkHeap()) == nullptr) {
    std::fprintf(stderr, "the SRTP plug-in did not start\n");
    return false;
  }
  const Types ours = KernelTypes();
  std::vector<std::unique_ptr<Lane>> qel, viaPlugIn, stock;
  for (const Suite& suite : kSuites) {
    for (QelSizeT size : kSizes) {
      auto lane = std::make_unique<LibSrtpLane>(suite, size);
      auto plugInLane = std::make_unique<PlugInLane>(&plugIn, suite, size);
      if (!lane->ok() || !plugInLane->ok()) return false;
      qel.push_back(std::move(lane));
      viaPlugIn.push_back(std::move(plugInLane));
    }
  }
  if (!Install(library)) return false;
  for (const Suite& suite : kSuites) {
    for (QelSizeT size : kSizes) {
      auto lane = std::make_unique<LibSrtpLane>(suite, size);
      if (!lane->ok()) return false;
      stock.push_back(std::move(lane));
    }
  }
  if (!Install(ours)) return false;
  QelSizeT next = 0;
  for (const Suite& suite : kSuites) {
    for (QelSizeT size : kSizes) {
      RegisterLane(std::move(qel[next]), suite, size, "Qel");
      RegisterLane(std::move(stock[next]), suite, size, "LibSrtp");
      RegisterLane(std::move(viaPlugIn[next]), suite, size, "QelPlugIn");
      ++next;
    }
  }
  for (QelSizeT keyLength : {16, 32}) {
    for (QelSizeT size : kSizes) {
      const char* suite = keyLength == 16 ? "Aes128" : "Aes256";
      benchmark::RegisterBenchmark(Name("AesCtr", suite, size, "Qel").c_str(),
                                   [=](benchmark::State& state) { OurAesCtr(state, keyLength, size); });
      benchmark::RegisterBenchmark(Name("AesCtr", suite, size, "OpenSsl").c_str(),
                                   [=](benchmark::State& state) { OpenSslAesCtr(state, keyLength, size); });
    }
  }
  return true;
}();

}  // namespace
