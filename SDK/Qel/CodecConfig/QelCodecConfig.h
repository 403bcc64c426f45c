// Codec configuration: what the H.264 encoder's configuration is set to
// (defaults, operating modes, layer structures, profiles), the pre-filter's
// standard values and grouped thresholds, the encoder's picture edge
// extension and block SAD. The records themselves are the generated bindings
// CodecConfig/QelVideoCodecCommonConfigAuto.h, CodecConfig/QelVideoCommonConfigAuto.h
// and CodecConfig/QelH264EncoderConfigAuto.h.
#pragma once

#include "CodecConfig/QelH264EncoderConfig.h"
#include "CodecConfig/QelH264EncoderConfigDefaults.h"
#include "CodecConfig/QelH264EncoderPictureEdge.h"
#include "CodecConfig/QelVideoPreFilterConfig.h"
#include "CodecConfig/QelVideoSad.h"
