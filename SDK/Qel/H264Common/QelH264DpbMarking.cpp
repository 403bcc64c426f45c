#include "H264Common/Private/QelH264DpbInternal.h"
#include "H264Common/QelH264Dpb.h"

#include <cstring>

using namespace qel::h264dpb;

namespace {

// Puts picture in place of the first long-term entry with the index whose
// chosen representation is marked; that entry keeps its other mark when it
// has one, else it is released (after the caller's marks, by the caller).
// Returns the displaced picture to release, or null; *replaced tells whether
// a replacement happened.
QelH264Picture* H264DpbMarkingReplaceLongTerm(QelH264Dpb* dpb, QelH264Picture* picture, QelInt index, bool isBase,
                                              bool* replaced) {
  *replaced = false;
  for (QelUint i = 0; i < dpb->numLongTerm; ++i) {
    QelH264Picture* old = dpb->longTerm[i];
    if (old->longTermFrameIdx != index || !Mark(old, isBase)) continue;
    dpb->longTerm[i] = picture;
    *replaced = true;
    if (old == picture) return nullptr;
    if (Mark(old, !isBase)) {
      Mark(old, isBase) = 0;
      return nullptr;
    }
    return old;
  }
  return nullptr;
}

// Runs the adaptive operations of the header on decoded representations
// (MMCO 6 on the base representation when storeBase). Returns 16 when an
// operation is refused or fails where failures count, and tells which ran.
struct H264DpbMarkingRun {
  QelInt result = QEL_H264DPB_Ok;
  bool sawMmco5 = false;
  bool sawMmco6 = false;
};

H264DpbMarkingRun H264DpbMarkingRunOps(QelH264Dpb* dpb, const QelH264RefPicMarking& m, QelH264Picture* current,
                                       bool storeBase, bool mmco3Counts) {
  H264DpbMarkingRun run;
  for (QelUint i = 0; i < QEL_H264_MAX_COMMANDS && m.ops[i] != 0; ++i) {
    const QelInt picNumX = PicNum(dpb, current->frameNum, m.differenceOfPicNumsMinus1[i]);
    switch (m.ops[i]) {
      case 1: QelH264DpbUnmarkShortTerm(dpb, picNumX, false); break;
      case 2: QelH264DpbUnmarkLongTerm(dpb, m.longTermPicNum[i], false); break;
      case 3: {
        const QelInt result = QelH264DpbShortTermToLongTerm(dpb, picNumX, m.longTermFrameIdx[i]);
        if (result != QEL_H264DPB_Ok && mmco3Counts) {
          run.result = result;
          return run;
        }
        break;
      }
      case 4: QelH264DpbSetMaxLongTermFrameIdx(dpb, static_cast<QelInt>(m.maxLongTermFrameIdxPlus1[i]) - 1); break;
      case 5:
        QelH264DpbUnmarkAll(dpb);
        run.sawMmco5 = true;
        break;
      case 6:
        if (QelH264DpbMarkCurrentLongTerm(dpb, current, storeBase, m.longTermFrameIdx[i]) != QEL_H264DPB_Ok) {
          run.result = QEL_H264DPB_BrokenReferences;
          return run;
        }
        run.sawMmco6 = true;
        break;
      default:
        // Not an operation of the syntax: a damaged header.
        run.result = QEL_H264DPB_BrokenReferences;
        return run;
    }
  }
  return run;
}

bool H264DpbMarkingHasOps(const QelH264RefPicMarking& m) { return m.adaptiveMarking != 0 && m.ops[0] != 0; }

void H264DpbMarkingUnlinkBase(QelH264Picture** list, QelUint count, QelInt key, bool longTerm) {
  for (QelUint i = 0; i < count; ++i)
    if ((longTerm ? list[i]->longTermFrameIdx : list[i]->frameNum) == key) list[i]->basePicture = nullptr;
}

// MMCO 1 and 2: the first entry matching key with the chosen mark.
void H264DpbMarkingUnmark(QelH264Dpb* dpb, bool longTerm, QelInt key, bool isBase) {
  QelH264Picture** list = longTerm ? dpb->longTerm : dpb->shortTerm;
  QelUint* count = longTerm ? &dpb->numLongTerm : &dpb->numShortTerm;
  for (QelUint i = 0; i < *count; ++i) {
    QelH264Picture* p = list[i];
    if ((longTerm ? p->longTermFrameIdx : p->frameNum) != key || !Mark(p, isBase)) continue;
    if (Mark(p, !isBase))
      Mark(p, isBase) = 0;
    else
      Release(dpb, p);
    RemoveAt(list, count, i);
    if (isBase) H264DpbMarkingUnlinkBase(list, *count, key, longTerm);
    return;
  }
}

// Step of MMCO 3: picture becomes long-term with the index in its chosen
// representation.
QelInt H264DpbMarkingToLongTerm(QelH264Dpb* dpb, QelH264Picture* picture, QelInt index, bool isBase) {
  picture->longTerm = 1;
  picture->longTermFrameIdx = index;
  Mark(picture, isBase) = 1;
  bool replaced = false;
  QelH264Picture* displaced = H264DpbMarkingReplaceLongTerm(dpb, picture, index, isBase, &replaced);
  if (displaced != nullptr) Release(dpb, displaced);
  if (!replaced && !Append(dpb->longTerm, &dpb->numLongTerm, picture)) return QEL_H264DPB_BrokenReferences;
  return QEL_H264DPB_Ok;
}

// The encoder's record of the most recent reference of each pattern class.
void H264DpbMarkingRecordClass(QelH264Dpb* dpb, QelUint kind, QelH264Picture* p) {
  const QelUint position = p->patternPosition;
  QelInt cls = -1;
  if (kind == 2) cls = position % 4 != 0 ? 1 : 0;
  if (kind == 3) cls = position % 4 == 0 ? 0 : position % 4 == 2 ? 1 : 2;
  if (kind == 4) {
    if (position == 0) {
      cls = 0;
      dpb->lastLongTermFrameIdx = p->longTermFrameIdx;
    } else {
      cls = position % 4 == 0 ? 1 : position % 4 == 2 ? 2 : 3;
    }
  }
  if (cls >= 0) dpb->lastPicture[cls] = p;
}

// A short-term list that adaptive marking let fill up would refuse the
// current picture; with sliding-window marking the window runs first,
// which leaves the state that appending and then sliding would leave.
void H264DpbMarkingMakeRoom(QelH264Dpb* dpb, const QelH264RefPicMarking& m) {
  if (!m.adaptiveMarking && dpb->numShortTerm >= QEL_H264_DPB_LIST_SIZE) QelH264DpbSlidingWindow(dpb);
}

}  // namespace

