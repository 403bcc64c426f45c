// The picture of a layer below as the layer above predicts intra
// macroblocks from it. At twice the size the layer above up-samples a copy
// of the picture taken before the picture's own loop filter, which is
// filtered instead with the layer above's inter-layer settings (intra
// macroblocks only, H.264 G.8.7); at the same size it copies the picture
// itself, which its own loop filter reaches first only when an intra
// picture above a predicted one is decoded in multiple loops.
#pragma once

#include "H264Common/QelH264SliceContext.h"
#include "H264Decoder/QelH264DecLayer.h"
#include "VideoCodec/QelCodecResult.h"

// Keeps the layer's picture as decoded, before its loop filter, when a
// layer above at twice the size may still predict from it; false when the
// copy's memory cannot be had.
QelBool QelH264DecKeepInterLayerCopy(QelH264DecLayer* layer);

// Readies the layer below of layer for the slice in context (the first of
// a picture filters what it needs; later slices find it done). singleLoop:
// the slice is decoded in a single loop. 0, or 4 when the copy's memory
// cannot be had.
QelH264CodecResult QelH264PrepareBaseLayer(QelH264DecLayer* layer, const QelH264SliceContext* context, bool singleLoop);

// The samples that a layer above at twice the size up-samples.
const QelH264Picture* QelH264DecInterLayerSource(const QelH264DecLayer* layer);

// A new picture of the layer: nothing of the last one is kept for the
// layer above.
void QelH264DecForgetInterLayerCopy(QelH264DecLayer* layer);

void QelH264DecReleaseInterLayerCopy(QelH264DecLayer* layer);

// The visible samples of a picture into another of its size.
void QelH264DecCopySamples(const QelVideoCodecPicture* from, QelVideoCodecPicture* to);
