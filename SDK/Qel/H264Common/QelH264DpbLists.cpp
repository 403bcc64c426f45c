#include "H264Common/Private/QelH264DpbInternal.h"
#include "H264Common/QelH264Dpb.h"

#include <algorithm>
#include <cstring>

using namespace qel::h264dpb;

namespace {

bool H264DpbListsEnters(const QelH264Picture* p, bool isBase) {
  if (isBase) return p->baseUsedForReference || (p->usedForReference && p->basePicture == nullptr);
  return p->usedForReference;
}

void H264DpbListsAppendFiltered(QelH264Picture** list, QelUint* count, QelH264Picture* const* from, QelUint n,
                                bool reverse, bool isBase) {
  for (QelUint k = 0; k < n; ++k) {
    QelH264Picture* p = from[reverse ? n - 1 - k : k];
    if (H264DpbListsEnters(p, isBase)) Append(list, count, p);
  }
}

// Selection sort: the first of equal keys stays first.
template <typename Key>
void H264DpbListsSort(QelH264Picture** list, QelUint n, Key key) {
  for (QelUint i = 0; i + 1 < n; ++i) {
    QelUint best = i;
    for (QelUint k = i + 1; k < n; ++k)
      if (key(list[k]) < key(list[best])) best = k;
    if (best != i) std::swap(list[i], list[best]);
  }
}

QelH264Picture* H264DpbListsFindShort(QelH264Dpb* dpb, QelInt frameNum, bool isBase) {
  for (QelUint i = 0; i < dpb->numShortTerm; ++i)
    if (dpb->shortTerm[i]->frameNum == frameNum && H264DpbListsEnters(dpb->shortTerm[i], isBase))
      return dpb->shortTerm[i];
  return nullptr;
}

QelH264Picture* H264DpbListsFindLong(QelH264Dpb* dpb, QelInt index, bool isBase) {
  for (QelUint i = 0; i < dpb->numLongTerm; ++i)
    if (dpb->longTerm[i]->longTermFrameIdx == index && H264DpbListsEnters(dpb->longTerm[i], isBase))
      return dpb->longTerm[i];
  return nullptr;
}

// 8.2.4.3 on one list; 16 for a command that names no picture.
QelInt H264DpbListsModify(QelH264Dpb* dpb, const QelH264RefListModification& mod, QelUint x, QelH264Picture** list,
                          QelUint* size, QelInt currPicNum, bool isBase) {
  const QelUint active = mod.numRefIdxActiveMinus1[x] + 1u;
  const QelUint count = std::min<QelUint>(std::max(active, *size), QEL_H264_MAX_COMMANDS);
  const QelInt maxFrameNum = static_cast<QelInt>(dpb->maxFrameNum);
  if (mod.modificationFlag[x]) {
    QelInt picNumPred = currPicNum;
    for (QelUint j = 0; j < QEL_H264_MAX_COMMANDS && mod.modificationIdc[x][j] != QEL_H264MODIFICATION_End; ++j) {
      const QelUint8 idc = mod.modificationIdc[x][j];
      QelH264Picture* found = nullptr;
      if (idc == QEL_H264MODIFICATION_Subtract || idc == QEL_H264MODIFICATION_Add) {
        const QelInt step = static_cast<QelInt>(mod.absDiffPicNumMinus1[x][j]) + 1;
        QelInt picNum = idc == QEL_H264MODIFICATION_Subtract ? picNumPred - step : picNumPred + step;
        if (picNum < 0) picNum += maxFrameNum;
        if (picNum >= maxFrameNum) picNum -= maxFrameNum;
        picNumPred = picNum;
        found = H264DpbListsFindShort(dpb, picNum, isBase);
        if (found == nullptr) {
          if (dpb->numShortTerm > 0) list[j] = dpb->shortTerm[0];
          *size = dpb->numShortTerm;
          return QEL_H264DPB_BrokenReferences;
        }
      } else if (idc == QEL_H264MODIFICATION_LongTerm) {
        found = H264DpbListsFindLong(dpb, mod.longTermPicNum[x][j], isBase);
        if (found == nullptr) return QEL_H264DPB_BrokenReferences;
      } else {
        return QEL_H264DPB_BrokenReferences;  // not a command of the syntax
      }
      for (QelUint k = count; k > j; --k) list[k] = list[k - 1];
      list[j] = found;
      QelUint next = j + 1;
      for (QelUint k = j + 1; k <= count; ++k)
        if (list[k] != found) list[next++] = list[k];
      for (QelUint k = next; k <= count; ++k) list[k] = nullptr;
      if (j + 1 >= active) break;
    }
  }
  QelUint leading = 0;
  while (leading < count && list[leading] != nullptr) ++leading;
  *size = leading;
  if (leading == 0 || list[0]->nonExisting) return QEL_H264DPB_BrokenReferences;
  return QEL_H264DPB_Ok;
}

void H264DpbListsSet(QelH264Dpb* dpb, QelH264Picture* picture) {
  if (picture != nullptr && dpb->numRefIdxL0 < QEL_H264_DPB_LIST_SIZE) dpb->refPicList0[dpb->numRefIdxL0++] = picture;
}

QelUint H264DpbListsLongTermFrames(const QelH264Dpb* dpb) {
  return dpb->numLongTermFrames == 0 ? 1 : dpb->numLongTermFrames;
}

// Appends MMCO 1 for short-term pictures passing `take`, newest first.
template <typename Take>
QelUint H264DpbListsUnmark(QelH264Dpb* dpb, QelH264SliceHeader* header, QelInt frameNum, QelUint count,
                           QelUint* opIndex, QelUint* baseOpIndex, Take take) {
  QelH264RefPicMarking& m = header->marking;
  QelUint added = 0;
  for (QelUint k = dpb->numShortTerm; k > 0 && added < count; --k) {
    QelH264Picture* p = dpb->shortTerm[k - 1];
    if (!take(p) || Contains(dpb->shortTerm + k, dpb->numShortTerm - k, p)) continue;
    if (*opIndex >= QEL_H264_MAX_COMMANDS || *baseOpIndex >= QEL_H264_MAX_COMMANDS) break;
    QelInt difference = frameNum - p->frameNum - 1;
    if (p->frameNum > frameNum) difference += static_cast<QelInt>(dpb->maxFrameNum);
    m.ops[*opIndex] = 1;
    m.differenceOfPicNumsMinus1[(*opIndex)++] = static_cast<QelUint16>(difference);
    m.baseOps[*baseOpIndex] = 1;
    m.baseDifferenceOfPicNumsMinus1[(*baseOpIndex)++] = static_cast<QelUint16>(difference);
    ++added;
  }
  m.adaptiveMarking = m.adaptiveBaseMarking = 1;
  m.ops[*opIndex] = 0;
  m.baseOps[*baseOpIndex] = 0;
  return added;
}

QelInt H264DpbListsEncoder(QelH264Dpb* dpb, QelUint kind, QelH264SliceHeader* header, QelH264Picture* current,
                           QelInt position, bool alwaysWriteCommands, QelUint maxRefs) {
  dpb->numRefIdxL0 = 0;
  header->listModification.modificationFlag[0] = 0;
  QelInt picNumPred = current->frameNum;
  QelUint command = 0;
  auto shortTerm = [&](QelUint level, QelUint maxCount) {
    return QelH264DpbAddShortTermModifications(dpb, header, level, maxCount, maxRefs, &picNumPred, &command);
  };
  if (kind == 2) {
    if (maxRefs == 1)
      H264DpbListsSet(dpb, dpb->lastPicture[0]);
    else
      shortTerm(0, maxRefs);
    return QEL_H264DPB_Ok;
  }
  if (kind == 3) {
    const QelInt p = position % 4;
    if (p == 3) {
      if (maxRefs < 2)
        H264DpbListsSet(dpb, dpb->lastPicture[1]);
      else
        shortTerm(1, maxRefs);
    } else if ((p == 1 && maxRefs == 1) || (p == 2 && maxRefs == 1 && !alwaysWriteCommands)) {
      H264DpbListsSet(dpb, dpb->lastPicture[0]);
    }
    if (dpb->numRefIdxL0 > 0 && maxRefs < 2) return QEL_H264DPB_Ok;
    shortTerm(0, maxRefs);
    return QEL_H264DPB_Ok;
  }
  const QelUint pattern = current->patternPosition, p = pattern % 4;
  if (pattern > 4) {
    if (maxRefs == 1) {
      H264DpbListsSet(dpb, dpb->lastPicture[p == 3 ? 2 : 1]);
    } else {
      if (p == 3) shortTerm(2, 1);
      shortTerm(1, maxRefs);
    }
    if (dpb->numLongTerm == 0) return QEL_H264DPB_Ok;
  } else if (p == 3) {
    if (maxRefs < 2)
      H264DpbListsSet(dpb, dpb->lastPicture[2]);
    else
      shortTerm(2, 1);
    if (dpb->numRefIdxL0 > 0 && maxRefs < 2) return QEL_H264DPB_Ok;
  }
  QelH264DpbAddLongTermModifications(dpb, header, maxRefs, maxRefs, &command);
  return QEL_H264DPB_Ok;
}

}  // namespace