QelInt QelH264DpbSlidingWindow(QelH264Dpb* dpb) {
  for (QelUint i = 0; i < dpb->numLongTerm;) {
    QelH264Picture* p = dpb->longTerm[i];
    if (static_cast<QelUint>(p->longTermFrameIdx) > static_cast<QelUint>(dpb->maxLongTermFrameIdx)) {
      Release(dpb, p);
      RemoveAt(dpb->longTerm, &dpb->numLongTerm, i);
    } else {
      ++i;
    }
  }
  while (dpb->numShortTerm + dpb->numLongTerm > dpb->numRefFrames) {
    if (dpb->numShortTerm > 0) {
      QelH264Picture* first = dpb->shortTerm[0];
      if (dpb->numShortTerm > 1 && dpb->shortTerm[1] == first)
        first->baseUsedForReference = 0;
      else
        Release(dpb, first);
      RemoveAt(dpb->shortTerm, &dpb->numShortTerm, 0);
    } else {
      Release(dpb, dpb->longTerm[0]);
      RemoveAt(dpb->longTerm, &dpb->numLongTerm, 0);
    }
  }
  return QEL_H264DPB_Ok;
}

void QelH264DpbUnmarkShortTerm(QelH264Dpb* dpb, QelInt picNumX, QelBool isBase) {
  H264DpbMarkingUnmark(dpb, false, picNumX, isBase);
}

void QelH264DpbUnmarkLongTerm(QelH264Dpb* dpb, QelInt longTermPicNum, QelBool isBase) {
  H264DpbMarkingUnmark(dpb, true, longTermPicNum, isBase);
}

