// The decoder half of "SPEEX": decodes every 20 ms frame of each packet into
// 16-bit frames from its own factory and conceals up to four missing frames
// (80 ms) before a packet that follows a loss.
//
// The next packet is expected where the last one's frames end, so packets of
// several frames follow each other without a discontinuity; a gap of packets
// is measured in the last packet's duration. Sequence tracking starts with the
// first packet and is never restarted; RTP timestamps are compared in
// serial-number arithmetic. Limits: one channel at 8000, 16000 or 32000 Hz.
#pragma once

#include "CodecPlugIn/QelCodecPlugIn.h"

const QelDecoderPlugInFunctions* QelSpeexDecoderPlugInGetFunctions(void);

// Slot 2.
QelBool QelSpeexDecoderPlugInReceiveFrame(QelCodecPlugInInstance* instance, const QelRtpPacket* packet,
                                          const QelMediaPayload* payload);
