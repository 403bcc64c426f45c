#include "Video/QelJpegDecoder.h"

#include "Os/QelLog.h"
#include "Video/Private/QelVideoBlockWalk.h"
#include "Video/Private/QelVideoLog.h"
#include "Video/QelVideoBlockCopy.h"
#include "Video/QelVideoCommonOptimizedFunctions.h"
#include "Video/QelVideoFormat.h"

#include <algorithm>
#include <cstring>

namespace {

using qel::video::Row;

// Natural position of each zig-zag index.
constexpr QelUint8 kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                  35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                  58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The example tables of the standard (Annex K.3): code counts per length,
// then the symbols.
struct ExampleTable {
  QelUint8 counts[16];
  QelUint8 values[162];
  QelUint valueCount;
};

constexpr ExampleTable kLumaDc{
    {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12};
constexpr ExampleTable kChromaDc{
    {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12};
constexpr ExampleTable kLumaAc{
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
    {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
     0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
     0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
     0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
     0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
     0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
     0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
     0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
     0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa},
    162};
constexpr ExampleTable kChromaAc{
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
     0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
     0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
     0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
     0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
     0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
     0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
     0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
     0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa},
    162};

void Fail(QelJpegDecoder* d, QelInt status) {
  if (d->status == QEL_JPEGSTATUS_Ok) d->status = status;
}

QelUint ReadByte(QelJpegDecoder* d) {
  if (d->position >= d->length) {
    Fail(d, QEL_JPEGSTATUS_UnexpectedEnd);
    return 0;
  }
  return d->data[d->position++];
}

QelUint Read16(QelJpegDecoder* d) {
  const QelUint high = ReadByte(d);
  return high << 8 | ReadByte(d);
}

// The next marker code: bytes up to 0xFF skipped, then further 0xFF bytes.
QelUint ReadMarker(QelJpegDecoder* d) {
  while (d->status == QEL_JPEGSTATUS_Ok && ReadByte(d) != 0xFF) {
  }
  QelUint code = 0xFF;
  while (d->status == QEL_JPEGSTATUS_Ok && code == 0xFF) code = ReadByte(d);
  return code;
}

// The symbol a code of at most QEL_JPEG_LOOKAHEAD_BITS bits decodes to, for
// every value of that many next bits, found as the bit-by-bit search finds it;
// patterns the search would read further or refuse stay 0 and are left to it.
void BuildLookahead(QelJpegHuffmanTable* table) {
  for (QelUint bits = 0; bits < (1u << QEL_JPEG_LOOKAHEAD_BITS); ++bits) {
    QelInt code = 0;
    for (QelUint length = 1; length <= QEL_JPEG_LOOKAHEAD_BITS; ++length) {
      code = code << 1 | static_cast<QelInt>((bits >> (QEL_JPEG_LOOKAHEAD_BITS - length)) & 1);
      if (table->maxCode[length] >= 0 && code <= table->maxCode[length]) {
        const QelInt index = table->valueIndex[length] + code - table->minCode[length];
        if (code >= table->minCode[length] && index >= 0 && index <= 255)
          table->lookahead[bits] = static_cast<QelUint16>(length << 8 | table->values[index]);
        break;
      }
    }
  }
}

// Counts per length and symbols into a decoding table: codes count up and
// shift left at each length; a set of counts whose codes do not fit their
// lengths is refused.
bool BuildTable(QelJpegHuffmanTable* table, const QelUint8* counts, const QelUint8* values, QelUint valueCount) {
  QelJpegHuffmanTable built{};
  std::memcpy(built.values, values, valueCount);
  QelInt code = 0, k = 0;
  for (QelInt length = 1; length <= 16; ++length) {
    const QelInt count = counts[length - 1];
    built.maxCode[length] = -1;
    if (count != 0) {
      built.valueIndex[length] = k;
      built.minCode[length] = code;
      code += count;
      k += count;
      built.maxCode[length] = code - 1;
      if (code > (1 << length)) return false;
    }
    code <<= 1;
  }
  BuildLookahead(&built);
  *table = built;
  return true;
}

void ReadHuffmanTables(QelJpegDecoder* d, QelSizeT end) {
  while (d->status == QEL_JPEGSTATUS_Ok && d->position < end) {
    const QelUint classAndNumber = ReadByte(d);
    const QelUint slot = (classAndNumber & 0x0F) + 2 * (classAndNumber >> 4);
    QelUint8 counts[16];
    QelUint sum = 0;
    for (QelUint8& count : counts) sum += count = static_cast<QelUint8>(ReadByte(d));
    if (slot > 3 || sum > 256) return Fail(d, QEL_JPEGSTATUS_InvalidHeader);
    QelUint8 values[256];
    for (QelUint i = 0; i < sum; ++i) values[i] = static_cast<QelUint8>(ReadByte(d));
    if (d->status != QEL_JPEGSTATUS_Ok) return;
    if (d->position > end || !BuildTable(&d->huffman[slot], counts, values, sum))
      return Fail(d, QEL_JPEGSTATUS_InvalidHeader);
  }
}

void ReadQuantizationTables(QelJpegDecoder* d, QelSizeT end) {
  while (d->status == QEL_JPEGSTATUS_Ok && d->position < end) {
    const QelUint precisionAndNumber = ReadByte(d);
    const QelUint number = precisionAndNumber & 0x0F;
    if (number > 3) return Fail(d, QEL_JPEGSTATUS_InvalidHeader);
    const bool wide = (precisionAndNumber >> 4) != 0;
    for (QelUint i = 0; i < 64; ++i) {
      // A 16-bit value is kept whole (up to the largest the table holds).
      const QelUint value = wide ? Read16(d) : ReadByte(d);
      d->quantization[number][kZigZag[i]] = static_cast<QelInt16>(std::min<QelUint>(value, 32767));
    }
    if (d->position > end) return Fail(d, QEL_JPEGSTATUS_InvalidHeader);
  }
}

void ReadFrameHeader(QelJpegDecoder* d) {
  if (d->haveFrame) return Fail(d, QEL_JPEGSTATUS_InvalidHeader);
  Read16(d);
  if (ReadByte(d) != 8) return Fail(d, QEL_JPEGSTATUS_UnsupportedPrecision);
  d->height = static_cast<QelUint16>(Read16(d));
  d->width = static_cast<QelUint16>(Read16(d));
  const QelUint count = ReadByte(d);
  if (d->status != QEL_JPEGSTATUS_Ok) return;
  if (count != 3) return Fail(d, QEL_JPEGSTATUS_UnsupportedComponents);
  if (d->width == 0 || d->height == 0 || d->width > QEL_VIDEO_MAX_DIMENSION || d->height > QEL_VIDEO_MAX_DIMENSION)
    return Fail(d, QEL_JPEGSTATUS_InvalidHeader);
  QelUint hMax = 1, vMax = 1;
  for (QelUint c = 0; c < 3; ++c) {
    QelJpegComponent& component = d->components[c];
    component.id = static_cast<QelUint8>(ReadByte(d));
    const QelUint factors = ReadByte(d);
    component.h = static_cast<QelUint8>(factors >> 4);
    component.v = static_cast<QelUint8>(factors & 0x0F);
    component.quantizationTable = static_cast<QelUint8>(ReadByte(d));
    if (d->status != QEL_JPEGSTATUS_Ok) return;
    // Factors outside 1..4, a table number above 3 or an identifier used twice cannot be decoded.
    if (component.quantizationTable > 3 || component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4)
      return Fail(d, QEL_JPEGSTATUS_InvalidHeader);
    for (QelUint other = 0; other < c; ++other)
      if (d->components[other].id == component.id) return Fail(d, QEL_JPEGSTATUS_InvalidHeader);
    hMax = std::max<QelUint>(hMax, component.h);
    vMax = std::max<QelUint>(vMax, component.v);
  }
  for (QelJpegComponent& component : d->components) {
    component.width = static_cast<QelUint16>((d->width * component.h + hMax - 1) / hMax);
    component.height = static_cast<QelUint16>((d->height * component.v + vMax - 1) / vMax);
  }
  for (QelUint c = 1; c < 3; ++c)
    if (d->components[c].h != 1 || d->components[c].v != 1) return Fail(d, QEL_JPEGSTATUS_UnsupportedChromaSampling);
  const QelUint h = d->components[0].h, v = d->components[0].v;
  if (h == 1 && v == 1)
    d->mcuLayout = 1;
  else if (h == 2 && v == 1)
    d->mcuLayout = 2;
  else if (h == 1 && v == 2)
    d->mcuLayout = 3;
  else if (h == 2 && v == 2)
    d->mcuLayout = 4;
  else
    return Fail(d, QEL_JPEGSTATUS_UnsupportedLumaSampling);
  d->mcuWidth = static_cast<QelUint8>(8 * h);
  d->mcuHeight = static_cast<QelUint8>(8 * v);
  d->mcusPerRow = static_cast<QelUint16>((d->components[0].width + d->mcuWidth - 1) / d->mcuWidth);
  d->mcuRows = static_cast<QelUint16>((d->components[0].height + d->mcuHeight - 1) / d->mcuHeight);
  d->componentCount = 3;
  d->haveFrame = true;
}

void ReadScanHeader(QelJpegDecoder* d) {
  if (!d->haveFrame) return Fail(d, QEL_JPEGSTATUS_InvalidHeader);
  Read16(d);
  const QelUint count = ReadByte(d);
  if (d->status != QEL_JPEGSTATUS_Ok) return;
  if (count != 3) return Fail(d, QEL_JPEGSTATUS_UnsupportedComponents);
  for (QelUint s = 0; s < 3; ++s) {
    QelJpegScanComponent& entry = d->scan[s];
    entry.id = static_cast<QelUint8>(ReadByte(d));
    const QelUint tables = ReadByte(d);
    entry.dcTable = static_cast<QelUint8>(tables >> 4);
    entry.acTable = static_cast<QelUint8>(tables & 0x0F);
    if (d->status != QEL_JPEGSTATUS_Ok) return;
    bool known = false;
    for (const QelJpegComponent& component : d->components) known = known || component.id == entry.id;
    for (QelUint other = 0; other < s; ++other) known = known && d->scan[other].id != entry.id;
    if (!known || entry.dcTable > 1) return Fail(d, QEL_JPEGSTATUS_InvalidHeader);
  }
  d->scanComponentCount = 3;
  d->spectralStart = static_cast<QelUint8>(ReadByte(d));
  d->spectralEnd = static_cast<QelUint8>(ReadByte(d));
  d->approximation = static_cast<QelUint8>(ReadByte(d));
}

// The segments other than frame and scan headers.
void ReadSegment(QelJpegDecoder* d, QelUint marker) {
  // Markers that stand alone: restarts and the temporary marker carry no length.
  if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) return;
  if (marker == 0xD9) return Fail(d, QEL_JPEGSTATUS_UnexpectedEnd);  // the image ended before its scan
  const QelSizeT start = d->position;
  const QelUint length = Read16(d);
  if (d->status != QEL_JPEGSTATUS_Ok) return;
  if (length < 2) return Fail(d, QEL_JPEGSTATUS_InvalidHeader);
  const QelSizeT end = start + length;
  if (end > d->length) return Fail(d, QEL_JPEGSTATUS_UnexpectedEnd);
  switch (marker) {
    case 0xC4: ReadHuffmanTables(d, end); break;
    case 0xDB: ReadQuantizationTables(d, end); break;
    case 0xDC: d->dnlLines = static_cast<QelUint16>(Read16(d)); break;
    case 0xDD: d->restartInterval = static_cast<QelUint16>(Read16(d)); break;
    default: break;
  }
  if (d->status == QEL_JPEGSTATUS_Ok) d->position = end;
}

// Tops the bit buffer up with whole bytes of entropy-coded data (a stuffed
// 0xFF 0x00 counting as 0xFF), stopping before a marker or the end of the
// data: those are met by ReadBit at the very bit where they matter. Bytes
// taken here are never markers, so a search for a restart marker that starts
// after them finds what it would have found starting before them.
void FillBits(QelJpegDecoder* d) {
  while (d->bitsLeft <= 56 && d->position < d->length) {
    const QelUint64 byte = d->data[d->position];
    if (byte == 0xFF) {
      if (d->position + 1 >= d->length || d->data[d->position + 1] != 0x00) return;
      ++d->position;
    }
    ++d->position;
    d->bitBuffer |= byte << (56 - d->bitsLeft);
    d->bitsLeft += 8;
  }
}

// The next 1 to 16 bits, without using them; bits past the buffer read 0.
QelUint PeekBits(const QelJpegDecoder* d, QelUint bits) { return static_cast<QelUint>(d->bitBuffer >> (64 - bits)); }

void SkipBits(QelJpegDecoder* d, QelUint bits) {
  d->bitBuffer <<= bits;
  d->bitsLeft -= static_cast<QelInt>(bits);
}

QelUint ReadBit(QelJpegDecoder* d) {
  if (d->bitsLeft == 0) {
    QelUint byte = ReadByte(d);
    if (byte == 0xFF) {
      const QelUint next = ReadByte(d);
      if (next == 0xDC) {
        Read16(d);
        d->dnlLines = static_cast<QelUint16>(Read16(d));
        Fail(d, QEL_JPEGSTATUS_TerminatedScan);
      } else if (next != 0x00) {
        Fail(d, QEL_JPEGSTATUS_InvalidMarker);
      }
    }
    if (d->status != QEL_JPEGSTATUS_Ok) return 0;
    d->bitBuffer = QelUint64{byte} << 56;
    d->bitsLeft = 8;
  }
  const QelUint bit = PeekBits(d, 1);
  SkipBits(d, 1);
  return bit;
}

QelInt Receive(QelJpegDecoder* d, QelUint bits) {
  if (bits == 0) return 0;
  if (d->bitsLeft < static_cast<QelInt>(bits)) FillBits(d);
  if (d->bitsLeft >= static_cast<QelInt>(bits)) {
    const QelInt value = static_cast<QelInt>(PeekBits(d, bits));
    SkipBits(d, bits);
    return value;
  }
  QelInt value = 0;
  for (QelUint i = 0; i < bits; ++i) value = value << 1 | static_cast<QelInt>(ReadBit(d));
  return value;
}

QelInt Extend(QelInt value, QelUint bits) {
  if (bits == 0) return 0;
  return value < (1 << (bits - 1)) ? value - (1 << bits) + 1 : value;
}

QelUint DecodeSymbol(QelJpegDecoder* d, const QelJpegHuffmanTable& table) {
  if (d->bitsLeft < 16) FillBits(d);
  const QelUint entry = table.lookahead[PeekBits(d, QEL_JPEG_LOOKAHEAD_BITS)];
  if (entry != 0 && static_cast<QelInt>(entry >> 8) <= d->bitsLeft) {
    SkipBits(d, entry >> 8);
    return entry & 0xFF;
  }
  // Longer codes from the buffer when it holds the longest; codes running
  // into a marker or the end bit by bit.
  const bool buffered = d->bitsLeft >= 16;
  QelInt code = 0;
  for (QelInt length = 1; length <= 16; ++length) {
    code = code << 1 | static_cast<QelInt>(buffered ? (d->bitBuffer >> (64 - length)) & 1 : ReadBit(d));
    if (d->status != QEL_JPEGSTATUS_Ok) return 0;
    if (table.maxCode[length] >= 0 && code <= table.maxCode[length]) {
      const QelInt index = table.valueIndex[length] + code - table.minCode[length];
      if (code < table.minCode[length] || index < 0 || index > 255) break;
      if (buffered) SkipBits(d, static_cast<QelUint>(length));
      return table.values[index];
    }
  }
  Fail(d, QEL_JPEGSTATUS_EntropyError);
  return 0;
}

void DecodeBlock(QelJpegDecoder* d, QelInt16* coefficients, const QelJpegHuffmanTable& dc,
                 const QelJpegHuffmanTable& ac, QelInt16* prediction) {
  std::memset(coefficients, 0, 64 * sizeof(QelInt16));
  const QelUint category = DecodeSymbol(d, dc);
  if (category > 15) return Fail(d, QEL_JPEGSTATUS_EntropyError);
  const QelInt difference = Extend(Receive(d, category), category);
  *prediction = static_cast<QelInt16>(static_cast<QelUint16>(*prediction + difference));
  coefficients[0] = *prediction;
  for (QelUint k = 1; k < 64 && d->status == QEL_JPEGSTATUS_Ok;) {
    const QelUint symbol = DecodeSymbol(d, ac);
    const QelUint run = symbol >> 4, size = symbol & 0x0F;
    if (size == 0) {
      if (run != 15) break;
      k += 16;
      continue;
    }
    k += run;
    if (k > 63) return Fail(d, QEL_JPEGSTATUS_EntropyError);
    coefficients[kZigZag[k]] = static_cast<QelInt16>(Extend(Receive(d, size), size));
    ++k;
  }
}

void ResetScanState(QelJpegDecoder* d) {
  d->dcPrediction[0] = d->dcPrediction[1] = d->dcPrediction[2] = 0;
  d->mcusSinceRestart = 0;
  d->bitBuffer = 0;
  d->bitsLeft = 0;
}

// One MCU's blocks, luma first, then Cb and Cr, 64 bytes each.
void DecodeMcu(QelJpegDecoder* d, QelUint8 (*blocks)[64]) {
  if (d->restartInterval != 0 && d->mcusSinceRestart == d->restartInterval) {
    QelUint marker = 0;
    do {
      while (d->status == QEL_JPEGSTATUS_Ok && ReadByte(d) != 0xFF) {
      }
      marker = ReadByte(d);
    } while (d->status == QEL_JPEGSTATUS_Ok && marker == 0x00);
    if (d->status != QEL_JPEGSTATUS_Ok) return;
    if (marker < 0xD0 || marker > 0xD7) return Fail(d, QEL_JPEGSTATUS_InvalidMarker);
    ResetScanState(d);
  }
  ++d->mcusSinceRestart;
  QelUint block = 0;
  for (QelUint s = 0; s < d->scanComponentCount; ++s) {
    const QelJpegScanComponent& entry = d->scan[s];
    QelUint c = 0;
    while (d->components[c].id != entry.id) ++c;
    const QelJpegComponent& component = d->components[c];
    if (entry.dcTable > 1 || entry.acTable > 1) return Fail(d, QEL_JPEGSTATUS_EntropyError);
    for (QelUint b = 0; b < QelUint{component.h} * component.v; ++b) {
      QelInt16 coefficients[64];
      DecodeBlock(d, coefficients, d->huffman[entry.dcTable], d->huffman[entry.acTable + 2], &d->dcPrediction[c]);
      if (d->status != QEL_JPEGSTATUS_Ok) return;
      QelVideoCommonOptimizedFunctions.QelJpegDequantizeAndInverseTransform_(
          blocks[block++], coefficients, d->quantization[component.quantizationTable]);
    }
  }
}

// One 8-point pass of the inverse transform, with the factor 1/2, on the
// values at `in` and every `step` after it.
void InversePass(const QelInt16* in, QelInt step, QelInt16* out) {
  const QelInt x0 = in[0], x1 = in[step], x2 = in[2 * step], x3 = in[3 * step], x4 = in[4 * step], x5 = in[5 * step],
               x6 = in[6 * step], x7 = in[7 * step];
  const QelInt c = 181 * (x0 + x4), m = 181 * (x0 - x4);
  const QelInt e = 237 * x2 + 98 * x6, f = 98 * x2 - 237 * x6;
  const QelInt o0 = 251 * x1 + 213 * x3 + 142 * x5 + 50 * x7;
  const QelInt o1 = 213 * x1 - 50 * x3 - 251 * x5 - 142 * x7;
  const QelInt o2 = 142 * x1 - 251 * x3 + 50 * x5 + 213 * x7;
  const QelInt o3 = 50 * x1 - 142 * x3 + 213 * x5 - 251 * x7;
  const QelInt results[8] = {c + e + o0, m + f + o1, m - f + o2, c - e + o3,
                             c - e - o3, m - f - o2, m + f - o1, c + e - o0};
  for (int i = 0; i < 8; ++i) out[i * step] = static_cast<QelInt16>(results[i] >> 9);
}

// A row pass: most rows of a quantised block hold only their first value (or
// none), and such a row transforms to that value's constant.
void InverseRow(const QelInt16* in, QelInt16* out) {
  if ((in[1] | in[2] | in[3] | in[4] | in[5] | in[6] | in[7]) == 0) {
    const QelInt16 value = static_cast<QelInt16>((181 * in[0]) >> 9);
    for (int i = 0; i < 8; ++i) out[i] = value;
    return;
  }
  InversePass(in, 1, out);
}

// A clipped copy of the picked rows and columns of a block: every second
// row, and every second column when both directions are halved.
void CopyPicked(QelUint8* dst, QelInt pitch, const QelUint8* block, QelUint columns, QelUint rows, QelUint columnStep) {
  for (QelUint r = 0; r < rows; ++r)
    for (QelUint c = 0; c < columns; ++c) Row(dst, pitch, r)[c] = block[16 * r + columnStep * c];
}

}  // namespace

