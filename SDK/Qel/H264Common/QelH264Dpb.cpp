#include "H264Common/QelH264Dpb.h"

#include "H264Common/Private/QelH264DpbInternal.h"

#include <cstring>

using namespace qel::h264dpb;

namespace {

QelH264Picture* H264DpbNewPicture(QelH264Dpb* dpb, QelUint width, QelUint height, QelUint motionEntries) {
  QelAllocator* allocator = dpb->allocator;
  if (sizeof(QelH264Picture) > allocator->maxSingleAllocation) return nullptr;
  auto* picture = static_cast<QelH264Picture*>(QelAllocatorAllocate(allocator, sizeof(QelH264Picture)));
  if (picture == nullptr) return nullptr;
  if (QelH264PictureConstruct(picture, width, height, motionEntries, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, picture, sizeof(QelH264Picture));
    return nullptr;
  }
  picture->bufferId = dpb->nextPictureId++;
  return picture;
}

void H264DpbDeletePicture(QelAllocator* allocator, QelH264Picture* picture) {
  QelH264PictureDestruct(picture);
  QelAllocatorDeallocate(allocator, picture, sizeof(QelH264Picture));
}

void H264DpbDeleteChain(QelAllocator* allocator, QelH264Picture* picture) {
  QelH264Picture* level = picture->smaller;
  while (level != nullptr && level->smaller != nullptr) level = level->smaller;
  while (level != nullptr && level != picture) {
    QelH264Picture* larger = level->larger;
    H264DpbDeletePicture(allocator, level);
    level = larger;
  }
  picture->smaller = nullptr;
}

QelH264Picture* H264DpbFindFree(QelH264Dpb* dpb, const QelH264Picture* exclude, bool exclusiveOnly) {
  for (QelUint i = 0; i < dpb->numBuffers; ++i) {
    QelH264Picture* p = dpb->buffers[i];
    if (p->stored == 0 && p != exclude && (!exclusiveOnly || QelVideoCodecPictureIsExclusive(&p->planes))) {
      dpb->lastIndex = i;
      return p;
    }
  }
  return nullptr;
}

bool H264DpbCropped(const QelH264Picture* p) {
  return p->planes.windowWidth != p->planes.width || p->planes.windowHeight != p->planes.height ||
         p->planes.windowX != 0 || p->planes.windowY != 0;
}

}  // namespace

QelH264Dpb* QelH264DpbConstruct(QelH264Dpb* dpb, QelUint numRefFrames, QelUint width, QelUint height,
                                QelUint motionEntries, QelBool withLongTermFrames, QelUint numLongTermFrames,
                                QelAllocator* allocator) {
  if (numRefFrames > QEL_H264_DPB_MAX_REF_FRAMES) return nullptr;
  dpb->allocator = allocator;
  const QelUint count = numRefFrames + 3;
  const QelSizeT bytes = sizeof(QelH264Picture*) * count;
  dpb->buffers = bytes <= allocator->maxSingleAllocation
                     ? static_cast<QelH264Picture**>(QelAllocatorAllocate(allocator, bytes))
                     : nullptr;
  if (dpb->buffers == nullptr) return nullptr;
  dpb->nextPictureId = 0;
  for (QelUint i = 0; i < count; ++i) {
    dpb->buffers[i] = H264DpbNewPicture(dpb, width, height, motionEntries);
    if (dpb->buffers[i] == nullptr) {
      for (QelUint k = 0; k < i; ++k) H264DpbDeletePicture(allocator, dpb->buffers[k]);
      QelAllocatorDeallocate(allocator, dpb->buffers, bytes);
      dpb->buffers = nullptr;
      dpb->nextPictureId = 0;
      return nullptr;
    }
    dpb->buffers[i]->isReference = i + 1 < count ? withLongTermFrames : 0;
  }
  dpb->numBuffers = count;
  dpb->spare = dpb->buffers[count - 1];
  dpb->numRefFrames = numRefFrames;
  dpb->numShortTerm = dpb->numLongTerm = dpb->numRefIdxL0 = dpb->numRefIdxL1 = dpb->numHeld = 0;
  dpb->prevRefFrameNum = static_cast<QelInt>(dpb->maxFrameNum) - 1;
  dpb->lastLongTermFrameIdx = -1;
  dpb->numLongTermFrames = numLongTermFrames;
  dpb->maxLongTermFrameIdx = withLongTermFrames ? static_cast<QelInt>(numLongTermFrames) - 1 : 0;
  return dpb;
}

