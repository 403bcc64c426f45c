// The sample work of the H.264 loop filter for one macroblock per call
// (8.7.2.2 to 8.7.2.4 for 8-bit 4:2:0) and the boundary strengths of a
// macroblock's internal edges.
//
// Edge kernels: pixels points at the block's top-left sample (the first q0
// of edge 0), filtered in place; alpha and beta hold two values (edge 0,
// then every internal edge); tC0 holds one byte per 4-sample segment (luma
// 16: entry 4e + s; chroma 8: entry 4c + s for chroma edge c); bS holds the
// macroblock's 16 strengths of the direction, entry 4e + s for luma edge e.
// Chroma edge 0 takes bS entries 0-3 and chroma edge 1 entries 8-11, two
// chroma samples per entry. Edges are filtered in order, each seeing what
// the one before wrote. Luma reads p3..q3 and writes at most p2..q2; chroma
// reads p1..q1 and writes p0 and q0.
#pragma once

#include "H264Common/QelH264Macroblock.h"

typedef void (*QelH264DeblockEdgeFunction)(QelUint8* pixels, QelInt stride, const QelUint8* alpha, const QelUint8* beta,
                                           const QelUint8* tC0, const QelUint8* bS);
typedef void (*QelH264InternalEdgeBsFunction)(const QelH264Macroblock* mb, const QelUint8* blocks,
                                              const QelUint8* partitions, const QelUint8* subBlocks, QelUint direction,
                                              QelBool interLayerRule, QelUint8* output);

// The 4x4 blocks in edge order for each direction (0 horizontal, 1
// vertical): block index in decoding order, its 8x8 partition and its
// sub-block inside the partition; group k of four lists block column (row)
// k segment by segment.
extern const QelUint8 QelH264DeblockEdgeBlocks[2][16];
extern const QelUint8 QelH264DeblockEdgePartitions[2][16];
extern const QelUint8 QelH264DeblockEdgeSubBlocks[2][16];

void QelDeblockFilterLumaVerticalEdge_C(QelUint8* pixels, QelInt stride, const QelUint8* alpha, const QelUint8* beta,
                                        const QelUint8* tC0, const QelUint8* bS);
void QelDeblockFilterLumaHorizontalEdge_C(QelUint8* pixels, QelInt stride, const QelUint8* alpha, const QelUint8* beta,
                                          const QelUint8* tC0, const QelUint8* bS);
void QelDeblockFilterChromaVerticalEdge_C(QelUint8* pixels, QelInt stride, const QelUint8* alpha, const QelUint8* beta,
                                          const QelUint8* tC0, const QelUint8* bS);
void QelDeblockFilterChromaHorizontalEdge_C(QelUint8* pixels, QelInt stride, const QelUint8* alpha,
                                            const QelUint8* beta, const QelUint8* tC0, const QelUint8* bS);
// output[4 (e - 1) + s] for internal edges e = 1..3: intra types 3; type 15
// 1 or 0 by coefficients with interLayerRule, else 3; P skip 0; P inter 2
// where either block has coefficients, else (several partitions) 1 where
// the vectors differ by 4 quarter samples or the reference pictures differ;
// other types leave the output as it is.
void QelGetInternalEdgeBs_C(const QelH264Macroblock* mb, const QelUint8* blocks, const QelUint8* partitions,
                            const QelUint8* subBlocks, QelUint direction, QelBool interLayerRule, QelUint8* output);
