// The sum of absolute differences of two equally sized blocks of 8-bit
// samples, handed by size to the fixed-size kernel the processor runs best
// (Video/QelVideoCommonOptimizedFunctions.h, filled at the video module's
// start) or to the generic one. Other parts of the encoder call it QelVideoSad.
#pragma once

#include "Video/QelVideoPlane.h"

// The sum over height rows and width columns of |cur - ref|; 0 for an empty
// block. The caller keeps both blocks inside its pictures.
QelUint QelSad(const QelUint8* cur, QelInt curStride, const QelUint8* ref, QelInt refStride, QelUint width,
               QelUint height);

// Whether every sample of the block (start, stride, width by height) lies in
// the plane's bytes; an empty block fits wherever it starts.
QelBool QelVideoPlaneHoldsBlock(const QelVideoPlane* plane, const QelUint8* start, QelInt stride, QelUint width,
                                QelUint height);

// QelSad for blocks whose positions come from elsewhere: false, with nothing
// read, when a block does not fit its plane.
QelBool QelSadInPlanes(const QelVideoPlane* curPlane, const QelUint8* cur, QelInt curStride,
                       const QelVideoPlane* refPlane, const QelUint8* ref, QelInt refStride, QelUint width,
                       QelUint height, QelUint* sad);
