// Logging under the audio categories (QelAudioCommon.h).
#pragma once

#include "Audio/QelAudioCommon.h"
#include "Os/QelLog.h"

#define QEL_AUDIO_LOG(level, id, ...) QEL_LOG((level), QelAudioLogCategory(id), __VA_ARGS__)
