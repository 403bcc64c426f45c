// Start and stop of the video and H.264 payload modules (use-counted; the
// first start registers their log categories after their dependencies).
#pragma once

#include "Types/QelTypes.h"

// Registers "QelVideoPayload" and "QelVideoPacketTracker".
QelBool QelVideoPayloadInitialize(void);
void QelVideoPayloadUninitialize(void);
// Starts the video payload module and registers "QelH264Payload" and
// "QelH264SvcPacketTracker".
QelBool QelH264PayloadInitialize(void);
void QelH264PayloadUninitialize(void);
