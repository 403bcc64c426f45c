// The log categories of the media module's parts, valid while their module
// runs (-1 before, which the log ignores).
#pragma once

#include "Os/QelLog.h"

namespace qel::media {

QelInt LogH264Payload();
QelInt LogH264SvcPacketTracker();
QelInt LogVideoPayload();
QelInt LogVideoPacketTracker();

}  // namespace qel::media

#define QEL_MEDIA_LOG(level, category, ...) QEL_LOG((level), ::qel::media::category(), __VA_ARGS__)
