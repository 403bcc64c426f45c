#include "H264Common/QelH264NonZeroBlocks.h"

const QelUint8 QelH264ZScan4x4[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};

void QelCheckZeroBlksInAnMbInt16_C(const QelInt16* values, QelInt stride, QelUint8* flags, QelBool merge8x8) {
  QelUint8 any8x8[4] = {};
  for (QelInt block = 0; block < 16; ++block) {
    const QelInt16* first = values + (block / 4) * 4 * stride + (block % 4) * 4;
    QelInt16 bits = 0;
    for (QelInt r = 0; r < 4; ++r)
      for (QelInt c = 0; c < 4; ++c) bits = static_cast<QelInt16>(bits | first[r * stride + c]);
    const QelUint8 z = QelH264ZScan4x4[block];
    flags[z] = bits != 0;
    any8x8[z / 4] |= flags[z];
  }
  if (merge8x8)
    for (QelInt i = 0; i < 16; ++i) flags[i] = any8x8[i / 4];
}
