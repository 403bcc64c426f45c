// Small JPEG streams written bit by bit for the decoder's tests: headers
// with chosen fields, and MCUs of all-zero blocks coded with the example
// tables, which decode to samples of 128.
#pragma once

#include "Video/Tests/QelVideoTestPictures.h"

#include <initializer_list>
#include <string>

namespace qel::video::test {

// Bits most significant first, padded with ones, 0xFF bytes stuffed.
class Bits {
 public:
  void Add(const std::string& code) {
    for (char bit : code) {
      byte_ = static_cast<QelUint8>(byte_ << 1 | (bit == '1'));
      if (++count_ == 8) Flush();
    }
  }
  Bytes Take() {
    while (count_ != 0) Add("1");
    Bytes out;
    out.swap(bytes_);
    return out;
  }

 private:
  void Flush() {
    bytes_.push_back(byte_);
    if (byte_ == 0xFF) bytes_.push_back(0x00);
    byte_ = 0;
    count_ = 0;
  }
  Bytes bytes_;
  QelUint8 byte_ = 0;
  int count_ = 0;
};

struct Header {
  QelUint8 sof = 0xC0, precision = 8, components = 3, lumaFactors = 0x22, chromaFactors = 0x11;
  QelUint16 width = 16, height = 16, restartInterval = 0;
};

inline void Append(Bytes& out, std::initializer_list<int> bytes) {
  for (int b : bytes) out.push_back(static_cast<QelUint8>(b));
}

// SOI, a quantisation table of ones, DRI when asked, SOF, SOS: the entropy
// data follows.
inline Bytes Headers(const Header& h) {
  Bytes out;
  Append(out, {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00});
  for (int i = 0; i < 64; ++i) out.push_back(1);
  if (h.restartInterval != 0) Append(out, {0xFF, 0xDD, 0x00, 0x04, h.restartInterval >> 8, h.restartInterval & 0xFF});
  Append(out, {0xFF, h.sof, 0x00, 0x11, h.precision, h.height >> 8, h.height & 0xFF, h.width >> 8, h.width & 0xFF,
               h.components, 1, h.lumaFactors, 0, 2, h.chromaFactors, 0, 3, h.chromaFactors, 0});
  Append(out, {0xFF, 0xDA, 0x00, 0x0C, 0x03, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
  return out;
}

// One MCU of all-zero blocks with the example tables: DC category 0 and an
// end of block for each block.
inline void ZeroMcu(Bits& bits, int lumaBlocks) {
  for (int i = 0; i < lumaBlocks; ++i) bits.Add("001010");
  bits.Add("0000");  // Cb
  bits.Add("0000");  // Cr
}

inline Bytes Picture(const Header& h, int mcus, int lumaBlocks) {
  Bytes out = Headers(h);
  Bits bits;
  for (int i = 0; i < mcus; ++i) ZeroMcu(bits, lumaBlocks);
  const Bytes data = bits.Take();
  out.insert(out.end(), data.begin(), data.end());
  Append(out, {0xFF, 0xD9});
  return out;
}

}  // namespace qel::video::test
