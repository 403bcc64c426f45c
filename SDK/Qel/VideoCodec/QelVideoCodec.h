// Video codec common parts and the H.264 bitstream utilities shared by the
// H.264 decoder, the H.264 encoder and their plug-ins: codec pictures, block
// fills and neighbour availability, nominal bit rates, scene changes and the
// pre-processing drivers; result codes and
// texts, the bit reader and writer over the bit cursor, NAL unit scanning
// and RBSP extraction, SEI messages with the scalability information and the
// layer table, VUI
// and HRD parameters, and sequence parameter set writing.
#pragma once

#include "VideoCodec/QelCodecResult.h"
#include "VideoCodec/QelH264BitReader.h"
#include "VideoCodec/QelH264BitWriter.h"
#include "VideoCodec/QelH264DqTableBuild.h"
#include "VideoCodec/QelH264Nal.h"
#include "VideoCodec/QelH264ScalabilityInfo.h"
#include "VideoCodec/QelH264Sei.h"
#include "VideoCodec/QelH264Sps.h"
#include "VideoCodec/QelH264Vui.h"
#include "VideoCodec/QelVideoCodecBlocks.h"
#include "VideoCodec/QelVideoCodecCommon.h"
#include "VideoCodec/QelVideoCodecPicture.h"
#include "VideoCodec/QelVideoCodecPreprocess.h"
