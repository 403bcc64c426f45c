// List primitives of the decoded picture buffer shared by its pool, marking
// and list files.
#pragma once

#include "H264Common/QelH264Dpb.h"

namespace qel::h264dpb {

// Removes entry i of a list of count entries.
inline void RemoveAt(QelH264Picture** list, QelUint* count, QelUint i) {
  for (QelUint k = i + 1; k < *count; ++k) list[k - 1] = list[k];
  list[--*count] = nullptr;
}

// Appends unless the list is full; false then.
inline bool Append(QelH264Picture** list, QelUint* count, QelH264Picture* picture) {
  if (*count >= QEL_H264_DPB_LIST_SIZE) return false;
  list[(*count)++] = picture;
  return true;
}

inline bool Contains(QelH264Picture* const* list, QelUint count, const QelH264Picture* picture) {
  for (QelUint i = 0; i < count; ++i)
    if (list[i] == picture) return true;
  return false;
}

inline bool InLists(const QelH264Dpb* dpb, const QelH264Picture* picture) {
  return Contains(dpb->refPicList0, dpb->numRefIdxL0, picture) || Contains(dpb->refPicList1, dpb->numRefIdxL1, picture);
}

// The picture reset, unless the picture waits in the held queue.
inline void Release(QelH264Dpb* dpb, QelH264Picture* picture) {
  if (!QelH264DpbIsHeld(dpb, picture)) QelH264PictureReset(picture);
}

inline QelUint8& Mark(QelH264Picture* picture, bool isBase) {
  return isBase ? picture->baseUsedForReference : picture->usedForReference;
}

inline QelInt PicNum(const QelH264Dpb* dpb, QelInt frameNum, QelUint differenceMinus1) {
  QelInt picNum = frameNum - static_cast<QelInt>(differenceMinus1) - 1;
  if (picNum < 0) picNum += static_cast<QelInt>(dpb->maxFrameNum);
  return picNum;
}

}  // namespace qel::h264dpb
