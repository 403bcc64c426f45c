// Video frames and the C kernels of the video path: the frame with its pixel
// formats, plane layouts, properties and copy on write, its conversion and
// transform (crop, scale, rotate, mirror, sharpen), the baseline JPEG
// decoder, the queue of frames between threads, the colour, planar,
// packed-YUV, resize and filter kernels with the polyphase scaler, the block
// copy, arithmetic and distortion kernels, the kernel table that picks each
// kernel's variant for the processor, and the video common module's start-up
// with the scalable-layer helpers.
#pragma once

#include "Video/QelJpegDecoder.h"
#include "Video/QelVideoBlockArithmetic.h"
#include "Video/QelVideoBlockCopy.h"
#include "Video/QelVideoBlockDistortion.h"
#include "Video/QelVideoColor.h"
#include "Video/QelVideoCommon.h"
#include "Video/QelVideoCommonOptimizedFunctions.h"
#include "Video/QelVideoDitherNoise.h"
#include "Video/QelVideoDq.h"
#include "Video/QelVideoFilter.h"
#include "Video/QelVideoFormat.h"
#include "Video/QelVideoFrame.h"
#include "Video/QelVideoFrameAverage.h"
#include "Video/QelVideoFrameConvert.h"
#include "Video/QelVideoFrameProperties.h"
#include "Video/QelVideoFrameQueue.h"
#include "Video/QelVideoFrameSources.h"
#include "Video/QelVideoFrameTransform.h"
#include "Video/QelVideoKernelList.h"
#include "Video/QelVideoKernelSelection.h"
#include "Video/QelVideoPackedYuv.h"
#include "Video/QelVideoPlanar.h"
#include "Video/QelVideoPlane.h"
#include "Video/QelVideoResize.h"
#include "Video/QelVideoScaler.h"