void QelH264DpbDestruct(QelH264Dpb* dpb) {
  if (dpb->buffers == nullptr) return;
  for (QelUint i = 0; i < dpb->numBuffers; ++i) {
    H264DpbDeleteChain(dpb->allocator, dpb->buffers[i]);
    H264DpbDeletePicture(dpb->allocator, dpb->buffers[i]);
  }
  QelAllocatorDeallocate(dpb->allocator, dpb->buffers, sizeof(QelH264Picture*) * dpb->numBuffers);
  dpb->buffers = nullptr;
  dpb->numBuffers = 0;
  dpb->nextPictureId = 0;
}

QelInt QelH264DpbAddBuffer(QelH264Dpb* dpb, QelUint motionEntries) {
  if (dpb->numBuffers >= QEL_H264_DPB_MAX_BUFFERS) return QEL_H264DPB_Ok;
  const QelSizeT bytes = sizeof(QelH264Picture*) * (dpb->numBuffers + 1);
  auto* grown = bytes <= dpb->allocator->maxSingleAllocation
                    ? static_cast<QelH264Picture**>(QelAllocatorAllocate(dpb->allocator, bytes))
                    : nullptr;
  if (grown == nullptr) return QEL_H264DPB_OutOfMemory;
  const QelH264Picture* first = dpb->buffers[0];
  QelH264Picture* added = H264DpbNewPicture(dpb, first->planes.width, first->planes.height, motionEntries);
  if (added == nullptr) {
    QelAllocatorDeallocate(dpb->allocator, grown, bytes);
    return QEL_H264DPB_OutOfMemory;
  }
  if (H264DpbCropped(first))
    QelVideoCodecPictureSetWindow(&added->planes, first->planes.windowWidth, first->planes.windowHeight,
                                  first->planes.windowX, first->planes.windowY);
  std::memcpy(grown, dpb->buffers, sizeof(QelH264Picture*) * dpb->numBuffers);
  grown[dpb->numBuffers] = added;
  QelAllocatorDeallocate(dpb->allocator, dpb->buffers, sizeof(QelH264Picture*) * dpb->numBuffers);
  dpb->buffers = grown;
  ++dpb->numBuffers;
  return QEL_H264DPB_Ok;
}

QelH264Picture* QelH264DpbGetFreePicture(QelH264Dpb* dpb, QelInt frameNum, QelBool isReference, QelBool ownBase,
                                         QelUint8 position, const QelH264Picture* exclude) {
  QelH264Picture* picture = H264DpbFindFree(dpb, exclude, true);
  if (picture == nullptr) {
    if (QelH264DpbAddBuffer(dpb, 0) != QEL_H264DPB_Ok) return nullptr;
    picture = H264DpbFindFree(dpb, exclude, true);
  }
  if (picture == nullptr) picture = H264DpbFindFree(dpb, exclude, false);
  if (picture == nullptr) return nullptr;
  QelH264PictureReset(picture);
  picture->frameNum = frameNum;
  picture->isReference = isReference;
  picture->patternPosition = 0;
  picture->basePicture = ownBase ? picture : nullptr;
  picture->layer = position;
  return picture;
}

void QelH264DpbFlush(QelH264Dpb* dpb, QelUint kind, const QelH264Picture* keep) {
  std::memset(dpb->refPicList0, 0, sizeof(QelH264Picture*) * QEL_H264_MAX_COMMANDS);
  std::memset(dpb->refPicList1, 0, sizeof(QelH264Picture*) * QEL_H264_MAX_COMMANDS);
  dpb->numRefIdxL0 = dpb->numRefIdxL1 = 0;
  for (QelUint i = 0; i < dpb->numShortTerm; ++i)
    if (dpb->shortTerm[i] != keep) QelH264PictureReset(dpb->shortTerm[i]);
  for (QelUint i = 0; i < dpb->numLongTerm; ++i)
    if (dpb->longTerm[i] != keep) QelH264PictureReset(dpb->longTerm[i]);
  for (QelUint i = 0; i < dpb->numBuffers; ++i)
    if (dpb->buffers[i] != keep && dpb->buffers[i]->stored) QelH264PictureReset(dpb->buffers[i]);
  std::memset(dpb->shortTerm, 0, sizeof dpb->shortTerm);
  std::memset(dpb->longTerm, 0, sizeof dpb->longTerm);
  dpb->numShortTerm = dpb->numLongTerm = 0;
  for (QelUint i = 0; i < dpb->numHeld; ++i) {
    QelH264PictureReset(dpb->heldPictures[i]);
    QelH264PictureReset(dpb->heldBasePictures[i]);
    dpb->heldPictures[i] = dpb->heldBasePictures[i] = nullptr;
  }
  dpb->numHeld = 0;
  dpb->savedFirstRef = nullptr;
  if (kind > 1) QelH264DpbResetLongTermState(dpb);
}

