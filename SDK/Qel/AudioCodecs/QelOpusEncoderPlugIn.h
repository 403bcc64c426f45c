// The encoder half of "OPUS": cuts captured frames into packets of a fixed
// interval (40 ms until slot 27 says otherwise), encodes each with libopus
// in its voice mode and sends those worth sending with their RTP timestamp
// increment at 48 kHz. Packets of 2 bytes or less (discontinuous
// transmission) are withheld; the first packet sent after them, like the
// first of the stream, carries the marker bit.
//
// Limits: 8000, 12000, 16000, 24000 or 48000 Hz; starts mono and follows the
// input to stereo (any other channel count ends the encoder for good); net
// Opus rates from 500 to 512000 bps. The rate slots (7, 9 to 11) may run on
// the rate-allocation thread while slot 2 encodes: the libopus state and the
// rate fields are locked per instance.
#pragma once

#include "CodecPlugIn/QelCodecPlugIn.h"

const QelEncoderPlugInFunctions* QelOpusEncoderPlugInGetFunctions(void);

// Slots 7, 9, 10, 11, 27, 28 and 29.
void QelOpusEncoderPlugInSetTargetBitRate(QelCodecPlugInInstance* instance, QelUint bitRate);
QelUint QelOpusEncoderPlugInGetNominalBitRate(QelCodecPlugInInstance* instance);
QelUint QelOpusEncoderPlugInGetPreferredBitRate(QelCodecPlugInInstance* instance);
void QelOpusEncoderPlugInGetBitRateRange(QelCodecPlugInInstance* instance, QelUint* minimum, QelUint* maximum);
QelBool QelOpusEncoderPlugInSetPacketInterval(QelCodecPlugInInstance* instance, QelUint milliseconds);
QelBool QelOpusEncoderPlugInSetDiscontinuousTransmission(QelCodecPlugInInstance* instance, QelBool on);
QelBool QelOpusEncoderPlugInSetProperties(QelCodecPlugInInstance* instance, const QelProperties* properties);