void QelJpegDequantizeAndInverseTransform_C(QelUint8* out, const QelInt16* coefficients, const QelInt16* quantization) {
  QelInt16 d[64], rows[64];
  for (int i = 0; i < 64; ++i) d[i] = static_cast<QelInt16>(coefficients[i] * quantization[i]);
  // A block of its average only (the most common kind) is flat: both passes
  // worked out once.
  QelInt16 ac = 0;
  for (int i = 1; i < 64; ++i) ac = static_cast<QelInt16>(ac | d[i]);
  if (ac == 0) {
    const QelInt16 row = static_cast<QelInt16>((181 * d[0]) >> 9);
    std::memset(out, std::clamp(((181 * row) >> 9) + 128, 0, 255), 64);
    return;
  }
  for (int r = 0; r < 8; ++r) InverseRow(d + 8 * r, rows + 8 * r);
  QelInt16 result[64];
  // Column by column in one loop, which the compiler runs on several columns at once.
  for (int c = 0; c < 8; ++c) InversePass(rows + c, 8, result + c);
  for (int i = 0; i < 64; ++i) out[i] = static_cast<QelUint8>(std::clamp(result[i] + 128, 0, 255));
}

void QelJpegDownsampleChroma8x8To4x4_(QelUint8* dst, QelInt dstPitch, const QelUint8* block, QelInt blockPitch) {
  for (QelUint r = 0; r < 4; ++r)
    for (QelUint c = 0; c < 4; ++c) Row(dst, dstPitch, r)[c] = Row(block, blockPitch, 2 * r)[2 * c];
}

