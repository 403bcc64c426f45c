#include "H264Decoder/QelH264DecScaling.h"

#include "H264Decoder/QelH264DecCavlc.h"

#include <algorithm>

namespace {

// Tables 7-3 and 7-4, in zig-zag order.
constexpr QelUint8 kH264DecScalingDefault4x4[2][16] = {
    {6, 13, 13, 20, 20, 20, 28, 28, 28, 28, 32, 32, 32, 37, 37, 42},
    {10, 14, 14, 20, 20, 20, 24, 24, 24, 24, 27, 27, 27, 30, 30, 34}};
constexpr QelUint8 kH264DecScalingDefault8x8[2][64] = {
    {6,  10, 10, 13, 11, 13, 16, 16, 16, 16, 18, 18, 18, 18, 18, 23, 23, 23, 23, 23, 23, 25,
     25, 25, 25, 25, 25, 25, 27, 27, 27, 27, 27, 27, 27, 27, 29, 29, 29, 29, 29, 29, 29, 31,
     31, 31, 31, 31, 31, 33, 33, 33, 33, 33, 36, 36, 36, 36, 38, 38, 38, 40, 40, 42},
    {9,  13, 13, 15, 13, 15, 17, 17, 17, 17, 19, 19, 19, 19, 19, 21, 21, 21, 21, 21, 21, 22,
     22, 22, 22, 22, 22, 22, 24, 24, 24, 24, 24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 27,
     27, 27, 27, 27, 27, 28, 28, 28, 28, 28, 30, 30, 30, 30, 32, 32, 32, 33, 33, 35}};

// One list from its deltas into raster order; false when its first delta
// selects the default list.
bool H264DecScalingList(const QelInt8* deltas, QelUint size, QelInt* raster) {
  const QelUint8* scan = size == 16 ? QelH264ZigZag4x4 : QelH264ZigZag8x8;
  QelInt last = 8, next = 8;
  for (QelUint j = 0; j < size; ++j) {
    if (next != 0) {
      next = (last + deltas[j] + 256) % 256;
      if (j == 0 && next == 0) return false;
    }
    raster[scan[j]] = next == 0 ? last : next;
    last = raster[scan[j]];
  }
  return true;
}

void H264DecScalingDefault(QelUint list, QelInt* raster) {
  if (list < 6) {
    for (QelUint j = 0; j < 16; ++j) raster[QelH264ZigZag4x4[j]] = kH264DecScalingDefault4x4[list / 3][j];
  } else {
    for (QelUint j = 0; j < 64; ++j) raster[QelH264ZigZag8x8[j]] = kH264DecScalingDefault8x8[list - 6][j];
  }
}

// The lists of one parameter set: present ones from their deltas, absent
// ones by fall-back from the list before (or, for the first list of each
// kind, from fallBack).
void H264DecScalingFromSet(const QelUint8* present, const QelInt8 (*deltas4x4)[16], const QelInt8 (*deltas8x8)[64],
                           const QelH264ScalingMatrices& fallBack, QelH264ScalingMatrices* out) {
  for (QelUint i = 0; i < 6; ++i) {
    QelInt* list = out->lists4x4[i];
    if (present[i] != 0) {
      if (!H264DecScalingList(deltas4x4[i], 16, list)) H264DecScalingDefault(i, list);
    } else if (i == 0 || i == 3) {
      std::copy(fallBack.lists4x4[i], fallBack.lists4x4[i] + 16, list);
    } else {
      std::copy(out->lists4x4[i - 1], out->lists4x4[i - 1] + 16, list);
    }
  }
  for (QelUint i = 0; i < 2; ++i) {
    QelInt* list = out->lists8x8[i];
    if (present[6 + i] != 0) {
      if (!H264DecScalingList(deltas8x8[i], 64, list)) H264DecScalingDefault(6 + i, list);
    } else {
      std::copy(fallBack.lists8x8[i], fallBack.lists8x8[i] + 64, list);
    }
  }
}

}  // namespace

void QelH264SetScalingMatrices(QelH264ScalingMatrices* matrices, const QelH264Sps* sps, const QelH264Pps* pps) {
  QelH264ScalingMatrices flat;
  flat.flat = true;
  std::fill(&flat.lists4x4[0][0], &flat.lists4x4[0][0] + 6 * 16, 16);
  std::fill(&flat.lists8x8[0][0], &flat.lists8x8[0][0] + 2 * 64, 16);
  // Fall-back rule A: the default lists.
  QelH264ScalingMatrices defaults;
  for (QelUint i = 0; i < 6; ++i) H264DecScalingDefault(i, defaults.lists4x4[i]);
  for (QelUint i = 0; i < 2; ++i) H264DecScalingDefault(6 + i, defaults.lists8x8[i]);
  QelH264ScalingMatrices sequence = flat;
  if (sps->seq_scaling_matrix_present_flag != 0) {
    H264DecScalingFromSet(sps->seq_scaling_list_present_flag, sps->scalingListDeltas4x4, sps->scalingListDeltas8x8,
                          defaults, &sequence);
    sequence.flat = false;
  }
  *matrices = sequence;
  if (pps->pic_scaling_matrix_present_flag != 0) {
    // Fall-back rule B takes the sequence's lists when it has a matrix.
    QelUint8 present[8];
    std::copy(pps->pic_scaling_list_present_flag, pps->pic_scaling_list_present_flag + 8, present);
    if (pps->transform_8x8_mode_flag == 0) present[6] = present[7] = 0;
    H264DecScalingFromSet(present, pps->scalingListDeltas4x4, pps->scalingListDeltas8x8,
                          sps->seq_scaling_matrix_present_flag != 0 ? sequence : defaults, matrices);
    matrices->flat = false;
  }
}
