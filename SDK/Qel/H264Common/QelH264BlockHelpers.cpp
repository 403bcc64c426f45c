#include "H264Common/QelH264BlockHelpers.h"

#include "H264Common/QelH264CodecCommonOptimizedFunctions.h"
#include "H264Common/QelH264NonZeroBlocks.h"
#include "Video/QelVideoCommonOptimizedFunctions.h"

namespace {

bool H264BlockHelpersSameGeometry(const QelVideoCodecPicture* a, const QelVideoCodecPicture* b) {
  return a->lumaStride == b->lumaStride && a->chromaStride == b->chromaStride;
}

void H264BlockHelpersCopy(const QelVideoCodecPicture* source, QelVideoCodecPicture* destination,
                          const QelH264Macroblock* mb) {
  const QelVideoCommonOptimizedFunctionsTable& kernels = QelVideoCommonOptimizedFunctions;
  kernels.QelCopy16x16_(source->y + mb->lumaOffset, source->lumaStride, destination->y + mb->lumaOffset,
                        destination->lumaStride);
  kernels.QelCopy8x8_(source->u + mb->chromaOffset, source->chromaStride, destination->u + mb->chromaOffset,
                      destination->chromaStride);
  kernels.QelCopy8x8_(source->v + mb->chromaOffset, source->chromaStride, destination->v + mb->chromaOffset,
                      destination->chromaStride);
}

}  // namespace

void QelH264GatherChromaDc(QelInt16* dc, const QelInt16* coefficients, QelInt blockRowStride) {
  dc[0] = coefficients[0];
  dc[1] = coefficients[4];
  dc[2] = coefficients[4 * blockRowStride];
  dc[3] = coefficients[4 * blockRowStride + 4];
}

QelInt QelH264CopyIntraMacroblocks(const QelVideoCodecPicture* source, QelVideoCodecPicture* destination,
                                   const QelH264Macroblock* macroblocks, QelUint count) {
  if (!H264BlockHelpersSameGeometry(source, destination)) return -1;
  for (QelUint i = 0; i < count; ++i)
    if (QelH264MacroblockIsIntra(&macroblocks[i])) H264BlockHelpersCopy(source, destination, &macroblocks[i]);
  return 0;
}

QelInt QelH264CopyMacroblock(const QelVideoCodecPicture* source, QelVideoCodecPicture* destination,
                             const QelH264Macroblock* macroblock) {
  if (!H264BlockHelpersSameGeometry(source, destination)) return -1;
  H264BlockHelpersCopy(source, destination, macroblock);
  return 0;
}

void QelH264ReorderBlocks4x4(QelUint8* output, const QelUint8* input, QelBool enable) {
  if (!enable) return;
  for (QelInt r = 0; r < 16; ++r) output[r] = input[QelH264ZScan4x4[r]];
}

void QelH264MergeNonZero8x8(QelUint8* output, const QelUint8* input, QelBool toDecodingOrder) {
  for (QelInt quadrant = 0; quadrant < 4; ++quadrant) {
    const QelInt first = (quadrant / 2) * 8 + (quadrant % 2) * 2;  // raster position of its upper-left block
    const QelInt raster[4] = {first, first + 1, first + 4, first + 5};
    QelUint8 any = 0;
    for (QelInt position : raster) any |= input[position];
    for (QelInt k = 0; k < 4; ++k) output[toDecodingOrder ? quadrant * 4 + k : raster[k]] = any;
  }
}

QelBool QelH264WeightMacroblockPrediction(const QelH264WeightTable* table, const QelUint8* refIdx, QelUint8* luma,
                                          QelInt lumaStride, QelUint8* cb, QelUint8* cr, QelInt chromaStride) {
  for (QelInt i = 0; i < 4; ++i) {
    if (refIdx[i] >= QEL_H264_MAX_WEIGHT_REFS) return false;
    const QelH264WeightTableEntry& e = table->entries[refIdx[i]];
    if (!QelH264WeightIsValid(table->lumaLog2WeightDenom, e.lumaWeight, e.lumaOffset) ||
        !QelH264WeightIsValid(table->chromaLog2WeightDenom, e.cbWeight, e.cbOffset) ||
        !QelH264WeightIsValid(table->chromaLog2WeightDenom, e.crWeight, e.crOffset))
      return false;
  }
  const QelH264WeightedPredictionFunction weigh = QelH264CodecCommonOptimizedFunctions.QelWpGetPred_;
  for (QelInt i = 0; i < 4; ++i) {
    const QelH264WeightTableEntry& e = table->entries[refIdx[i]];
    const QelInt column = i % 2, row = i / 2;
    weigh(table->lumaLog2WeightDenom, e.lumaWeight, e.lumaOffset, luma + 8 * row * lumaStride + 8 * column, lumaStride,
          8, 8);
    const QelInt chroma = 4 * row * chromaStride + 4 * column;
    weigh(table->chromaLog2WeightDenom, e.cbWeight, e.cbOffset, cb + chroma, chromaStride, 4, 4);
    weigh(table->chromaLog2WeightDenom, e.crWeight, e.crOffset, cr + chroma, chromaStride, 4, 4);
  }
  return true;
}