void QelJpegDownsampleChroma8x8To8x4_(QelUint8* dst, QelInt dstPitch, const QelUint8* block, QelInt blockPitch) {
  for (QelUint r = 0; r < 4; ++r) std::memcpy(Row(dst, dstPitch, r), Row(block, blockPitch, 2 * r), 8);
}

QelJpegDecoder* QelJpegDecoderConstruct(QelJpegDecoder* decoder, const QelUint8* data, QelSizeT length) {
  if (decoder == nullptr) return nullptr;
  *decoder = QelJpegDecoder{};
  decoder->data = data;
  decoder->length = data == nullptr ? 0 : length;
  BuildTable(&decoder->huffman[0], kLumaDc.counts, kLumaDc.values, kLumaDc.valueCount);
  BuildTable(&decoder->huffman[1], kChromaDc.counts, kChromaDc.values, kChromaDc.valueCount);
  BuildTable(&decoder->huffman[2], kLumaAc.counts, kLumaAc.values, kLumaAc.valueCount);
  BuildTable(&decoder->huffman[3], kChromaAc.counts, kChromaAc.values, kChromaAc.valueCount);
  return decoder;
}

void QelJpegDecoderDestruct(QelJpegDecoder* decoder) {
  if (decoder == nullptr) return;
  decoder->data = nullptr;
  decoder->length = decoder->position = 0;
}

