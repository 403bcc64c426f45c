// "PCMU": G.711 mu-law at 8000 Hz, one channel, one byte per sample. The
// encoder turns each 16-bit frame it is given into one packet of as many
// bytes; the decoder turns each packet into a 16-bit frame from a pool of
// 100. No packetizing of their own, no rate control, no concealment and no
// log messages.
#pragma once

#include "CodecPlugIn/QelCodecPlugIn.h"

constexpr QelUint QEL_PCMU_BIT_RATE = 89600;  // bps, headers included

const QelEncoderPlugInFunctions* QelPcmuEncoderPlugInGetFunctions(void);
const QelDecoderPlugInFunctions* QelPcmuDecoderPlugInGetFunctions(void);

// Encoder slot 2 and decoder slot 2.
QelBool QelPcmuEncoderPlugInEncode(QelCodecPlugInInstance* instance, const QelSharedPtr_QelMediaFrame* frame);
QelBool QelPcmuDecoderPlugInReceiveFrame(QelCodecPlugInInstance* instance, const QelRtpPacket* packet,
                                         const QelMediaPayload* payload);
