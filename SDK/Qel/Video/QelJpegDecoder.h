// A decoder of baseline sequential JPEG (Huffman coding, 8-bit samples,
// three components, chroma sampled 1 x 1 and luma 1 x 1, 2 x 1, 1 x 2 or
// 2 x 2) that writes straight into the planes of an "I420" picture, one MCU
// at a time. Streams without DHT segments decode with the example tables of
// the standard's Annex K. Every read is bounded by the data's length, every
// table and header value is checked before use, and pictures above
// QEL_VIDEO_MAX_DIMENSION per side are refused.
#pragma once

#include "Types/QelTypes.h"

enum QelJpegStatus : QelInt {
  QEL_JPEGSTATUS_Ok = 0,
  QEL_JPEGSTATUS_UnexpectedEnd = 1,
  QEL_JPEGSTATUS_TerminatedScan = 2,
  QEL_JPEGSTATUS_MissingStartOfImage = 3,
  QEL_JPEGSTATUS_UnsupportedFrameType = 4,
  QEL_JPEGSTATUS_UnsupportedPrecision = 5,
  QEL_JPEGSTATUS_UnsupportedComponents = 6,
  QEL_JPEGSTATUS_UnsupportedLumaSampling = 7,
  QEL_JPEGSTATUS_UnsupportedChromaSampling = 8,
  QEL_JPEGSTATUS_InvalidHeader = 9,
  QEL_JPEGSTATUS_InvalidMarker = 10,
  QEL_JPEGSTATUS_EntropyError = 11,
  QEL_JPEGSTATUS_InvalidDecoder = 12,
};

enum : QelUint { QEL_JPEG_LOOKAHEAD_BITS = 9 };

struct QelJpegHuffmanTable {
  QelUint8 values[256];
  QelInt minCode[17];     // by code length 1 to 16
  QelInt maxCode[17];     // -1 when no code has that length
  QelInt valueIndex[17];  // of the first symbol of that length
  // By the next QEL_JPEG_LOOKAHEAD_BITS bits: code length << 8 | symbol, or
  // 0 when the code is longer (or not a code), to be read bit by bit.
  QelUint16 lookahead[1 << QEL_JPEG_LOOKAHEAD_BITS];
};

struct QelJpegComponent {
  QelUint8 id;
  QelUint8 h, v;  // sampling factors
  QelUint8 quantizationTable;
  QelUint16 width, height;  // in samples
};

struct QelJpegScanComponent {
  QelUint8 id;
  QelUint8 dcTable, acTable;
};

struct QelJpegDecoder {
  const QelUint8* data;
  QelSizeT length;
  QelSizeT position;
  QelJpegHuffmanTable huffman[4];  // DC 0, DC 1, AC 0, AC 1
  QelInt status;
  QelInt mcuLayout;  // 1: 1 x 1, 2: 2 x 1, 3: 1 x 2, 4: 2 x 2 luma blocks
  QelUint16 mcusPerRow, mcuRows;
  QelUint8 mcuWidth, mcuHeight;
  QelUint16 height, width;
  QelUint8 componentCount;
  QelJpegComponent components[3];
  QelInt16 quantization[4][64];  // natural order
  QelUint8 scanComponentCount;
  QelJpegScanComponent scan[3];
  QelUint8 spectralStart, spectralEnd, approximation;
  QelInt16 dcPrediction[3];
  QelUint16 restartInterval;  // 0: none
  QelUint16 dnlLines;
  QelUint16 mcusSinceRestart;
  QelUint64 bitBuffer;  // entropy-coded bits not yet used, first at the top; the rest zero
  QelInt bitsLeft;
  QelBool haveFrame;  // a frame header was read
};

QelJpegDecoder* QelJpegDecoderConstruct(QelJpegDecoder* decoder, const QelUint8* data, QelSizeT length);
void QelJpegDecoderDestruct(QelJpegDecoder* decoder);
// Parses up to the first byte of entropy-coded data; the status says how it went.
QelInt QelJpegDecoderReadHeaders(QelJpegDecoder* decoder);
// InvalidDecoder for a null decoder.
QelInt QelJpegDecoderGetStatus(const QelJpegDecoder* decoder);
QelUint QelJpegDecoderGetWidth(const QelJpegDecoder* decoder);
QelUint QelJpegDecoderGetHeight(const QelJpegDecoder* decoder);
// "Ok", "Unexpected end of stream", ...; "Unknown error" for other codes.
const char* QelJpegStatusToCStr(QelInt status);

// Decodes the whole picture into the planes of an "I420" picture of exactly
// width x height. The luma pitch must hold whole MCUs. False, with an ERROR
// record naming the status, when the stream cannot be decoded; the planes
// may then be partly written.
QelBool QelJpegToI420_(const QelUint8* data, QelSizeT length, QelUint8* y, QelInt yPitch, QelUint8* u, QelInt uPitch,
                       QelUint8* v, QelInt vPitch, QelUint width, QelUint height);

typedef void (*QelVideoJpegInverseTransformFunction)(QelUint8* out, const QelInt16* coefficients,
                                                     const QelInt16* quantization);
// One 8 x 8 block of 64 bytes (pitch 8) from its coefficients and
// quantisation values, both in natural order.
void QelJpegDequantizeAndInverseTransform_C(QelUint8* out, const QelInt16* coefficients, const QelInt16* quantization);
// Rows 0, 2, 4 and 6 of an 8 x 8 block: columns 0, 2, 4 and 6 (4 x 4), or all (8 x 4).
void QelJpegDownsampleChroma8x8To4x4_(QelUint8* dst, QelInt dstPitch, const QelUint8* block, QelInt blockPitch);
void QelJpegDownsampleChroma8x8To8x4_(QelUint8* dst, QelInt dstPitch, const QelUint8* block, QelInt blockPitch);
