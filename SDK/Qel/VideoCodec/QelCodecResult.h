// The result codes of the video codecs and their fixed English texts for log
// lines. 0 always means success. The numbers are part of the interface
// between the codecs and their plug-ins (callers test for particular values),
// so the numbering is fixed, gaps included; a code without a text of its own
// reads as "Unknown error".
#pragma once

#include "Types/QelTypes.h"

// Results of the H.264/SVC decoder and encoder and of the H.264 bitstream
// utilities. Only the codes that code here or its callers name are spelled
// out; the text table holds every code.
typedef QelUint QelH264CodecResult;
enum : QelUint {
  QEL_H264_RESULT_Ok = 0,
  QEL_H264_RESULT_DataBufferTooSmall = 12,
  QEL_H264_RESULT_IncompleteNalUnit = 21,
  QEL_H264_RESULT_InvalidNalByte = 22,
  QEL_H264_RESULT_InvalidSpsId = 28,
  QEL_H264_RESULT_UnsupportedPredictionType = 33,
  QEL_H264_RESULT_InvalidBitstream = 35,
  QEL_H264_RESULT_BitstreamTooLarge = 36,
  QEL_H264_RESULT_UnsupportedSpatialScalability = 44,
  QEL_H264_RESULT_NoBaseImageForSingleLoop = 47,
  QEL_H264_RESULT_UnsupportedSei = 49,
  QEL_H264_RESULT_SeiNumTooLarge = 50,
  QEL_H264_RESULT_InvalidSei = 51,
  QEL_H264_RESULT_DecoderThreadsBusy = 53,
};

// Results of reading one sequence parameter set.
typedef QelUint QelH264SpsResult;
// Results of the H.263 codec and its common functions.
typedef QelUint QelH263CodecResult;

// Static texts, never null, safe from any thread.
const char* QelH264CodecResultToString(QelH264CodecResult code);
const char* QelH264SpsResultToString(QelH264SpsResult code);
const char* QelH263CodecResultToString(QelH263CodecResult code);
