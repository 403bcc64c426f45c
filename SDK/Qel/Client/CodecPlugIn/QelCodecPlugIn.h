// The codec plug-in contract: every audio and video codec is a pair of
// constant class tables (an encoder of 30 slots, a decoder of 8) registered
// under an encoding name. The client sender and receiver create instances
// through slot 0 and own them; an instance talks back only through the host
// callbacks, which reach its owner through the owner tables declared here, so
// that any owner (a test host among them) can stand behind a codec.
#pragma once

#include "CodecPlugIn/QelCodecPlugInInstance.h"
#include "CodecPlugIn/QelDecoderPlugIn.h"
#include "CodecPlugIn/QelEncodedFrameInfo.h"
#include "CodecPlugIn/QelEncoderPlugIn.h"
