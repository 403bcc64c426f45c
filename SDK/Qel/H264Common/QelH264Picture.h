// A picture of the decoded picture buffer: a codec picture (padded I420
// planes, per-macroblock motion entries in its block information) with the
// reference marks and numbers the buffer keeps for it, and the links of its
// chain of reduced pictures for hierarchical motion search.
#pragma once

#include "VideoCodec/QelVideoCodecPicture.h"

constexpr QelUint QEL_H264_PICTURE_LUMA_MARGIN = 32;
constexpr QelUint QEL_H264_PICTURE_CHROMA_MARGIN = 16;

struct QelH264Picture {
  QelVideoCodecPicture planes;
  QelUint8 isReference;  // coded with nal_ref_idc other than 0
  QelUint8 stored;       // still needed; 0 means the buffer is free
  QelUint8 longTerm;
  QelUint8 usedForReference;      // the decoded representation
  QelUint8 baseUsedForReference;  // the reference base representation
  QelUint8 nonExisting;           // inferred for a gap in frame_num
  QelH264Picture* basePicture;    // carries this picture's base representation
  QelInt frameNum;
  QelInt longTermFrameIdx;
  QelInt poc;
  QelUint8 temporalLevel;
  QelUint patternPosition;
  QelUint8 bufferId;
  QelUint8 layer;
  QelUint8 chainReady;      // the reduced chain holds this picture's samples
  QelH264Picture* smaller;  // next level of the reduced chain
  QelH264Picture* larger;
};

// Padded planes of width x height and motionEntries 16-byte motion entries;
// null with nothing allocated on failure.
QelH264Picture* QelH264PictureConstruct(QelH264Picture* picture, QelUint width, QelUint height, QelUint motionEntries,
                                        QelAllocator* allocator);
void QelH264PictureDestruct(QelH264Picture* picture);
// Clears the marks (the buffer becomes free) and the codec picture's reset
// state; keeps the samples, numbers and chain.
void QelH264PictureReset(QelH264Picture* picture);
