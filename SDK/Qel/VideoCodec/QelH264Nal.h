// Locating a received H.264 NAL unit in its buffer, decoding its header and
// turning its payload back into an RBSP (emulation prevention bytes
// removed), with or without Annex B start codes; and two quick classifiers
// that tell from a NAL unit's first bytes whether it is an IDR picture, a
// parameter set or a slice of which type. Nothing allocates.
//
// Input cursors end at their `size`; nothing is read past it, so a unit cut
// anywhere (a start code at the very end, a unit of no bytes, 00 00 03 at the
// end) gives a result code, never a read outside the input. Extraction writes
// no byte at or past the output cursor's capacity: an RBSP that does not fit
// fails with QEL_H264_RESULT_DataBufferTooSmall. After a failure the output
// holds what was appended so far and must not be used.
#pragma once

#include "Os/QelBitstream.h"
#include "Os/QelDataBuffer.h"
#include "Types/QelTypes.h"
#include "VideoCodec/QelCodecResult.h"

// Inputs of the data-buffer forms above this many bytes are refused.
#define QEL_H264_NAL_MAX_SIZE 100000

// A slice kind: the slice_type (0 to 9) of a non-IDR slice, 2 for any IDR
// unit, or this for a unit that is not a slice.
#define QEL_H264_NAL_NOT_A_SLICE 64

// A NAL unit header with the SVC extension of prefix units (type 14) and
// slices in scalable extension (type 20).
struct QelH264NalHeader {
  QelUint8 nal_ref_idc;
  QelUint8 nal_unit_type;
  QelUint8 idr_flag;
  QelUint8 priority_id;
  QelUint8 no_inter_layer_pred_flag;
  QelUint8 dependency_id;
  QelUint8 quality_id;
  QelUint8 temporal_id;
  QelUint8 use_ref_base_pic_flag;
  QelUint8 discardable_flag;
  QelUint8 output_flag;
};

// Reads the header byte at the cursor (at a byte boundary, else 22). With
// annexB the cursor may stand before zero bytes and a 00 00 01 start code:
// fewer than four bytes after the leading zeros give 21, no start code 22.
// forbidden_zero_bit 1 gives 22. The cursor is left after the header byte.
QelH264CodecResult QelH264NalParseHeader(QelBitstream* cursor, QelUint8* nalRefIdc, QelUint8* nalUnitType,
                                         QelBool annexB);
// Copies the RBSP from the input cursor (after the header) to the output
// cursor's buffer and sets the output's size; the input is left at the next
// start code or at its end. `anotherNalUnit` is set when a start code more
// than four bytes before the end stopped the copy. 00 00 02 in the payload
// gives 22; an RBSP empty after its trailing zero bytes are dropped, 21.
QelH264CodecResult QelH264NalExtractRbsp(QelBitstream* input, QelBitstream* output, QelBool* anotherNalUnit);
// The header, then the RBSP when bytes follow it (else an empty output).
QelH264CodecResult QelH264NalReadUnit(QelBitstream* input, QelBitstream* output, QelUint8* nalRefIdc,
                                      QelUint8* nalUnitType, QelBool* anotherNalUnit, QelBool annexB);
// The same over data buffers: 36 for a buffer above QEL_H264_NAL_MAX_SIZE,
// 21 when no RBSP byte results; on success the output's size is the RBSP's.
QelH264CodecResult QelH264NalReadUnitToDataBuffer(const QelDataBuffer* input, QelDataBuffer* output,
                                                  QelUint8* nalRefIdc, QelUint8* nalUnitType, QelBool* anotherNalUnit,
                                                  QelBool annexB);
// The three SVC extension bytes after the header byte into idr_flag ..
// output_flag; 35 when fewer than three bytes remain.
QelH264CodecResult QelH264NalParseSvcExtension(QelBitstream* cursor, QelH264NalHeader* header);
// The slice kind of one NAL unit; 36 above QEL_H264_NAL_MAX_SIZE, 21 when a
// slice header ends before its slice_type.
QelH264CodecResult QelH264NalClassify(const QelDataBuffer* nalUnit, QelBool annexB, QelUint8* sliceKind);
// As Classify, and which kind of unit it is; for an SPS or subset SPS its id
// (28 when 32 or more), for a PPS its id kept in 8 bits, else 0.
QelH264CodecResult QelH264NalClassifyEx(const QelDataBuffer* nalUnit, QelBool annexB, QelBool* isIdr, QelBool* isSps,
                                        QelBool* isSubsetSps, QelBool* isPps, QelUint8* parameterSetId,
                                        QelUint8* sliceKind);
