// The H.264 decoder module: the decoder object and its configuration, the
// decoded image info and picture pool, the parameter-set, slice-header,
// SEI and macroblock readers, reconstruction, motion compensation, the
// layer record and the decoder's kernel table.
#pragma once

#include "H264Decoder/QelDecodedImageInfo.h"
#include "H264Decoder/QelDecodedPicturePool.h"
#include "H264Decoder/QelH264DecCavlc.h"
#include "H264Decoder/QelH264DecCfg.h"
#include "H264Decoder/QelH264DecDelayed.h"
#include "H264Decoder/QelH264DecFrameList.h"
#include "H264Decoder/QelH264DecLayer.h"
#include "H264Decoder/QelH264DecMbParse.h"
#include "H264Decoder/QelH264DecMotion.h"
#include "H264Decoder/QelH264DecParameterSets.h"
#include "H264Decoder/QelH264DecPicture.h"
#include "H264Decoder/QelH264DecReconstruct.h"
#include "H264Decoder/QelH264DecScaling.h"
#include "H264Decoder/QelH264DecSei.h"
#include "H264Decoder/QelH264DecSliceData.h"
#include "H264Decoder/QelH264DecSliceHeader.h"
#include "H264Decoder/QelH264DecSyntax.h"
#include "H264Decoder/QelH264Decoder.h"
#include "H264Decoder/QelH264DecoderOptimizedFunctions.h"
