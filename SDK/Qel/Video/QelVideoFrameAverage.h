// The rounded average of two "I420" frames, written into a third: the
// decoder's picture halfway in time between two decoded ones.
#pragma once

#include "Video/QelVideoFrame.h"

typedef void (*QelVideoFrameAverageFunction)(const QelVideoFrame* frameA, const QelVideoFrame* frameB,
                                             const QelVideoFrame* dst);

// dst = (A + B + 1) >> 1 over dst's width and height, taken in 2 x 2 luma
// groups with their chroma sample (an odd last column or row of dst stays
// unwritten). Nothing is written unless all three frames are "I420", or
// when frameA or frameB is smaller than dst.
void QelVideoFrameAverageI420Frames_C(const QelVideoFrame* frameA, const QelVideoFrame* frameB,
                                      const QelVideoFrame* dst);