QelInt QelJpegDecoderReadHeaders(QelJpegDecoder* d) {
  if (d == nullptr) return QEL_JPEGSTATUS_InvalidDecoder;
  if (ReadMarker(d) != 0xD8) Fail(d, QEL_JPEGSTATUS_MissingStartOfImage);
  while (d->status == QEL_JPEGSTATUS_Ok) {
    const QelUint marker = ReadMarker(d);
    if (d->status != QEL_JPEGSTATUS_Ok) break;
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (marker != 0xC0)
        Fail(d, QEL_JPEGSTATUS_UnsupportedFrameType);
      else
        ReadFrameHeader(d);
    } else if (marker == 0xDA) {
      ReadScanHeader(d);
      break;
    } else {
      ReadSegment(d, marker);
    }
  }
  return d->status;
}

QelInt QelJpegDecoderGetStatus(const QelJpegDecoder* decoder) {
  return decoder == nullptr ? QEL_JPEGSTATUS_InvalidDecoder : decoder->status;
}

QelUint QelJpegDecoderGetWidth(const QelJpegDecoder* decoder) { return decoder == nullptr ? 0 : decoder->width; }
QelUint QelJpegDecoderGetHeight(const QelJpegDecoder* decoder) { return decoder == nullptr ? 0 : decoder->height; }

