// Received SRTP and SRTCP packets are outside input that reaches libsrtp and,
// under null authentication, our AES counter mode with any header the sender
// chose. The first byte picks RTP (even) or RTCP (odd); the rest is the
// packet. Every packet is unprotected by a fresh session under one fixed key,
// so that the replay check never hides the cipher. An RTP packet that
// unprotects keeps its length and, protected again by a sender with the same
// key, must give back exactly the bytes received.
#include "QelFuzzHeap.h"
#include "Rtp/QelSrtp.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr QelUint8 kKeyAndSalt[30] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6, 0xab, 0xf7,
                                      0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c, 0xf0, 0xf1, 0xf2, 0xf3,
                                      0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa, 0xfb, 0xfc, 0xfd};
constexpr QelRtpCryptoData kKeys{kKeyAndSalt, 16, kKeyAndSalt + 16, 14, 0};
constexpr QelRtpCipherDescription kAes128{"AES", "CM", true, 128};

SrtpPlugIn* PlugIn() {
  static SrtpPlugIn plugIn;
  static SrtpPlugIn* ready = SrtpPlugInInitialize() ? SrtpPlugInConstruct(&plugIn, QelFuzzHeap()) : nullptr;
  Check(ready != nullptr);
  return ready;
}

// A session of one direction keyed for AES-128 without authentication.
SrtpSession* NewSession(bool remote) {
  SrtpSession* session = SrtpPlugInCreateSession(PlugIn());
  Check(session != nullptr);
  const bool set = remote ? SrtpSessionSetRemoteCryptoData(session, &kKeys, &kAes128, nullptr, &kAes128, nullptr)
                          : SrtpSessionSetLocalCryptoData(session, &kKeys, &kAes128, nullptr, &kAes128, nullptr);
  Check(set);
  return session;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool rtcp = (data[0] & 1) != 0;
  const QelUint8* packet = data + 1;
  const QelSizeT length = size - 1;

  QelDataBuffer input;
  Check(QelDataBufferConstruct(&input, length, QelFuzzHeap()) != nullptr);
  if (length != 0) std::memcpy(input.data, packet, length);
  input.length = static_cast<QelUint>(length);
  QelDataBuffer plain{};
  SrtpSession* receiver = NewSession(true);
  const bool unprotected = rtcp ? SrtpSessionDecryptRtcp(receiver, &input, &plain, QelFuzzHeap())
                                : SrtpSessionDecryptRtp(receiver, &input, &plain, QelFuzzHeap());
  if (!unprotected) Check(plain.length == 0);
  if (unprotected && !rtcp) {
    Check(plain.length == length);
    SrtpSession* sender = NewSession(false);
    const QelSrtpChunk chunk{plain.data, plain.length};
    QelDataBuffer again{};
    Check(SrtpSessionEncryptRtp(sender, &chunk, 1, &again, QelFuzzHeap()));
    Check(again.length == length && std::memcmp(again.data, packet, length) == 0);
    QelDataBufferDestruct(&again);
    SrtpPlugInDestroySession(PlugIn(), sender);
  }
  if (unprotected && rtcp) Check(plain.length + 4 == length);  // the SRTCP index goes
  SrtpPlugInDestroySession(PlugIn(), receiver);
  QelDataBufferDestruct(&plain);
  QelDataBufferDestruct(&input);
  return 0;
}
