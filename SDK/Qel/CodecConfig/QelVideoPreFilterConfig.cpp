#include "CodecConfig/QelVideoPreFilterConfig.h"

namespace {

// The standard thresholds, in member order after "on".
struct PreFilterThresholds {
  QelUint16 maxNonBackgroundY, maxNonBackgroundCb, maxNonBackgroundCr;
  QelUint16 lumaBlock, chromaBlock;
  QelUint16 lumaBackground, chromaBackground, lumaNonBackground, chromaNonBackground;
  QelUint16 detectionBackground, detectionNonBackground;
  QelUint16 sadAllowedY, strongBackground, sumIntraFrameDiff, detectionLumaBlock;
};

constexpr PreFilterThresholds kPreFilterStandard = {1, 1, 1, 256, 64, 10, 10, 2, 2, 10, 2, 1024, 20, 64, 128};

}  // namespace

QelDynamicRange* QelDynamicRangeConstructStandard(QelDynamicRange* range, QelAllocator* allocator) {
  return QelDynamicRangeConstruct(range, 0, 0, 0, 0, allocator);
}

QelTemporalFilter* QelTemporalFilterConstructStandard(QelTemporalFilter* filter, QelAllocator* allocator) {
  const PreFilterThresholds& s = kPreFilterStandard;
  return QelTemporalFilterConstruct(filter, true, s.maxNonBackgroundY, s.maxNonBackgroundCb, s.maxNonBackgroundCr,
                                    s.lumaBlock, s.chromaBlock, s.lumaBackground, s.chromaBackground,
                                    s.lumaNonBackground, s.chromaNonBackground, s.detectionBackground,
                                    s.detectionNonBackground, s.sadAllowedY, s.strongBackground, s.sumIntraFrameDiff,
                                    s.detectionLumaBlock, allocator);
}

void QelTemporalFilterSetStandardThresholds(QelTemporalFilter* filter) {
  const PreFilterThresholds& s = kPreFilterStandard;
  QelTemporalFilterSetBlockThresholds(filter, s.lumaBlock, s.chromaBlock);
  QelTemporalFilterSetLumaThresholdBackground(filter, s.lumaBackground);
  QelTemporalFilterSetChromaThresholdBackground(filter, s.chromaBackground);
  QelTemporalFilterSetLumaThresholdNonBackground(filter, s.lumaNonBackground);
  QelTemporalFilterSetChromaThresholdNonBackground(filter, s.chromaNonBackground);
  QelTemporalFilterSetSadAllowedForBackgroundY(filter, s.sadAllowedY);
  QelTemporalFilterSetMaxNonBackgroundPixelsAllowedForBackgroundY(filter, s.maxNonBackgroundY);
  QelTemporalFilterSetMaxNonBackgroundPixelsAllowedForBackgroundCb(filter, s.maxNonBackgroundCb);
  QelTemporalFilterSetMaxNonBackgroundPixelsAllowedForBackgroundCr(filter, s.maxNonBackgroundCr);
  QelTemporalFilterSetStrongBackgroundTemporalFilterThreshold(filter, s.strongBackground);
  QelTemporalFilterSetSumIntraFrameDiffThreshold(filter, s.sumIntraFrameDiff);
  QelTemporalFilterSetBackgroundDetectionThresholdBackground(filter, s.detectionBackground);
  QelTemporalFilterSetBackgroundDetectionThresholdNonBackground(filter, s.detectionNonBackground);
  QelTemporalFilterSetBackgroundDetectionLumaBlockThreshold(filter, s.detectionLumaBlock);
}

QelUint QelTemporalFilterSetBlockThresholds(QelTemporalFilter* filter, QelUint16 luma, QelUint16 chroma) {
  QelTemporalFilterSetLumaBlockThreshold(filter, luma);
  QelTemporalFilterSetChromaBlockThreshold(filter, chroma);
  return 0;
}

QelUint QelTemporalFilterSetBackgroundThresholds(QelTemporalFilter* filter, QelUint8 luma, QelUint8 chroma) {
  QelTemporalFilterSetLumaThresholdBackground(filter, luma);
  QelTemporalFilterSetChromaThresholdBackground(filter, chroma);
  return 0;
}

QelUint QelTemporalFilterSetNonBackgroundThresholds(QelTemporalFilter* filter, QelUint8 luma, QelUint8 chroma) {
  QelTemporalFilterSetLumaThresholdNonBackground(filter, luma);
  QelTemporalFilterSetChromaThresholdNonBackground(filter, chroma);
  return 0;
}

QelUint QelTemporalFilterSetBackgroundCriteria(QelTemporalFilter* filter, QelUint16 sadAllowed, QelUint8 maxY,
                                               QelUint8 maxCb, QelUint8 maxCr) {
  QelTemporalFilterSetSadAllowedForBackgroundY(filter, sadAllowed);
  QelTemporalFilterSetMaxNonBackgroundPixelsAllowedForBackgroundY(filter, maxY);
  QelTemporalFilterSetMaxNonBackgroundPixelsAllowedForBackgroundCb(filter, maxCb);
  QelTemporalFilterSetMaxNonBackgroundPixelsAllowedForBackgroundCr(filter, maxCr);
  return 0;
}

void QelTemporalFilterGetBackgroundThresholds(const QelTemporalFilter* filter, QelUint8* luma, QelUint8* chroma) {
  *luma = static_cast<QelUint8>(*QelTemporalFilterGetLumaThresholdBackground(filter));
  *chroma = static_cast<QelUint8>(*QelTemporalFilterGetChromaThresholdBackground(filter));
}

void QelTemporalFilterGetNonBackgroundThresholds(const QelTemporalFilter* filter, QelUint8* luma, QelUint8* chroma) {
  *luma = static_cast<QelUint8>(*QelTemporalFilterGetLumaThresholdNonBackground(filter));
  *chroma = static_cast<QelUint8>(*QelTemporalFilterGetChromaThresholdNonBackground(filter));
}
