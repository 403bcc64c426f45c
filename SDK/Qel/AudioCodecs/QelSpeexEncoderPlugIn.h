// The encoder half of "SPEEX": mono audio at 8000, 16000 or 32000 Hz cut into
// packets (40 ms unless slot 27 says 20, 60 or 80) of 20 ms Speex frames,
// written into one bit stream per packet. A packet is sent only when Speex
// says one of its frames needs transmitting; the frames of a withheld packet
// travel with the next packet sent, whose successor's timestamp increment
// counts them. Discontinuous transmission (slot 28) switches voice activity
// detection with it, since Speex withholds nothing without it.
//
// Limits: one channel; a packet of at most 4000 bytes (frames held back
// beyond that are dropped, the timestamps still counting them).
#pragma once

#include "CodecPlugIn/QelCodecPlugIn.h"

const QelEncoderPlugInFunctions* QelSpeexEncoderPlugInGetFunctions(void);

// Slots 27, 28 and 29.
QelBool QelSpeexEncoderPlugInSetPacketInterval(QelCodecPlugInInstance* instance, QelUint milliseconds);
QelBool QelSpeexEncoderPlugInSetDiscontinuousTransmission(QelCodecPlugInInstance* instance, QelBool on);
QelBool QelSpeexEncoderPlugInSetProperties(QelCodecPlugInInstance* instance, const QelProperties* properties);
