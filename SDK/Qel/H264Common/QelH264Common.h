// The H.264 codec common: what the decoder and the encoder both need, in one
// implementation: the module and its kernel table, dequantisation and the
// inverse transforms, weighted prediction, non-zero block flags, the
// macroblock record and block helpers, intra prediction, inter-prediction
// samples, the loop filter, the decoded picture buffer with reference
// marking and lists, the slice header record, and the slice coding context
// with neighbour loading, CABAC context state and motion vector
// prediction; the inter-layer resampling of the scalable extension.
#pragma once

#include "H264Common/QelH264BlockHelpers.h"
#include "H264Common/QelH264Cabac.h"
#include "H264Common/QelH264CodecCommon.h"
#include "H264Common/QelH264CodecCommonOptimizedFunctions.h"
#include "H264Common/QelH264Deblock.h"
#include "H264Common/QelH264DeblockKernels.h"
#include "H264Common/QelH264Dpb.h"
#include "H264Common/QelH264InterLayerCoefficients.h"
#include "H264Common/QelH264InterLayerIntra.h"
#include "H264Common/QelH264InterLayerMotion.h"
#include "H264Common/QelH264InterLayerResample.h"
#include "H264Common/QelH264InterLayerResidual.h"
#include "H264Common/QelH264Interpolation.h"
#include "H264Common/QelH264IntraPlane.h"
#include "H264Common/QelH264IntraPrediction.h"
#include "H264Common/QelH264Macroblock.h"
#include "H264Common/QelH264NonZeroBlocks.h"
#include "H264Common/QelH264Picture.h"
#include "H264Common/QelH264SliceContext.h"
#include "H264Common/QelH264SliceHeader.h"
#include "H264Common/QelH264Transform.h"
#include "H264Common/QelH264WeightedPrediction.h"
