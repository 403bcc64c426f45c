// The decoded picture buffer of one dependency (spatial) layer, shared by
// the decoder and the encoder: the pool of picture buffers, reference
// picture marking (8.2.5, and G.8.2 for base representations), the two
// reference picture lists of the current slice (8.2.4), the queue of
// pictures held for the decoder's output, and the encoder's temporal
// structures, which choose buffers and write the list-modification and
// marking commands that bring a decoder to the same state.
//
// Limits: max_num_ref_frames at most 16 (more is refused at construction);
// at most 21 buffers; every list holds at most 17 entries, and an operation
// that would add an 18th (a short-term list that adaptive marking lets grow,
// or long-term operations past the bound) fails with 16 instead; at most 10
// held pairs (QelH264DpbPushHeld refuses an eleventh).
//
// Results: 0 success, 3 held picture missing, 4 out of memory, 16 reference
// structure broken.
#pragma once

#include "H264Common/QelH264Picture.h"
#include "H264Common/QelH264SliceHeader.h"

constexpr QelUint QEL_H264_DPB_MAX_REF_FRAMES = 16;
constexpr QelUint QEL_H264_DPB_MAX_BUFFERS = 21;
constexpr QelUint QEL_H264_DPB_LIST_SIZE = 17;
constexpr QelUint QEL_H264_DPB_MAX_HELD = 10;

enum : QelInt {
  QEL_H264DPB_Ok = 0,
  QEL_H264DPB_HeldPictureMissing = 3,
  QEL_H264DPB_OutOfMemory = 4,
  QEL_H264DPB_BrokenReferences = 16,
};

struct QelH264Dpb {
  QelH264Picture** buffers;
  QelH264Picture* spare;  // the encoder's non-reference buffer
  QelUint lastIndex;
  QelUint numBuffers;
  QelH264Picture* shortTerm[QEL_H264_DPB_LIST_SIZE];  // oldest first; a picture may stand twice
  QelH264Picture* longTerm[QEL_H264_DPB_LIST_SIZE];
  QelH264Picture* sortedShortTerm[QEL_H264_DPB_LIST_SIZE];
  QelH264Picture* sortedLongTerm[QEL_H264_DPB_LIST_SIZE];
  QelUint8 nextPictureId;
  QelUint numShortTerm;
  QelUint numLongTerm;
  QelInt maxLongTermFrameIdx;  // -1: no long-term frame indices
  QelUint numRefFrames;
  QelH264Picture* refPicList0[QEL_H264_DPB_LIST_SIZE];
  QelH264Picture* refPicList1[QEL_H264_DPB_LIST_SIZE];
  QelUint numRefIdxL0;
  QelUint numRefIdxL1;
  QelUint maxFrameNum;  // set by the owner before construction
  QelInt prevRefFrameNum;
  QelH264Picture* heldPictures[QEL_H264_DPB_MAX_HELD];
  QelH264Picture* heldBasePictures[QEL_H264_DPB_MAX_HELD];
  QelUint numHeld;
  QelH264Picture* savedFirstRef;
  QelUint patternCounter;     // encoder
  QelUint numLongTermFrames;  // encoder
  QelInt lastLongTermFrameIdx;
  QelH264Picture* lastPicture[4];
  QelAllocator* allocator;
};

// Buffer pool (the record zeroed and maxFrameNum set by the caller).
QelH264Dpb* QelH264DpbConstruct(QelH264Dpb* dpb, QelUint numRefFrames, QelUint width, QelUint height,
                                QelUint motionEntries, QelBool withLongTermFrames, QelUint numLongTermFrames,
                                QelAllocator* allocator);
void QelH264DpbDestruct(QelH264Dpb* dpb);
QelInt QelH264DpbAddBuffer(QelH264Dpb* dpb, QelUint motionEntries);
QelH264Picture* QelH264DpbGetFreePicture(QelH264Dpb* dpb, QelInt frameNum, QelBool isReference, QelBool ownBase,
                                         QelUint8 position, const QelH264Picture* exclude);
