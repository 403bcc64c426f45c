// "RED" (redundant audio, RFC 2198) over other audio codecs of the same
// clock rate. The encoder makes one sub-encoder per redundant sub-format of
// its "red" codec, keeps the last few 40 ms intervals of audio and sends them
// all in one payload, reusing the blocks of the previous payload where it
// can; the decoder makes one sub-decoder per sub-format and passes each block
// it has not seen before to the sub-decoder of the block's payload type, so
// that a lost packet is replaced by its copy in the next one.
//
// Limits: at most QEL_RED_MAX_DEPTH sub-formats; each block at most 1024
// bytes. Block timestamps are compared in serial-number arithmetic, so the
// 32-bit wrap is no step back. A payload whose block lengths run past its
// end is refused whole.
#pragma once

#include "CodecPlugIn/QelCodecPlugIn.h"

constexpr QelUint QEL_RED_MAX_DEPTH = 4;
constexpr QelUint QEL_RED_PACKET_INTERVAL = 40;  // ms

const QelEncoderPlugInFunctions* QelRedEncoderPlugInGetFunctions(void);
const QelDecoderPlugInFunctions* QelRedDecoderPlugInGetFunctions(void);

// Encoder slot 2 and decoder slot 2.
QelBool QelRedEncoderPlugInEncode(QelCodecPlugInInstance* instance, const QelSharedPtr_QelMediaFrame* frame);
QelBool QelRedDecoderPlugInReceiveFrame(QelCodecPlugInInstance* instance, const QelRtpPacket* packet,
                                        const QelMediaPayload* payload);
// The override of every sub-encoder: appends its packet to the payload under
// construction. `red` is the RED encoder. Answers the bytes taken.
QelUint QelRedEncoderPlugInAddBlock(QelCodecPlugInInstance* subEncoder, QelDataBuffer* data,
                                    const QelEncodedFrameInfo* info, void* red);
