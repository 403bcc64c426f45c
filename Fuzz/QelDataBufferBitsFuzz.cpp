// Bit positions and counts read from packets steer the data buffer's
// readers. Over any buffer and any sequence of positions, counts and reader
// widths, a read that the length covers returns exactly the bits a plain
// bit-by-bit walk finds there and moves the position by the count (peeks do
// not move it); any other read returns 0 and moves nothing. No read touches
// a byte past the block.
#include "Os/QelDataBufferViews.h"
#include "QelFuzzCheckedHeap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::uint64_t Expected(const std::uint8_t* bytes, std::size_t position, unsigned count) {
  std::uint64_t value = 0;
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t bit = position + i;
    value = (value << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1u);
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // First byte: how many of the following bytes are the buffer; the rest are reads of four bytes each.
  const std::size_t length = std::min<std::size_t>(data[0], size - 1);
  QelDataBuffer buffer;
  Check(QelDataBufferConstruct(&buffer, length, QelFuzzCheckedHeap()) != nullptr || length == 0);
  if (length > 0) {
    std::memcpy(QelDataBufferGetData(&buffer), data + 1, length);
    Check(QelDataBufferSetSize(&buffer, length));
  }
  const std::uint8_t* bytes = data + 1;
  for (const std::uint8_t* op = data + 1 + length; op + 4 <= data + size; op += 4) {
    const std::size_t position = (static_cast<std::size_t>(op[1]) << 8 | op[2]) % (length * 8 + 64);
    const unsigned count = op[3] % 72;
    QelDataBufferSetBitPos(&buffer, position);
    const unsigned width = (op[0] & 3) == 0 ? 8 : (op[0] & 3) == 1 ? 16 : (op[0] & 3) == 2 ? 32 : 64;
    const bool peek = (op[0] & 4) != 0;
    const bool fits = count >= 1 && count <= width && position + count <= length * 8;
    std::uint64_t got = 0;
    switch (width) {
      case 8: got = peek ? QelDataBufferPeekBits8(&buffer, count) : QelDataBufferReadBits8(&buffer, count); break;
      case 16: got = peek ? QelDataBufferPeekBits16(&buffer, count) : QelDataBufferReadBits(&buffer, count); break;
      case 32: got = peek ? QelDataBufferPeekBits(&buffer, count) : QelDataBufferReadBits32(&buffer, count); break;
      default: got = peek ? QelDataBufferPeekBits64(&buffer, count) : QelDataBufferReadBits64(&buffer, count); break;
    }
    Check(got == (fits ? Expected(bytes, position, count) : 0));
    Check(buffer.bitPosition == (fits && !peek ? position + count : position));
    Check(QelDataBufferGetRemainingReadableBitCount(&buffer) ==
          (length * 8 > buffer.bitPosition ? length * 8 - buffer.bitPosition : 0));
  }
  QelDataBufferDestruct(&buffer);
  return 0;
}