QelInt QelH264DpbShortTermToLongTerm(QelH264Dpb* dpb, QelInt picNumX, QelInt longTermFrameIdx) {
  if (dpb->numShortTerm == 0) return QEL_H264DPB_BrokenReferences;
  QelH264Picture* decoded = nullptr;
  QelH264Picture* base = nullptr;
  for (QelUint i = 0; i < dpb->numShortTerm;) {
    QelH264Picture* p = dpb->shortTerm[i];
    if (p->frameNum != picNumX) {
      ++i;
      continue;
    }
    if (p->usedForReference) {
      p->usedForReference = 0;
      decoded = p;
    } else {
      p->baseUsedForReference = 0;
      base = p;
    }
    RemoveAt(dpb->shortTerm, &dpb->numShortTerm, i);
  }
  if (base != nullptr && H264DpbMarkingToLongTerm(dpb, base, longTermFrameIdx, true) != QEL_H264DPB_Ok)
    return QEL_H264DPB_BrokenReferences;
  if (decoded != nullptr && H264DpbMarkingToLongTerm(dpb, decoded, longTermFrameIdx, false) != QEL_H264DPB_Ok)
    return QEL_H264DPB_BrokenReferences;
  return base == nullptr && decoded == nullptr ? QEL_H264DPB_BrokenReferences : QEL_H264DPB_Ok;
}

void QelH264DpbSetMaxLongTermFrameIdx(QelH264Dpb* dpb, QelInt maxIdx) {
  dpb->maxLongTermFrameIdx = maxIdx;
  for (QelUint i = 0; i < dpb->numLongTerm;) {
    QelH264Picture* p = dpb->longTerm[i];
    if (maxIdx < 0 || p->longTermFrameIdx > maxIdx) {
      Release(dpb, p);
      RemoveAt(dpb->longTerm, &dpb->numLongTerm, i);
    } else {
      ++i;
    }
  }
}

void QelH264DpbUnmarkAll(QelH264Dpb* dpb) {
  for (QelUint i = 0; i < dpb->numLongTerm; ++i) QelH264PictureReset(dpb->longTerm[i]);
  for (QelUint i = 0; i < dpb->numShortTerm; ++i) QelH264PictureReset(dpb->shortTerm[i]);
  std::memset(dpb->longTerm, 0, sizeof dpb->longTerm);
  std::memset(dpb->shortTerm, 0, sizeof dpb->shortTerm);
  dpb->numLongTerm = dpb->numShortTerm = 0;
  for (QelUint i = 0; i < dpb->numHeld; ++i) {
    QelH264PictureReset(dpb->heldPictures[i]);
    if (dpb->heldBasePictures[i] != nullptr) QelH264PictureReset(dpb->heldBasePictures[i]);
    dpb->heldPictures[i] = dpb->heldBasePictures[i] = nullptr;
  }
  dpb->numHeld = 0;
  dpb->savedFirstRef = nullptr;
}

QelInt QelH264DpbMarkCurrentLongTerm(QelH264Dpb* dpb, QelH264Picture* current, QelBool isBase,
                                     QelInt longTermFrameIdx) {
  bool replaced = false;
  bool found = false;
  for (QelUint i = 0; i < dpb->numLongTerm && !found; ++i)
    found = dpb->longTerm[i]->longTermFrameIdx == longTermFrameIdx && Mark(dpb->longTerm[i], isBase);
  if (!found && dpb->numLongTerm >= QEL_H264_DPB_LIST_SIZE) return QEL_H264DPB_BrokenReferences;
  current->longTermFrameIdx = longTermFrameIdx;
  current->stored = 1;
  current->longTerm = 1;
  QelH264Picture* displaced = H264DpbMarkingReplaceLongTerm(dpb, current, longTermFrameIdx, isBase, &replaced);
  if (!replaced) Append(dpb->longTerm, &dpb->numLongTerm, current);
  Mark(current, isBase) = 1;
  if (displaced != nullptr) Release(dpb, displaced);
  return QEL_H264DPB_Ok;
}

