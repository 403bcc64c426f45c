// Log lines of the media connection, under the media group's
// "QelMediaConnection" category.
#pragma once

#include "Media/QelRtpMediaModule.h"
#include "Os/QelLog.h"

#define QEL_MEDIACONNECTION_LOG(level, ...) QEL_LOG((level), QelMediaConnectionLogCategory_(), __VA_ARGS__)
