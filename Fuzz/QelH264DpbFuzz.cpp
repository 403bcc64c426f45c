// The decoded picture buffer as a decoder drives it: each record of the
// input is one reference or non-reference picture with its frame_num step,
// marking block and list-modification block, taken through the gap fill,
// the list set-up and the marking. Oracle: whatever the bytes say, every
// list stays within its 17 entries and holds only buffers of the pool, the
// held queue within 10 pairs, the pool within 21 buffers, and after a
// sliding-window marking no more references remain than max_num_ref_frames.
#include "H264Common/QelH264Dpb.h"
#include "QelFuzzBytes.h"
#include "QelFuzzHeap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool DpbFuzzInPool(const QelH264Dpb& dpb, const QelH264Picture* picture) {
  for (QelUint i = 0; i < dpb.numBuffers; ++i)
    if (dpb.buffers[i] == picture) return true;
  return false;
}

void DpbFuzzInvariants(const QelH264Dpb& dpb) {
  Check(dpb.numBuffers <= QEL_H264_DPB_MAX_BUFFERS);
  Check(dpb.numShortTerm <= QEL_H264_DPB_LIST_SIZE && dpb.numLongTerm <= QEL_H264_DPB_LIST_SIZE);
  Check(dpb.numRefIdxL0 <= QEL_H264_DPB_LIST_SIZE && dpb.numRefIdxL1 <= QEL_H264_DPB_LIST_SIZE);
  Check(dpb.numHeld <= QEL_H264_DPB_MAX_HELD);
  for (QelUint i = 0; i < dpb.numShortTerm; ++i) Check(DpbFuzzInPool(dpb, dpb.shortTerm[i]));
  for (QelUint i = 0; i < dpb.numLongTerm; ++i) Check(DpbFuzzInPool(dpb, dpb.longTerm[i]));
  for (QelUint i = 0; i < dpb.numRefIdxL0; ++i)
    Check(dpb.refPicList0[i] == nullptr || DpbFuzzInPool(dpb, dpb.refPicList0[i]));
}

void DpbFuzzHeader(QelFuzzBytes& in, QelH264SliceHeader* h) {
  std::memset(h, 0, sizeof(*h));
  const std::uint8_t flags = in.Next();
  QelH264RefPicMarking& m = h->marking;
  m.adaptiveMarking = flags & 1;
  m.longTermReference = (flags >> 1) & 1;
  const QelUint ops = in.Next() % (QEL_H264_MAX_COMMANDS + 1);
  for (QelUint i = 0; i < ops; ++i) {
    m.ops[i] = static_cast<QelUint8>(in.Next() % 8);
    if (m.ops[i] == 0) break;
    m.differenceOfPicNumsMinus1[i] = in.Next();
    m.longTermPicNum[i] = in.Next() % 20;
    m.longTermFrameIdx[i] = in.Next() % 20;
    m.maxLongTermFrameIdxPlus1[i] = in.Next() % 20;
  }
  QelH264RefListModification& mod = h->listModification;
  mod.numRefIdxActiveMinus1[0] = in.Next() % 16;
  mod.modificationFlag[0] = (flags >> 2) & 1;
  const QelUint commands = in.Next() % (QEL_H264_MAX_COMMANDS + 1);
  for (QelUint i = 0; i < commands; ++i) {
    mod.modificationIdc[0][i] = static_cast<QelUint8>(in.Next() % 5);
    mod.absDiffPicNumMinus1[0][i] = in.Next();
    mod.longTermPicNum[0][i] = in.Next() % 20;
  }
  mod.modificationIdc[0][commands] = QEL_H264MODIFICATION_End;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QelFuzzBytes in{data, size};
  QelH264Dpb dpb{};
  dpb.maxFrameNum = 16u << (in.Next() % 4);
  const QelUint numRefFrames = in.Next() % 18;  // 17 is refused
  if (QelH264DpbConstruct(&dpb, numRefFrames, 16, 16, 0, false, 0, QelFuzzHeap()) == nullptr) {
    Check(numRefFrames > QEL_H264_DPB_MAX_REF_FRAMES);
    return 0;
  }
  QelInt frameNum = 0;
  QelH264SliceHeader header;
  while (in.size > 0) {
    const std::uint8_t kind = in.Next();
    frameNum = (frameNum + (kind >> 4)) % static_cast<QelInt>(dpb.maxFrameNum);
    DpbFuzzHeader(in, &header);
    QelH264Picture* current = QelH264DpbGetFreePicture(&dpb, frameNum, (kind & 1) != 0, false, 0, nullptr);
    if (current == nullptr) break;
    current->poc = 2 * frameNum;
    if (kind & 2) {
      if ((kind & 8) && dpb.numHeld < QEL_H264_DPB_MAX_HELD) QelH264DpbPushHeld(&dpb, current, current);
      QelH264DpbSetUpRefLists(&dpb, 1, &header, current, frameNum, (kind & 4) != 0, false, false, false, false, false,
                              16);
      DpbFuzzInvariants(dpb);
    }
    if (kind & 1) {
      QelBool sawMmco5 = false;
      QelH264DpbMarkDecodedPicture(&dpb, &header, current, true, false, &sawMmco5);
      if (!header.marking.adaptiveMarking && !header.marking.longTermReference)
        Check(dpb.numShortTerm + dpb.numLongTerm <= dpb.numRefFrames);
    }
    if (kind & 0x80) QelH264DpbPopHeld(&dpb);
    DpbFuzzInvariants(dpb);
  }
  QelH264DpbDestruct(&dpb);
  return 0;
}
