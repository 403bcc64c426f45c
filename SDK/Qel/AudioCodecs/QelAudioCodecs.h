// The audio codec plug-ins: Opus, Speex, RED (redundant audio over other
// codecs) and PCMU, each an encoder and a decoder table of the codec plug-in
// contract, with the start of their modules and what the plug-ins share.
#pragma once

#include "AudioCodecs/QelAudioCodecList.h"
#include "AudioCodecs/QelAudioCodecPlugIn.h"
#include "AudioCodecs/QelAudioCodecsModule.h"
#include "AudioCodecs/QelOpusDecoderPlugIn.h"
#include "AudioCodecs/QelOpusEncoderPlugIn.h"
#include "AudioCodecs/QelPcmuPlugIns.h"
#include "AudioCodecs/QelRedPlugIns.h"
#include "AudioCodecs/QelSpeexDecoderPlugIn.h"
#include "AudioCodecs/QelSpeexEncoderPlugIn.h"
