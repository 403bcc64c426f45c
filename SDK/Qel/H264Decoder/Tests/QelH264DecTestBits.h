// Hand-made NAL units for the decoder's tests: an RBSP written bit by bit.
#pragma once

#include "Types/QelTypes.h"

#include <string>
#include <vector>

// An RBSP written bit by bit, with the NAL header byte in front.
class H264DecTestBits {
 public:
  explicit H264DecTestBits(QelUint refIdc, QelUint type) { Bits((refIdc << 5) | type, 8); }
  H264DecTestBits& Bits(QelUint value, QelUint n) {
    for (QelUint i = n; i > 0; --i) bits_.push_back(((value >> (i - 1)) & 1) != 0 ? '1' : '0');
    return *this;
  }
  H264DecTestBits& Ue(QelUint value) {
    const QelUint64 code = QelUint64{value} + 1;
    QelUint length = 0;
    while ((code >> length) > 1) ++length;
    Bits(0, length);
    for (QelUint i = length + 1; i > 0; --i) bits_.push_back(((code >> (i - 1)) & 1) != 0 ? '1' : '0');
    return *this;
  }
  // Zero bits up to the next byte boundary.
  H264DecTestBits& Align() {
    while (bits_.size() % 8 != 0) bits_.push_back('0');
    return *this;
  }
  // Bits written as a string of '0' and '1'.
  H264DecTestBits& Raw(const std::string& bits) {
    bits_ += bits;
    return *this;
  }
  H264DecTestBits& Se(QelInt value) {
    return Ue(value > 0 ? 2 * static_cast<QelUint>(value) - 1 : 2 * static_cast<QelUint>(-value));
  }
  // rbsp_trailing_bits, then the bytes (no emulation prevention needed for
  // these short units; the tests keep long zero runs out).
  std::vector<QelUint8> Finish() {
    bits_.push_back('1');
    while (bits_.size() % 8 != 0) bits_.push_back('0');
    std::vector<QelUint8> bytes;
    for (QelSizeT i = 0; i < bits_.size(); i += 8)
      bytes.push_back(static_cast<QelUint8>(std::stoi(bits_.substr(i, 8), nullptr, 2)));
    return bytes;
  }

 private:
  std::string bits_;
};
