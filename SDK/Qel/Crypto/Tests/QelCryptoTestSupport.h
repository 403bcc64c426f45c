// Helpers shared by the crypto tests: hexadecimal conversion, seeded random
// bytes, and guards that select one implementation form for a test and put
// the start-up choice back afterwards.
#pragma once

#include "Crypto/Private/QelAesRoutines.h"
#include "Crypto/QelSha1Compress.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace qel::crypto::test {

using Bytes = std::vector<QelUint8>;

inline Bytes FromHex(const std::string& hex) {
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

inline Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Deterministic per test, so a failure can be replayed.
class RandomBytes {
 public:
  explicit RandomBytes(std::uint32_t seed = 20240601) : engine_(seed) {}
  Bytes Next(size_t length) {
    Bytes bytes(length);
    for (auto& b : bytes) b = static_cast<QelUint8>(engine_());
    return bytes;
  }
  size_t Below(size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(engine_); }

 private:
  std::mt19937 engine_;
};

class ScopedSha1Form {
 public:
  explicit ScopedSha1Form(QelSha1Form_ form) : selected_(QelSha1SelectForm_(form)) {}
  ~ScopedSha1Form() { QelSha1SelectForm_(QelSha1BestForm_()); }
  bool selected() const { return selected_; }

 private:
  bool selected_;
};

class ScopedAesForm {
 public:
  explicit ScopedAesForm(QelAesForm_ form) : selected_(QelAesSelectForm_(form)) {}
  ~ScopedAesForm() { QelAesSelectForm_(QelAesBestForm_()); }
  bool selected() const { return selected_; }

 private:
  bool selected_;
};

inline const char* NameOf(QelSha1Form_ form) {
  switch (form) {
    case QelSha1Form_::Portable: return "Portable";
    case QelSha1Form_::Ssse3: return "Ssse3";
    case QelSha1Form_::ShaExtensions: return "ShaExtensions";
  }
  return "?";
}

inline const char* NameOf(QelAesForm_ form) {
  switch (form) {
    case QelAesForm_::Portable: return "Portable";
    case QelAesForm_::AesNi: return "AesNi";
    case QelAesForm_::AesNiCounter: return "AesNiCounter";
    case QelAesForm_::VaesCounter: return "VaesCounter";
  }
  return "?";
}

}  // namespace qel::crypto::test

// Tests parameterised by form skip forms this processor cannot run.
#define QEL_SELECT_FORM_OR_SKIP(Guard, form) \
  Guard formGuard(form);                     \
  if (!formGuard.selected()) GTEST_SKIP() << "processor lacks " << qel::crypto::test::NameOf(form)