void QelH264DpbInitRefLists(QelH264Dpb* dpb, QelBool isBase, QelBool isB, QelInt currentPoc) {
  std::copy(dpb->longTerm, dpb->longTerm + dpb->numLongTerm, dpb->sortedLongTerm);
  H264DpbListsSort(dpb->sortedLongTerm, dpb->numLongTerm, [](const QelH264Picture* p) { return p->longTermFrameIdx; });
  QelUint n0 = 0;
  if (!isB) {
    H264DpbListsAppendFiltered(dpb->refPicList0, &n0, dpb->shortTerm, dpb->numShortTerm, true, isBase);
    H264DpbListsAppendFiltered(dpb->refPicList0, &n0, dpb->sortedLongTerm, dpb->numLongTerm, false, isBase);
    dpb->numRefIdxL0 = n0;
    return;
  }
  std::copy(dpb->shortTerm, dpb->shortTerm + dpb->numShortTerm, dpb->sortedShortTerm);
  H264DpbListsSort(dpb->sortedShortTerm, dpb->numShortTerm, [](const QelH264Picture* p) { return p->poc; });
  QelUint before = 0;
  while (before < dpb->numShortTerm && dpb->sortedShortTerm[before]->poc < currentPoc) ++before;
  QelH264Picture* const* sorted = dpb->sortedShortTerm;
  const QelUint after = dpb->numShortTerm - before;
  QelUint n1 = 0;
  H264DpbListsAppendFiltered(dpb->refPicList0, &n0, sorted, before, true, isBase);
  H264DpbListsAppendFiltered(dpb->refPicList0, &n0, sorted + before, after, false, isBase);
  H264DpbListsAppendFiltered(dpb->refPicList0, &n0, dpb->sortedLongTerm, dpb->numLongTerm, false, isBase);
  H264DpbListsAppendFiltered(dpb->refPicList1, &n1, sorted + before, after, false, isBase);
  H264DpbListsAppendFiltered(dpb->refPicList1, &n1, sorted, before, true, isBase);
  H264DpbListsAppendFiltered(dpb->refPicList1, &n1, dpb->sortedLongTerm, dpb->numLongTerm, false, isBase);
  if (n1 > 1 && n1 == n0 && std::equal(dpb->refPicList0, dpb->refPicList0 + n0, dpb->refPicList1))
    std::swap(dpb->refPicList1[0], dpb->refPicList1[1]);
  dpb->numRefIdxL0 = n0;
  dpb->numRefIdxL1 = n1;
}