QelInt QelH264DpbFillFrameNumGap(QelH264Dpb* dpb, QelH264Picture* current, QelBool isBase) {
  const QelInt64 maxFrameNum = dpb->maxFrameNum == 0 ? 1 : dpb->maxFrameNum;
  const QelInt64 n = (QelInt64{current->frameNum} + maxFrameNum - dpb->prevRefFrameNum - 1) % maxFrameNum;
  if (n < 0) return QEL_H264DPB_BrokenReferences;
  if (n < static_cast<QelInt64>(dpb->numRefFrames)) {
    for (QelInt64 i = 0; i < n; ++i) {
      QelH264Picture* frame = H264DpbFindFree(dpb, current, false);
      if (frame == nullptr) return QEL_H264DPB_BrokenReferences;
      QelH264PictureReset(frame);
      frame->baseUsedForReference = isBase;
      frame->usedForReference = !isBase;
      frame->isReference = frame->stored = 1;
      frame->patternPosition = 0;
      frame->frameNum = static_cast<QelInt>((dpb->prevRefFrameNum + 1 + i) % maxFrameNum);
      frame->nonExisting = 1;
      if (!Append(dpb->shortTerm, &dpb->numShortTerm, frame)) return QEL_H264DPB_BrokenReferences;
      QelH264DpbSlidingWindow(dpb);
      if (i + 1 == n) dpb->prevRefFrameNum = frame->frameNum;
    }
    return QEL_H264DPB_Ok;
  }
  for (QelUint i = 0; i < dpb->numShortTerm; ++i)
    if (!QelH264DpbIsHeld(dpb, dpb->shortTerm[i])) QelH264PictureReset(dpb->shortTerm[i]);
  std::memset(dpb->shortTerm, 0, sizeof dpb->shortTerm);
  dpb->numShortTerm = 0;
  dpb->prevRefFrameNum = current->frameNum;
  return QEL_H264DPB_Ok;
}

QelInt QelH264DpbUseHeldList(QelH264Dpb* dpb) {
  if (dpb->numHeld == 0) return QEL_H264DPB_Ok;
  for (QelUint i = 0; i < dpb->numHeld; ++i) dpb->refPicList0[i] = dpb->heldBasePictures[i];
  dpb->numRefIdxL0 = dpb->numHeld;
  const QelH264Picture* first = dpb->heldBasePictures[0];
  return first != nullptr && first->stored ? QEL_H264DPB_Ok : QEL_H264DPB_HeldPictureMissing;
}

QelBool QelH264DpbPushHeld(QelH264Dpb* dpb, QelH264Picture* picture, QelH264Picture* basePicture) {
  if (dpb->numHeld >= QEL_H264_DPB_MAX_HELD) return false;
  dpb->heldPictures[dpb->numHeld] = picture;
  dpb->heldBasePictures[dpb->numHeld] = basePicture;
  ++dpb->numHeld;
  return true;
}

namespace {

// A picture that left the held queue is freed once nothing needs it any
// more: marking skipped it while it was held, so a picture the sliding
// window let go meanwhile would otherwise never be freed, and one still
// marked for reference must stay.
void H264DpbReleaseUnheld(QelH264Dpb* dpb, QelH264Picture* picture) {
  if (picture == nullptr || QelH264DpbIsHeld(dpb, picture) || QelH264DpbIsReference(dpb, picture) ||
      InLists(dpb, picture))
    return;
  QelH264PictureReset(picture);
}

void H264DpbRemoveHeldAt(QelH264Dpb* dpb, QelUint i) {
  QelH264Picture* picture = dpb->heldPictures[i];
  QelH264Picture* base = dpb->heldBasePictures[i];
  QelUint count = dpb->numHeld;
  RemoveAt(dpb->heldPictures, &count, i);
  count = dpb->numHeld;
  RemoveAt(dpb->heldBasePictures, &count, i);
  dpb->numHeld = count;
  H264DpbReleaseUnheld(dpb, picture);
  if (base != picture) H264DpbReleaseUnheld(dpb, base);
}

}  // namespace

QelInt QelH264DpbPopHeld(QelH264Dpb* dpb) {
  if (dpb == nullptr || dpb->numHeld == 0) return QEL_H264DPB_Ok;
  H264DpbRemoveHeldAt(dpb, 0);
  if (dpb->savedFirstRef != nullptr) dpb->refPicList0[0] = dpb->savedFirstRef;
  return QEL_H264DPB_Ok;
}

QelBool QelH264DpbDropHeld(QelH264Dpb* dpb, const QelH264Picture* picture) {
  for (QelUint i = 0; i < dpb->numHeld; ++i)
    if (dpb->heldPictures[i] == picture) {
      H264DpbRemoveHeldAt(dpb, i);
      return true;
    }
  return false;
}

