// Bit strings for the bitstream tests: "0010 1" to bytes and a written
// cursor back to its bits, and cursors over exactly sized heap copies so
// that AddressSanitizer sees any read past the data.
#pragma once

#include "Os/QelBitstream.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qel::test {

using Bytes = std::vector<QelUint8>;

// Bits from a string of '0' and '1' (other characters ignored), the last
// byte filled with zeros.
inline Bytes BitsToBytes(const std::string& bits) {
  Bytes bytes;
  int count = 0;
  for (char c : bits) {
    if (c != '0' && c != '1') continue;
    if (count % 8 == 0) bytes.push_back(0);
    if (c == '1') bytes.back() |= static_cast<QelUint8>(0x80 >> (count % 8));
    ++count;
  }
  return bytes;
}

// The first `count` bits of a buffer as '0' and '1'.
inline std::string BytesToBits(const QelUint8* bytes, QelUint count) {
  std::string bits;
  for (QelUint i = 0; i < count; ++i) bits += (bytes[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
  return bits;
}

// The bits a writer has produced so far.
inline std::string WrittenBits(const QelBitstream& cursor) { return BytesToBits(cursor.buffer, cursor.bitPosition); }

// A reading cursor over its own heap copy of the bytes, with no padding.
class ExactReader {
 public:
  explicit ExactReader(const Bytes& bytes) : bytes_(new QelUint8[bytes.size() == 0 ? 1 : bytes.size()]) {
    std::copy(bytes.begin(), bytes.end(), bytes_.get());
    QelBitstreamConstruct(&cursor_, bytes.empty() ? nullptr : bytes_.get(), static_cast<QelUint>(bytes.size()), 0);
  }
  QelBitstream* get() { return &cursor_; }

 private:
  std::unique_ptr<QelUint8[]> bytes_;
  QelBitstream cursor_;
};

}  // namespace qel::test