QelInt QelH264DpbModifyRefLists(QelH264Dpb* dpb, const QelH264SliceHeader* header, QelInt currPicNum, QelBool isB,
                                QelBool isBase) {
  if (dpb->numRefIdxL0 == 0 && dpb->numRefIdxL1 == 0) return QEL_H264DPB_BrokenReferences;
  const QelH264RefListModification& mod = header->listModification;
  const QelInt result = H264DpbListsModify(dpb, mod, 0, dpb->refPicList0, &dpb->numRefIdxL0, currPicNum, isBase);
  if (result != QEL_H264DPB_Ok || !isB) return result;
  return H264DpbListsModify(dpb, mod, 1, dpb->refPicList1, &dpb->numRefIdxL1, currPicNum, isBase);
}

QelInt QelH264DpbSetUpRefLists(QelH264Dpb* dpb, QelUint mode, QelH264SliceHeader* header, QelH264Picture* current,
                               QelInt frameNumOrPosition, QelBool isB, QelBool, QelBool skipGapFill,
                               QelBool gapsAllowed, QelBool alwaysWriteCommands, QelBool isBase, QelUint maxRefs) {
  if (mode >= 2 && mode <= 4)
    return H264DpbListsEncoder(dpb, mode, header, current, frameNumOrPosition, alwaysWriteCommands, maxRefs);
  if (mode != 1) return QEL_H264DPB_Ok;
  if (!(skipGapFill && gapsAllowed)) {
    const QelInt gap = QelH264DpbFillFrameNumGap(dpb, current, isBase);
    if (gap != QEL_H264DPB_Ok) return gap;
  }
  QelH264DpbInitRefLists(dpb, isBase, isB, current->poc);
  const QelInt result = QelH264DpbModifyRefLists(dpb, header, frameNumOrPosition, isB, isBase);
  if (result != QEL_H264DPB_Ok) {
    QelH264PictureReset(current);
    return result;
  }
  dpb->numRefIdxL0 = std::min(dpb->numRefIdxL0, maxRefs);
  dpb->numRefIdxL1 = std::min(dpb->numRefIdxL1, maxRefs);
  return QEL_H264DPB_Ok;
}

