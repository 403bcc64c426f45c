// Kernels that shrink or resample one 8-bit plane: fixed ratios on whole
// blocks (2:1 each way with two low-pass shapes or plain averaging, 4:1,
// 4:3 and 3:2) and general one-direction resamplers driven by a polyphase
// table of signed 8-bit coefficients (8 taps, or 4 for the kernels ending in
// 4; phases one after another, the phase advancing by one per output and
// wrapping at phaseCount). Plane conventions and the `_C` / `_` naming are
// those of Video/QelVideoBlockCopy.h; source and destination never overlap,
// and sizes outside a kernel's stated limits give undefined results.
#pragma once

#include "Types/QelTypes.h"

typedef void (*QelVideoLpfResizeFunction)(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride,
                                          QelUint dstWidth, QelUint dstHeight, QelUint rowAboveReadable,
                                          QelUint rowBelowReadable);
typedef void (*QelVideoResizeFunction)(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride,
                                       QelUint dstWidth, QelUint dstHeight);
typedef void (*QelVideoResize16To1Function)(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride,
                                            QelUint8* scratch, QelUint dstWidth, QelUint dstHeight);
typedef void (*QelVideoResampleHorizontalFunction)(const QelUint8* src, QelInt srcStride, QelUint srcWidth,
                                                   QelUint rows, QelUint8* dst, QelInt dstStride, QelUint dstWidth,
                                                   const QelInt8* coefficients, QelUint phaseCount, QelInt16 rounding,
                                                   QelUint shift);
typedef void (*QelVideoResampleVerticalFunction)(const QelUint8* src, QelInt srcStride, QelUint columns,
                                                 QelUint srcHeight, QelUint8* dst, QelInt dstStride, QelUint dstHeight,
                                                 const QelInt8* coefficients, QelUint phaseCount, QelInt16 rounding,
                                                 QelUint shift);

// 2:1 each way with the 4x4 low-pass [1 2 2 1; 2 11 11 2; 2 11 11 2; 1 2 2 1]
// / 64 centred on each source 2x2 square. The row above and the row below
// the block are read only when their flag (low byte) says they exist;
// otherwise the edge row stands in. dstWidth >= 2; dstHeight >= 2 without
// either flag.
void QelLpfResizeBlk4To1_C(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint dstWidth,
                           QelUint dstHeight, QelUint rowAboveReadable, QelUint rowBelowReadable);
// 2:1 each way with the 5x5 binomial / 256 on the even samples (two rows
// above when the first flag is set); below 4 outputs either way, plain
// decimation.
void QelLpfResizeBlk4To1Phase0_C(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride,
                                 QelUint dstWidth, QelUint dstHeight, QelUint rowsAboveReadable,
                                 QelUint rowBelowReadable);
// 2:1 each way, the rounded average of each 2x2 square.
void QelResizeBlk4To1_C(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint dstWidth,
                        QelUint dstHeight);
// Each 3x3 block to a 2x2 block; both sizes even.
void QelResizeBlk9To4_(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint dstWidth,
                       QelUint dstHeight);
// 4:1 each way with [1 3 3 1] / 8 vertically into scratch (4 * dstWidth *
// dstHeight bytes), then horizontally.
void QelResizeBlk16To1_C(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint8* scratch,
                         QelUint dstWidth, QelUint dstHeight);
// Each 4x4 block to a 3x3 block by bilinear weights; both sizes multiples of 3.
void QelResizeBlk16To9_C(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint dstWidth,
                         QelUint dstHeight);

// Output k reads the taps around ceil(k * n / m), clamped to the line; the
// sum plus rounding is shifted right arithmetically by shift (mod 32) and
// its low 16 bits, read signed, clamped to 0..255.
void QelResampleGeneralHorizontal_C(const QelUint8* src, QelInt srcStride, QelUint srcWidth, QelUint rows,
                                    QelUint8* dst, QelInt dstStride, QelUint dstWidth, const QelInt8* coefficients,
                                    QelUint phaseCount, QelInt16 rounding, QelUint shift);
void QelResampleGeneralHorizontal4_(const QelUint8* src, QelInt srcStride, QelUint srcWidth, QelUint rows,
                                    QelUint8* dst, QelInt dstStride, QelUint dstWidth, const QelInt8* coefficients,
                                    QelUint phaseCount, QelInt16 rounding, QelUint shift);
void QelResampleGeneralVertical_C(const QelUint8* src, QelInt srcStride, QelUint columns, QelUint srcHeight,
                                  QelUint8* dst, QelInt dstStride, QelUint dstHeight, const QelInt8* coefficients,
                                  QelUint phaseCount, QelInt16 rounding, QelUint shift);
void QelResampleGeneralVertical4_C(const QelUint8* src, QelInt srcStride, QelUint columns, QelUint srcHeight,
                                   QelUint8* dst, QelInt dstStride, QelUint dstHeight, const QelInt8* coefficients,
                                   QelUint phaseCount, QelInt16 rounding, QelUint shift);