void QelH264DpbSetCrop(QelH264Dpb* dpb, QelUint cropTop, QelUint cropBottom, QelUint cropLeft, QelUint cropRight) {
  for (QelUint i = 0; i < dpb->numBuffers; ++i)
    QelVideoCodecPictureSetMargins(&dpb->buffers[i]->planes, cropTop, cropLeft, cropBottom, cropRight);
}

QelInt QelH264DpbConstructPyramids(QelH264Dpb* dpb, QelUint levels, QelAllocator* allocator) {
  for (QelUint i = 0; i + 1 < dpb->numBuffers; ++i) {
    QelH264Picture* larger = dpb->buffers[i];
    QelUint width = larger->planes.width, height = larger->planes.height;
    for (QelUint level = 0; level < levels; ++level) {
      width /= 2;
      height /= 2;
      QelH264Picture* reduced = nullptr;
      if (sizeof(QelH264Picture) <= allocator->maxSingleAllocation)
        reduced = static_cast<QelH264Picture*>(QelAllocatorAllocate(allocator, sizeof(QelH264Picture)));
      if (reduced != nullptr && QelH264PictureConstruct(reduced, width, height, 0, allocator) == nullptr) {
        QelAllocatorDeallocate(allocator, reduced, sizeof(QelH264Picture));
        reduced = nullptr;
      }
      if (reduced == nullptr) {
        for (QelUint k = 0; k <= i; ++k) H264DpbDeleteChain(allocator, dpb->buffers[k]);
        return QEL_H264DPB_OutOfMemory;
      }
      reduced->larger = larger;
      larger->smaller = reduced;
      larger = reduced;
    }
  }
  return QEL_H264DPB_Ok;
}

QelUint QelH264DpbDestructPyramids(QelH264Dpb* dpb) {
  for (QelUint i = 0; i + 1 < dpb->numBuffers; ++i) H264DpbDeleteChain(dpb->allocator, dpb->buffers[i]);
  return dpb->numBuffers - 1;
}

QelBool QelH264DpbIsReference(const QelH264Dpb* dpb, const QelH264Picture* picture) {
  return Contains(dpb->longTerm, dpb->numLongTerm, picture) || Contains(dpb->shortTerm, dpb->numShortTerm, picture);
}

QelBool QelH264DpbContainsReference(const QelH264Dpb* dpb, const QelH264Picture* picture) {
  return Contains(dpb->shortTerm, dpb->numShortTerm, picture) || Contains(dpb->longTerm, dpb->numLongTerm, picture);
}

QelBool QelH264DpbIsHeld(const QelH264Dpb* dpb, const QelH264Picture* picture) {
  return Contains(dpb->heldPictures, dpb->numHeld, picture) || QelH264DpbIsHeldBase(dpb, picture);
}

QelBool QelH264DpbIsHeldBase(const QelH264Dpb* dpb, const QelH264Picture* picture) {
  return Contains(dpb->heldBasePictures, dpb->numHeld, picture);
}

void QelH264DpbResetLongTermState(QelH264Dpb* dpb) {
  dpb->maxLongTermFrameIdx = 1;
  dpb->patternCounter = 0;
  dpb->lastLongTermFrameIdx = -1;
}

QelBool QelH264DpbHandOverDecoded(QelH264Dpb* dpb, QelH264Picture* from, QelH264Picture* to) {
  if (from == to || from->basePicture != from || from->longTerm != 0 || from->usedForReference == 0 ||
      from->baseUsedForReference == 0)
    return false;
  // The decoded representation was marked after the base one: the later entry.
  QelUint count = 0, last = 0;
  for (QelUint i = 0; i < dpb->numShortTerm; ++i)
    if (dpb->shortTerm[i] == from) {
      ++count;
      last = i;
    }
  if (count != 2) return false;
  dpb->shortTerm[last] = to;
  from->usedForReference = 0;
  to->stored = 1;
  to->usedForReference = 1;
  to->baseUsedForReference = 0;
  to->longTerm = 0;
  to->isReference = from->isReference;
  to->frameNum = from->frameNum;
  to->poc = from->poc;
  to->basePicture = from;
  return true;
}

QelInt QelH264DpbAddShortTerm(QelH264Dpb* dpb, QelH264Picture* picture, QelBool isBase) {
  if (dpb->numShortTerm >= QEL_H264_DPB_LIST_SIZE) return QEL_H264DPB_BrokenReferences;
  picture->stored = 1;
  Mark(picture, isBase) = 1;
  Append(dpb->shortTerm, &dpb->numShortTerm, picture);
  return QEL_H264DPB_Ok;
}
