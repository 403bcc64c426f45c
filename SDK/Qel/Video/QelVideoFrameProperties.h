// Per-frame facts kept in the frame's property bag, all writable: pixel
// aspect, orientation, mirroring, quality, interpolation, concealment,
// generation and scalable-layer information, and one bag per spatial layer
// under "layers". A group setter sets all of its names or none (it takes
// back, in reverse, those it had set). Getters with out-parameters fill them
// only when every value they read is present with its kind; the others
// answer 0 or false for an absent value or a value of another kind.
#pragma once

#include "Video/QelVideoFrame.h"

// "pixelWidth", "pixelHeight" (size_t), "rotation" (uint), "mirrored" (bool),
// "quality" (int), "interpolated" (bool), in this order.
QelBool QelVideoFrameSetBasicProperties(const QelVideoFrame* frame, QelSizeT pixelWidth, QelSizeT pixelHeight,
                                        QelUint rotation, QelBool mirrored, QelInt quality, QelBool interpolated);
QelBool QelVideoFrameSetRotation(const QelVideoFrame* frame, QelUint degrees);
QelBool QelVideoFrameSetRotationRelativeToApp(const QelVideoFrame* frame, QelUint degrees);
QelBool QelVideoFrameSetConcealed(const QelVideoFrame* frame, QelBool concealed);
QelBool QelVideoFrameSetGeneration(const QelVideoFrame* frame, QelUint round, QelUint rank, QelUint size);
QelBool QelVideoFrameSetLayers(const QelVideoFrame* frame, QelSizeT activeSpatialLayers, QelSizeT maxSpatialLayers,
                               QelSizeT temporalLayer);
// Writes into the bag of element `layer` of "layers", adding the vector and
// empty bags up to that element as needed; false when "layers" holds
// something other than a vector.
QelBool QelVideoFrameSetLayerInfo(const QelVideoFrame* frame, QelSizeT layer, QelSizeT width, QelSizeT height,
                                  QelBool precice, QelFloat64 fps, QelUint qp);
QelBool QelVideoFrameSetLayerConcealed(const QelVideoFrame* frame, QelSizeT layer, QelBool concealed);

QelUint QelVideoFrameGetRotation(const QelVideoFrame* frame);
QelUint QelVideoFrameGetRotationRelativeToApp(const QelVideoFrame* frame);
QelInt QelVideoFrameGetQuality(const QelVideoFrame* frame);
QelBool QelVideoFrameGetMirrored(const QelVideoFrame* frame);
QelBool QelVideoFrameGetInterpolated(const QelVideoFrame* frame);
QelBool QelVideoFrameGetPixelAspect(const QelVideoFrame* frame, QelSizeT* pixelWidth, QelSizeT* pixelHeight);
QelBool QelVideoFrameGetGeneration(const QelVideoFrame* frame, QelUint* round, QelUint* rank, QelUint* size);
QelBool QelVideoFrameGetLayers(const QelVideoFrame* frame, QelSizeT* activeSpatialLayers, QelSizeT* maxSpatialLayers,
                               QelSizeT* temporalLayer);
QelBool QelVideoFrameGetConcealed(const QelVideoFrame* frame, QelBool* concealed);
QelBool QelVideoFrameGetLayerInfo(const QelVideoFrame* frame, QelSizeT layer, QelSizeT* width, QelSizeT* height,
                                  QelBool* precice, QelFloat64* fps, QelUint* qp);
QelBool QelVideoFrameGetLayerConcealed(const QelVideoFrame* frame, QelSizeT layer, QelBool* concealed);