void QelH264DpbFlush(QelH264Dpb* dpb, QelUint kind, const QelH264Picture* keep);
QelInt QelH264DpbFillFrameNumGap(QelH264Dpb* dpb, QelH264Picture* current, QelBool isBase);
// List 0 = the held pairs' references (the decoder's delay queue: a
// concealed picture waiting for its late slices, with the reference it was
// concealed from); 3 when the first of them is missing or no longer stored.
QelInt QelH264DpbUseHeldList(QelH264Dpb* dpb);
// Appends a pair to the held queue; false when 10 pairs are held. Marking
// never frees a held picture or reference.
QelBool QelH264DpbPushHeld(QelH264Dpb* dpb, QelH264Picture* picture, QelH264Picture* basePicture);
// Removes the oldest pair; either picture is freed when it is neither held
// nor a reference nor in a list any more.
QelInt QelH264DpbPopHeld(QelH264Dpb* dpb);
// The same for the pair of picture; false when it is not held.
QelBool QelH264DpbDropHeld(QelH264Dpb* dpb, const QelH264Picture* picture);
void QelH264DpbSetCrop(QelH264Dpb* dpb, QelUint cropTop, QelUint cropBottom, QelUint cropLeft, QelUint cropRight);
QelInt QelH264DpbConstructPyramids(QelH264Dpb* dpb, QelUint levels, QelAllocator* allocator);
QelUint QelH264DpbDestructPyramids(QelH264Dpb* dpb);
QelBool QelH264DpbIsReference(const QelH264Dpb* dpb, const QelH264Picture* picture);
QelBool QelH264DpbContainsReference(const QelH264Dpb* dpb, const QelH264Picture* picture);
QelBool QelH264DpbIsHeld(const QelH264Dpb* dpb, const QelH264Picture* picture);
QelBool QelH264DpbIsHeldBase(const QelH264Dpb* dpb, const QelH264Picture* picture);
void QelH264DpbResetLongTermState(QelH264Dpb* dpb);
// 16 when the short-term list is full.
QelInt QelH264DpbAddShortTerm(QelH264Dpb* dpb, QelH264Picture* picture, QelBool isBase);
// A quality refinement decoded into a buffer of its own: to takes from's
// short-term entry of the decoded representation (its number, order count
// and mark), from keeps only its base representation, which becomes to's.
// False, nothing changed, unless from stands in the short-term list twice,
// marked for both representations, with itself as its base.
QelBool QelH264DpbHandOverDecoded(QelH264Dpb* dpb, QelH264Picture* from, QelH264Picture* to);

// Marking.
QelInt QelH264DpbSlidingWindow(QelH264Dpb* dpb);
void QelH264DpbUnmarkShortTerm(QelH264Dpb* dpb, QelInt picNumX, QelBool isBase);
void QelH264DpbUnmarkLongTerm(QelH264Dpb* dpb, QelInt longTermPicNum, QelBool isBase);
QelInt QelH264DpbShortTermToLongTerm(QelH264Dpb* dpb, QelInt picNumX, QelInt longTermFrameIdx);
void QelH264DpbSetMaxLongTermFrameIdx(QelH264Dpb* dpb, QelInt maxIdx);
void QelH264DpbUnmarkAll(QelH264Dpb* dpb);
// 16 (nothing changed) when the picture would be an 18th long-term entry.
QelInt QelH264DpbMarkCurrentLongTerm(QelH264Dpb* dpb, QelH264Picture* current, QelBool isBase, QelInt longTermFrameIdx);
// Operations above 6 are refused with 16, as are overflowing lists.
QelInt QelH264DpbMarkDecodedPicture(QelH264Dpb* dpb, const QelH264SliceHeader* header, QelH264Picture* current,
                                    QelBool updatePrevRefFrameNum, QelBool storeBase, QelBool* sawMmco5);
QelInt QelH264DpbMarkEncodedPicture(QelH264Dpb* dpb, QelUint kind, const QelH264SliceHeader* header,
                                    QelH264Picture* current);

// Lists and the encoder's reference structure.
QelInt QelH264DpbSetUpRefLists(QelH264Dpb* dpb, QelUint mode, QelH264SliceHeader* header, QelH264Picture* current,
                               QelInt frameNumOrPosition, QelBool isB, QelBool longTermRecovery, QelBool skipGapFill,
                               QelBool gapsAllowed, QelBool alwaysWriteCommands, QelBool isBase, QelUint maxRefs);
void QelH264DpbInitRefLists(QelH264Dpb* dpb, QelBool isBase, QelBool isB, QelInt currentPoc);
QelInt QelH264DpbModifyRefLists(QelH264Dpb* dpb, const QelH264SliceHeader* header, QelInt currPicNum, QelBool isB,
                                QelBool isBase);
QelH264Picture* QelH264DpbSelectPictureForEncoding(QelH264Dpb* dpb, QelUint kind, QelH264SliceHeader* header,
                                                   QelUint pictureCount, QelInt frameNum, QelBool useFreeBuffer,
                                                   QelUint frameType, QelBool referenceOddPictures,
                                                   QelBool removeOldLongTerm, QelBool useMarkingCommands,
                                                   QelBool clearShortTerm);
QelUint QelH264DpbGetNumRefFrames(QelUint kind, QelUint base, QelBool extraReference);
QelUint QelH264DpbAddShortTermModifications(QelH264Dpb* dpb, QelH264SliceHeader* header, QelUint level,
                                            QelUint maxCount, QelUint maxTotal, QelInt* picNumPred,
                                            QelUint* commandIndex);
QelUint QelH264DpbAddLongTermModifications(QelH264Dpb* dpb, QelH264SliceHeader* header, QelUint maxCount,
                                           QelUint maxTotal, QelUint* commandIndex);
QelUint QelH264DpbAddUnmarkLevel(QelH264Dpb* dpb, QelH264SliceHeader* header, QelUint level, QelInt frameNum,
                                 QelUint count, QelUint* opIndex, QelUint* baseOpIndex);
QelUint QelH264DpbAddUnmarkUpperLevels(QelH264Dpb* dpb, QelH264SliceHeader* header, QelInt frameNum, QelUint count,
                                       QelUint* opIndex, QelUint* baseOpIndex);
QelUint QelH264DpbAddUnmarkAll(QelH264Dpb* dpb, QelH264SliceHeader* header, QelInt frameNum, QelUint* opIndex,
                               QelUint* baseOpIndex);
