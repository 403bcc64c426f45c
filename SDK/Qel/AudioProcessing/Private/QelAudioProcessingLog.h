// Logging under the audio categories that the audio core registers.
#pragma once

#include "Audio/QelAudioCommon.h"
#include "Os/QelLog.h"

#define QEL_AP_LOG(level, id, ...) QEL_LOG((level), QelAudioLogCategory(id), __VA_ARGS__)