QelInt QelH264DpbMarkDecodedPicture(QelH264Dpb* dpb, const QelH264SliceHeader* header, QelH264Picture* current,
                                    QelBool updatePrevRefFrameNum, QelBool storeBase, QelBool* sawMmco5) {
  const QelH264RefPicMarking& m = header->marking;
  if (storeBase) {
    if (m.adaptiveBaseMarking) {
      for (QelUint i = 0; i < QEL_H264_MAX_COMMANDS && m.baseOps[i] != 0; ++i) {
        if (m.baseOps[i] == 1)
          QelH264DpbUnmarkShortTerm(dpb, PicNum(dpb, current->frameNum, m.baseDifferenceOfPicNumsMinus1[i]), true);
        else if (m.baseOps[i] == 2)
          QelH264DpbUnmarkLongTerm(dpb, m.baseLongTermPicNum[i], true);
      }
    } else {
      QelH264DpbSlidingWindow(dpb);
    }
  }
  *sawMmco5 = false;
  bool skipToUpdate = false;
  if (H264DpbMarkingHasOps(m)) {
    const H264DpbMarkingRun run = H264DpbMarkingRunOps(dpb, m, current, storeBase, true);
    *sawMmco5 = run.sawMmco5;
    if (run.result != QEL_H264DPB_Ok) return run.result;
    skipToUpdate = run.sawMmco6;
  } else if (!m.adaptiveMarking && m.longTermReference) {
    if ((dpb->numShortTerm + dpb->numLongTerm) > 0 && current->basePicture == nullptr) QelH264DpbFlush(dpb, 1, current);
    if (QelH264DpbMarkCurrentLongTerm(dpb, current, storeBase, 0) != QEL_H264DPB_Ok)
      return QEL_H264DPB_BrokenReferences;
    dpb->maxLongTermFrameIdx = 0;
    QelH264DpbSlidingWindow(dpb);
    skipToUpdate = true;
  }
  if (!skipToUpdate) {
    current->longTerm = 0;
    H264DpbMarkingMakeRoom(dpb, m);
    if (QelH264DpbAddShortTerm(dpb, current, storeBase) != QEL_H264DPB_Ok) return QEL_H264DPB_BrokenReferences;
    if (!m.adaptiveMarking) QelH264DpbSlidingWindow(dpb);
  }
  if (updatePrevRefFrameNum) {
    if (*sawMmco5) current->frameNum = 0;
    dpb->prevRefFrameNum = current->frameNum;
  }
  return dpb->numShortTerm + dpb->numLongTerm > dpb->numRefFrames ? QEL_H264DPB_BrokenReferences : QEL_H264DPB_Ok;
}

QelInt QelH264DpbMarkEncodedPicture(QelH264Dpb* dpb, QelUint kind, const QelH264SliceHeader* header,
                                    QelH264Picture* current) {
  for (QelH264Picture* p = current; p != nullptr; p = p->smaller) p->chainReady = 0;
  H264DpbMarkingRecordClass(dpb, kind, current);
  current->stored = 1;
  current->nonExisting = 0;
  const QelH264RefPicMarking& m = header->marking;
  if (H264DpbMarkingHasOps(m)) {
    const H264DpbMarkingRun run = H264DpbMarkingRunOps(dpb, m, current, false, false);
    if (run.sawMmco6) {
      dpb->lastLongTermFrameIdx = current->longTermFrameIdx;
      dpb->prevRefFrameNum = current->frameNum;
      return QEL_H264DPB_Ok;
    }
  } else if (!m.adaptiveMarking && m.longTermReference) {
    if ((dpb->numShortTerm + dpb->numLongTerm) > 0 && current->basePicture == nullptr)
      QelH264DpbFlush(dpb, kind, current);
    QelH264DpbMarkCurrentLongTerm(dpb, current, false, 0);
    dpb->maxLongTermFrameIdx = 0;
    QelH264DpbSlidingWindow(dpb);
    dpb->prevRefFrameNum = current->frameNum;
    return QEL_H264DPB_Ok;
  }
  H264DpbMarkingMakeRoom(dpb, m);
  if (QelH264DpbAddShortTerm(dpb, current, false) == QEL_H264DPB_Ok && !m.adaptiveMarking) QelH264DpbSlidingWindow(dpb);
  dpb->prevRefFrameNum = current->frameNum;
  return QEL_H264DPB_Ok;
}