QelUint QelH264DpbGetNumRefFrames(QelUint kind, QelUint base, QelBool extraReference) {
  switch (kind) {
    case 1: return base;
    case 2: return extraReference ? base + 1 : base;
    case 3: return extraReference ? base + 2 : base + 1;
    case 4: return extraReference ? base + 3 : base + 1;
    default: return 2;
  }
}

QelUint QelH264DpbAddShortTermModifications(QelH264Dpb* dpb, QelH264SliceHeader* header, QelUint level,
                                            QelUint maxCount, QelUint maxTotal, QelInt* picNumPred,
                                            QelUint* commandIndex) {
  if (maxCount == 0 || dpb->numRefIdxL0 >= maxTotal) return 0;
  QelH264RefListModification& mod = header->listModification;
  QelUint added = 0;
  for (QelUint k = dpb->numShortTerm; k > 0 && added < maxCount && dpb->numRefIdxL0 < maxTotal; --k) {
    QelH264Picture* p = dpb->shortTerm[k - 1];
    if (p->temporalLevel != level || Contains(dpb->refPicList0, dpb->numRefIdxL0, p)) continue;
    if (*commandIndex >= QEL_H264_MAX_COMMANDS || dpb->numRefIdxL0 >= QEL_H264_DPB_LIST_SIZE) break;
    QelInt difference = *picNumPred - p->frameNum - 1;
    if (p->frameNum > *picNumPred) difference += static_cast<QelInt>(dpb->maxFrameNum);
    mod.modificationIdc[0][*commandIndex] = QEL_H264MODIFICATION_Subtract;
    mod.absDiffPicNumMinus1[0][(*commandIndex)++] = static_cast<QelUint16>(difference);
    *picNumPred = p->frameNum;
    dpb->refPicList0[dpb->numRefIdxL0++] = p;
    ++added;
  }
  mod.modificationFlag[0] = 1;
  mod.modificationIdc[0][*commandIndex] = QEL_H264MODIFICATION_End;
  return added;
}

