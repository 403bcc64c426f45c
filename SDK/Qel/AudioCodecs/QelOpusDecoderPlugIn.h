// The decoder half of "OPUS": takes RTP packets of one remote source, drops
// old or repeated ones, conceals what is missing (loss concealment, and the
// in-band forward error correction of the next packet for the one right
// before it) and delivers 32-bit float frames from its own frame factory.
//
// Limits: 1 or 2 channels at 8000, 12000, 16000, 24000 or 48000 Hz. A packet
// must decode to 1 to 5760 samples per channel at 48 kHz (up to 120 ms, which
// peers do send); anything else (empty, malformed) is refused and counts as
// lost for the next packet. At most half a second is concealed before a
// received packet. RTP timestamps are compared in serial-number arithmetic,
// so the 32-bit wrap is not a loss.
#pragma once

#include "CodecPlugIn/QelCodecPlugIn.h"

const QelDecoderPlugInFunctions* QelOpusDecoderPlugInGetFunctions(void);

// Slot 2.
QelBool QelOpusDecoderPlugInReceiveFrame(QelCodecPlugInInstance* instance, const QelRtpPacket* packet,
                                         const QelMediaPayload* payload);
