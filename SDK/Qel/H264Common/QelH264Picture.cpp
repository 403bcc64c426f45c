#include "H264Common/QelH264Picture.h"

#include <cstring>

QelH264Picture* QelH264PictureConstruct(QelH264Picture* picture, QelUint width, QelUint height, QelUint motionEntries,
                                        QelAllocator* allocator) {
  std::memset(picture, 0, sizeof(*picture));
  picture->longTermFrameIdx = -1;
  if (QelVideoCodecPictureConstruct(&picture->planes, width, height, QEL_H264_PICTURE_LUMA_MARGIN,
                                    QEL_H264_PICTURE_CHROMA_MARGIN, motionEntries, true, 0, allocator) == nullptr)
    return nullptr;
  return picture;
}

void QelH264PictureDestruct(QelH264Picture* picture) {
  QelVideoCodecPictureDestruct(&picture->planes);
  std::memset(picture, 0, sizeof(*picture));
}

void QelH264PictureReset(QelH264Picture* picture) {
  picture->isReference = picture->stored = picture->longTerm = 0;
  picture->usedForReference = picture->baseUsedForReference = picture->nonExisting = 0;
  picture->basePicture = nullptr;
  picture->longTermFrameIdx = -1;
  QelVideoCodecPictureReset(&picture->planes);
}