QelUint QelH264DpbAddLongTermModifications(QelH264Dpb* dpb, QelH264SliceHeader* header, QelUint maxCount,
                                           QelUint maxTotal, QelUint* commandIndex) {
  if (dpb->numLongTerm == 0) return 0;
  const QelInt frames = static_cast<QelInt>(H264DpbListsLongTermFrames(dpb));
  QelH264Picture* ordered[QEL_H264_DPB_LIST_SIZE];
  std::copy(dpb->longTerm, dpb->longTerm + dpb->numLongTerm, ordered);
  const QelInt last = dpb->lastLongTermFrameIdx;
  H264DpbListsSort(ordered, dpb->numLongTerm, [&](const QelH264Picture* p) {
    return ((last + frames - p->longTermFrameIdx) % frames + frames) % frames;
  });
  QelH264RefListModification& mod = header->listModification;
  QelUint added = 0;
  for (QelUint i = 0; i < dpb->numLongTerm && added < maxCount && dpb->numRefIdxL0 < maxTotal; ++i) {
    if (dpb->numRefIdxL0 >= dpb->numRefFrames || *commandIndex >= QEL_H264_MAX_COMMANDS) break;
    mod.modificationIdc[0][*commandIndex] = QEL_H264MODIFICATION_LongTerm;
    mod.longTermPicNum[0][(*commandIndex)++] = static_cast<QelUint8>(ordered[i]->longTermFrameIdx);
    dpb->refPicList0[dpb->numRefIdxL0++] = ordered[i];
    ++added;
  }
  mod.modificationFlag[0] = 1;
  mod.modificationIdc[0][*commandIndex] = QEL_H264MODIFICATION_End;
  return added;
}

QelUint QelH264DpbAddUnmarkLevel(QelH264Dpb* dpb, QelH264SliceHeader* header, QelUint level, QelInt frameNum,
                                 QelUint count, QelUint* opIndex, QelUint* baseOpIndex) {
  return H264DpbListsUnmark(dpb, header, frameNum, count, opIndex, baseOpIndex,
                            [&](const QelH264Picture* p) { return p->temporalLevel == level; });
}

QelUint QelH264DpbAddUnmarkUpperLevels(QelH264Dpb* dpb, QelH264SliceHeader* header, QelInt frameNum, QelUint count,
                                       QelUint* opIndex, QelUint* baseOpIndex) {
  return H264DpbListsUnmark(dpb, header, frameNum, count, opIndex, baseOpIndex,
                            [](const QelH264Picture* p) { return p->temporalLevel != 0; });
}

QelUint QelH264DpbAddUnmarkAll(QelH264Dpb* dpb, QelH264SliceHeader* header, QelInt frameNum, QelUint* opIndex,
                               QelUint* baseOpIndex) {
  const QelUint upper =
      QelH264DpbAddUnmarkUpperLevels(dpb, header, frameNum, QEL_H264_DPB_LIST_SIZE, opIndex, baseOpIndex);
  return upper + QelH264DpbAddUnmarkLevel(dpb, header, 0, frameNum, QEL_H264_DPB_LIST_SIZE, opIndex, baseOpIndex);
}

