// Logging under the audio codec categories (QelAudioCodecsModule.h).
#pragma once

#include "AudioCodecs/QelAudioCodecsModule.h"
#include "Os/QelLog.h"

#define QEL_AUDIOCODEC_LOG(level, id, ...) QEL_LOG((level), QelAudioCodecLogCategory(id), __VA_ARGS__)
