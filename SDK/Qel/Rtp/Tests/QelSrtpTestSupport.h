// Helpers of the SRTP plug-in tests: hexadecimal bytes, the supported crypto
// suites as the RTP session describes them, plain RTP and RTCP packets, and a
// fixture that runs the plug-in module and records its log.
#pragma once

#include "Os/Tests/QelOsTestRuntime.h"
#include "Rtp/QelSrtp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qel::srtp::test {

using Bytes = std::vector<QelUint8>;

// Spaces are ignored.
inline Bytes FromHex(const std::string& text) {
  std::string hex;
  for (char c : text)
    if (c != ' ') hex += c;
  Bytes bytes(hex.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<QelUint8>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  return bytes;
}

inline std::string ToHex(const QelUint8* bytes, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < length; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  return hex;
}

inline std::string ToHex(const Bytes& bytes) { return ToHex(bytes.data(), bytes.size()); }

inline constexpr QelRtpCipherDescription kAes128{"AES", "CM", true, 128};
inline constexpr QelRtpCipherDescription kAes256{"AES", "CM", true, 256};
inline constexpr QelRtpAuthDescription kHmac80{"SHA-1", "HMAC", 160, 80};
inline constexpr QelRtpAuthDescription kHmac32{"SHA-1", "HMAC", 160, 32};

// One crypto suite as both RTP and RTCP use it; null where a part is absent.
struct Suite {
  const char* name;
  const QelRtpCipherDescription* cipher;
  const QelRtpAuthDescription* auth;
  QelSizeT keyLength;  // master key bytes; the salt is 14
  QelSizeT tagLength;  // bytes
};

inline const Suite kSuites[] = {
    {"AES_CM_128_HMAC_SHA1_80", &kAes128, &kHmac80, 16, 10}, {"AES_CM_128_HMAC_SHA1_32", &kAes128, &kHmac32, 16, 4},
    {"AES_256_CM_HMAC_SHA1_80", &kAes256, &kHmac80, 32, 10}, {"AES_256_CM_HMAC_SHA1_32", &kAes256, &kHmac32, 32, 4},
    {"AES_CM_128_NULL_AUTH", &kAes128, nullptr, 16, 0},      {"NULL_CIPHER_HMAC_SHA1_80", nullptr, &kHmac80, 16, 10},
};

constexpr QelSizeT kSaltLength = 14;

// A key and salt of the suite's sizes, distinct per seed.
struct KeySet {
  Bytes key;
  Bytes salt;

  KeySet(QelSizeT keyLength, QelUint8 seed) : key(keyLength), salt(kSaltLength) {
    for (QelSizeT i = 0; i < key.size(); ++i) key[i] = static_cast<QelUint8>(seed + 3 * i);
    for (QelSizeT i = 0; i < salt.size(); ++i) salt[i] = static_cast<QelUint8>(seed * 7 + i);
  }
  Bytes material() const {
    Bytes bytes = key;
    bytes.insert(bytes.end(), salt.begin(), salt.end());
    return bytes;
  }
  QelRtpCryptoData data(QelUint window = 0) const {
    return {key.data(), static_cast<QelUint>(key.size()), salt.data(), static_cast<QelUint>(salt.size()), window};
  }
};

// Version 2, payload type 0, the given sequence number, time stamp and SSRC,
// then `payloadLength` bytes counting up from the sequence number.
inline Bytes RtpPacket(QelUint16 sequence, QelUint ssrc, QelSizeT payloadLength, QelUint timestamp = 160) {
  Bytes packet = {0x80,
                  0x00,
                  static_cast<QelUint8>(sequence >> 8),
                  static_cast<QelUint8>(sequence),
                  static_cast<QelUint8>(timestamp >> 24),
                  static_cast<QelUint8>(timestamp >> 16),
                  static_cast<QelUint8>(timestamp >> 8),
                  static_cast<QelUint8>(timestamp),
                  static_cast<QelUint8>(ssrc >> 24),
                  static_cast<QelUint8>(ssrc >> 16),
                  static_cast<QelUint8>(ssrc >> 8),
                  static_cast<QelUint8>(ssrc)};
  for (QelSizeT i = 0; i < payloadLength; ++i) packet.push_back(static_cast<QelUint8>(sequence + i));
  return packet;
}

// A receiver report without report blocks followed by an SDES CNAME "srtp".
inline Bytes RtcpPacket(QelUint ssrc) {
  const auto b = [ssrc](int shift) { return static_cast<QelUint8>(ssrc >> shift); };
  return {0x80, 201,  0x00, 0x01, b(24), b(16), b(8), b(0),  // RR
          0x81, 202,  0x00, 0x03, b(24), b(16), b(8), b(0),  // SDES
          0x01, 0x04, 's',  'r',  't',   'p',   0x00, 0x00};
}

inline Bytes BufferBytes(const QelDataBuffer& buffer) { return Bytes(buffer.data, buffer.data + buffer.length); }

// Runs the plug-in module around each test and records what it logs.
class SrtpModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SrtpPlugInInitialize());
    log_ = std::make_unique<qel::test::RecordingConsumer>();
  }
  void TearDown() override {
    log_.reset();
    SrtpPlugInUninitialize();
  }

  // "LEVEL text" of every record of the plug-in's category.
  std::vector<std::string> Logged() const {
    std::vector<std::string> lines;
    for (const qel::test::SeenRecord& record : log_->Snapshot()) {
      if (record.category == "SrtpPlugIn")
        lines.push_back(std::string(QelLogLevelGetName(record.level)) + " " + record.message);
    }
    return lines;
  }
  void ClearLog() { log_->clear(); }

 private:
  std::unique_ptr<qel::test::RecordingConsumer> log_;
};

}  // namespace qel::srtp::test