QelH264Picture* QelH264DpbSelectPictureForEncoding(QelH264Dpb* dpb, QelUint kind, QelH264SliceHeader* header, QelUint,
                                                   QelInt frameNum, QelBool useFreeBuffer, QelUint frameType,
                                                   QelBool referenceOddPictures, QelBool removeOldLongTerm,
                                                   QelBool useMarkingCommands, QelBool clearShortTerm) {
  QelH264RefPicMarking& m = header->marking;
  m.noOutputOfPriorPics = m.longTermReference = m.adaptiveMarking = m.adaptiveBaseMarking = 0;
  header->listModification.numRefIdxActiveMinus1[0] = header->listModification.numRefIdxActiveMinus1[1] = 0;
  const bool refresh = frameType == 1 || frameType == 3;
  if (refresh && kind >= 2 && kind <= 4) dpb->patternCounter = 0;
  // References never go into the spare buffer, which the next
  // non-reference picture overwrites.
  auto firstFree = [&]() -> QelH264Picture* {
    for (QelUint i = 0; i < dpb->numBuffers; ++i)
      if (!dpb->buffers[i]->stored && dpb->buffers[i] != dpb->spare) return dpb->buffers[i];
    return nullptr;
  };
  // The buffer, and whether the picture is a reference.
  auto choose = [&](bool reference) -> QelH264Picture* {
    QelH264Picture* picture = reference ? firstFree() : dpb->spare;
    if (picture == nullptr) return nullptr;
    QelH264PictureReset(picture);
    picture->isReference = reference;
    picture->frameNum = frameNum;
    return picture;
  };
  if (kind == 1) {
    QelH264Picture* picture = choose(useFreeBuffer);
    if (picture != nullptr) picture->patternPosition = picture->temporalLevel = 0;
    return picture;
  }
  if (kind == 2) {
    const bool odd = (dpb->patternCounter & 1) != 0;
    QelH264Picture* picture = choose(!odd || referenceOddPictures);
    if (picture == nullptr) return nullptr;
    picture->patternPosition = picture->temporalLevel = odd;
    ++dpb->patternCounter;
    return picture;
  }
  if (kind != 3 && kind != 4) return nullptr;
  const QelUint p = dpb->patternCounter % 4;
  const bool odd = (p & 1) != 0;
  QelH264Picture* picture = choose(!odd || referenceOddPictures);
  if (picture == nullptr) return nullptr;
  QelUint op = 0, baseOp = 0;
  if (kind == 3) {
    m.ops[0] = 0;
    picture->stored = picture->isReference;
    picture->patternPosition = dpb->patternCounter;
    picture->temporalLevel = static_cast<QelUint8>(odd ? 2 : p == 2 ? 1 : 0);
    if (p == 0 && frameType != 3) {
      const QelUint upper = QelH264DpbAddUnmarkUpperLevels(dpb, header, frameNum, QEL_H264_DPB_LIST_SIZE, &op, &baseOp);
      if (dpb->numRefFrames + upper - 1 < dpb->numShortTerm)
        QelH264DpbAddUnmarkLevel(dpb, header, 0, frameNum, dpb->numShortTerm - dpb->numRefFrames - upper + 1, &op,
                                 &baseOp);
    }
    m.ops[op] = 0;
    m.baseOps[baseOp] = 0;
    dpb->patternCounter = (dpb->patternCounter + 1) % 4;
    return picture;
  }
  picture->temporalLevel = static_cast<QelUint8>(odd ? 3 : p == 2 ? 2 : dpb->patternCounter > 0 ? 1 : 0);
  if (frameType != 0) {
    picture->stored = picture->longTerm = 1;
    if (frameType == 3 && !useMarkingCommands) {
      m.longTermReference = 1;
      m.adaptiveMarking = m.noOutputOfPriorPics = 0;
      picture->longTermFrameIdx = 0;
    } else {
      const QelUint frames = H264DpbListsLongTermFrames(dpb);
      const QelInt index = (dpb->lastLongTermFrameIdx + 1) % static_cast<QelInt>(frames);
      m.adaptiveMarking = 1;
      m.ops[op] = 4;
      m.maxLongTermFrameIdxPlus1[op++] = static_cast<QelUint8>(dpb->numLongTermFrames);
      m.ops[op] = 6;
      m.longTermFrameIdx[op++] = static_cast<QelUint8>(index);
      picture->longTermFrameIdx = index;
      dpb->maxLongTermFrameIdx = static_cast<QelInt>(dpb->numLongTermFrames) - 1;
      const QelInt old = dpb->lastLongTermFrameIdx;
      // The entry at that position may not exist (no long-term picture yet,
      // or fewer than the index): then there is nothing old to remove.
      if (removeOldLongTerm && old >= 0 && static_cast<QelUint>(old) < dpb->numLongTerm) {
        m.ops[op] = 2;
        m.longTermPicNum[op++] = static_cast<QelUint8>(dpb->longTerm[old]->longTermFrameIdx);
      }
      if (clearShortTerm) QelH264DpbAddUnmarkAll(dpb, header, frameNum, &op, &baseOp);
      m.adaptiveMarking = 1;
      m.ops[op] = 0;
      m.baseOps[baseOp] = 0;
    }
    dpb->patternCounter = 0;
  } else {
    picture->longTerm = 0;
    picture->stored = odd ? referenceOddPictures : 1;
  }
  picture->patternPosition = dpb->patternCounter;
  ++dpb->patternCounter;
  return picture;
}