const char* QelJpegStatusToCStr(QelInt status) {
  static const char* const kTexts[] = {"Ok",
                                       "Unexpected end of stream",
                                       "Terminated scan",
                                       "Missing start of image marker",
                                       "Unsupported frame type",
                                       "Unsupported component sample precision",
                                       "Unsupported number of frame components",
                                       "Unsupported luma sampling factors",
                                       "Unsupported chroma sampling factors",
                                       "Invalid header data",
                                       "Invalid marker in entropy data",
                                       "Error decoding entropy data",
                                       "Invalid decoder object"};
  if (status < 0 || status >= static_cast<QelInt>(sizeof kTexts / sizeof kTexts[0])) return "Unknown error";
  return kTexts[status];
}

QelBool QelJpegToI420_(const QelUint8* data, QelSizeT length, QelUint8* y, QelInt yPitch, QelUint8* u, QelInt uPitch,
                       QelUint8* v, QelInt vPitch, QelUint width, QelUint height) {
  QelJpegDecoder decoder;
  QelJpegDecoderConstruct(&decoder, data, length);
  QelJpegDecoder* d = &decoder;
  const bool fits = QelJpegDecoderReadHeaders(d) == QEL_JPEGSTATUS_Ok && d->width == width && d->height == height &&
                    yPitch >= static_cast<QelInt>(QelUint{d->mcusPerRow} * d->mcuWidth) && d->mcuLayout != 3;
  if (fits) {
    ResetScanState(d);
    const QelUint lumaBlocks = d->mcuLayout == 4 ? 4 : (d->mcuLayout == 2 ? 2 : 1);
    const QelUint blocksPerRow = d->mcuWidth / 8;
    for (QelUint my = 0; my < d->mcuRows && d->status == QEL_JPEGSTATUS_Ok; ++my) {
      for (QelUint mx = 0; mx < d->mcusPerRow && d->status == QEL_JPEGSTATUS_Ok; ++mx) {
        QelUint8 blocks[6][64];
        DecodeMcu(d, blocks);
        if (d->status != QEL_JPEGSTATUS_Ok) break;
        const QelUint px = mx * d->mcuWidth, py = my * d->mcuHeight;
        const QelUint columns = std::min<QelUint>(d->mcuWidth, width - px),
                      rows = std::min<QelUint>(d->mcuHeight, height - py);
        const bool whole = columns == d->mcuWidth && rows == d->mcuHeight;
        for (QelUint b = 0; b < lumaBlocks; ++b) {
          const QelUint bx = 8 * (b % blocksPerRow), by = 8 * (b / blocksPerRow);
          QelUint8* at = Row(y, yPitch, py + by) + px + bx;
          if (whole) {
            QelVideoCommonOptimizedFunctions.QelCopy8x8_(blocks[b], 8, at, yPitch);
          } else if (columns > bx && rows > by) {
            QelCopyWxH_(blocks[b], 8, at, yPitch, std::min<QelUint>(8, columns - bx), std::min<QelUint>(8, rows - by));
          }
        }
        // Chroma of the MCU's picture part, halves rounded up so that an odd
        // edge writes its last chroma column and row too.
        const QelUint chromaColumns = (columns + 1) / 2, chromaRows = (rows + 1) / 2;
        for (QelUint p = 0; p < 2; ++p) {
          const QelUint8* block = blocks[lumaBlocks + p];
          QelUint8* plane = p == 0 ? u : v;
          const QelInt pitch = p == 0 ? uPitch : vPitch;
          QelUint8* at = Row(plane, pitch, py / 2) + px / 2;
          if (d->mcuLayout == 4) {
            if (whole)
              QelVideoCommonOptimizedFunctions.QelCopy8x8_(block, 8, at, pitch);
            else
              QelCopyWxH_(block, 8, at, pitch, chromaColumns, chromaRows);
          } else if (d->mcuLayout == 2) {
            if (whole)
              QelJpegDownsampleChroma8x8To8x4_(at, pitch, block, 8);
            else
              CopyPicked(at, pitch, block, chromaColumns, chromaRows, 1);
          } else {
            if (whole)
              QelJpegDownsampleChroma8x8To4x4_(at, pitch, block, 8);
            else
              CopyPicked(at, pitch, block, chromaColumns, chromaRows, 2);
          }
        }
      }
    }
  }
  const bool ok = fits && d->status == QEL_JPEGSTATUS_Ok;
  if (!ok) {
    QEL_LOG(QEL_LOGLEVEL_Error, qel::video::LogVideoCommon(), "Error decoding JPEG image: %s",
            QelJpegStatusToCStr(d->status));
  }
  QelJpegDecoderDestruct(d);
  return ok;
}
