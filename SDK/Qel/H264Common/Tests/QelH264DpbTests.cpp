// The decoded picture buffer and reference marking as worked cases of H.264
// 8.2.5: construction and its limits, free buffers, frame_num gaps, the
// sliding window, each memory management operation with decoded and base
// representations, the held queue, and the bounds that keep lists and
// operations inside their arrays.
#include "H264Common/QelH264Dpb.h"
#include "H264Common/Tests/QelH264DpbTestSupport.h"
#include "Video/QelVideoFrame.h"

#include <gtest/gtest.h>

namespace {

using qel::h264::test::DpbFixture;
using qel::test::RefusingAllocator;

class H264Dpb : public DpbFixture {};

TEST_F(H264Dpb, ConstructionAndItsLimits) {
  QelH264Dpb tooMany{};
  tooMany.maxFrameNum = 16;
  EXPECT_EQ(nullptr, QelH264DpbConstruct(&tooMany, 17, 16, 16, 0, false, 0, allocator_));
  Build(16);
  EXPECT_EQ(19u, dpb_.numBuffers);
  EXPECT_EQ(dpb_.buffers[18], dpb_.spare);
  EXPECT_EQ(15, dpb_.prevRefFrameNum);
  EXPECT_EQ(18, dpb_.buffers[18]->bufferId);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(QEL_H264DPB_Ok, QelH264DpbAddBuffer(&dpb_, 0));
  EXPECT_EQ(21u, dpb_.numBuffers);  // 19 + 2, then no further growth
  EXPECT_EQ(dpb_.buffers[18], dpb_.spare);
  for (std::size_t refuse = 1; refuse < 30; ++refuse) {
    RefusingAllocator refusing(refuse);
    QelH264Dpb dpb{};
    dpb.maxFrameNum = 16;
    if (QelH264DpbConstruct(&dpb, 2, 16, 16, 4, true, 2, refusing) != nullptr) QelH264DpbDestruct(&dpb);
    refusing.ExpectNoLeaks();
  }
}

TEST_F(H264Dpb, FreePicturesPreferUnsharedFramesAndGrow) {
  Build(1);
  std::vector<QelVideoFrame> shares(dpb_.numBuffers);
  for (QelUint i = 0; i < dpb_.numBuffers; ++i) QelVideoFrameConstructCopy(&shares[i], dpb_.buffers[i]->planes.frame);
  QelVideoFrameDestruct(&shares[2]);
  QelH264Picture* picture = QelH264DpbGetFreePicture(&dpb_, 3, true, true, 7, nullptr);
  EXPECT_EQ(dpb_.buffers[2], picture);
  EXPECT_EQ(3, picture->frameNum);
  EXPECT_EQ(picture, picture->basePicture);
  EXPECT_EQ(7, picture->layer);
  QelVideoFrameConstructCopy(&shares[2], dpb_.buffers[2]->planes.frame);
  picture = QelH264DpbGetFreePicture(&dpb_, 4, true, false, 0, nullptr);
  EXPECT_EQ(5u, dpb_.numBuffers);  // every free frame was shared: one more buffer
  EXPECT_EQ(dpb_.buffers[4], picture);
  for (QelVideoFrame& share : shares) QelVideoFrameDestruct(&share);
}

TEST_F(H264Dpb, SlidingWindowKeepsTheNewest) {
  Build(2);
  for (QelInt f = 0; f < 5; ++f) Decode(f);
  EXPECT_EQ((std::vector<QelInt>{3, 4}), ShortTermFrameNums());
  EXPECT_EQ(4, dpb_.prevRefFrameNum);
  QelUint stored = 0;
  for (QelUint i = 0; i < dpb_.numBuffers; ++i) stored += dpb_.buffers[i]->stored;
  EXPECT_EQ(2u, stored);
}

TEST_F(H264Dpb, FrameNumGaps) {
  Build(4);
  Decode(0);
  QelH264Picture* current = QelH264DpbGetFreePicture(&dpb_, 4, true, false, 0, nullptr);
  ASSERT_EQ(QEL_H264DPB_Ok, QelH264DpbFillFrameNumGap(&dpb_, current, false));  // gap of 3 = numRefFrames - 1
  EXPECT_EQ((std::vector<QelInt>{0, 1, 2, 3}), ShortTermFrameNums());
  EXPECT_TRUE(dpb_.shortTerm[3]->nonExisting);
  EXPECT_EQ(3, dpb_.prevRefFrameNum);
  current->frameNum = 8;  // gap of 4: the list is emptied instead
  ASSERT_EQ(QEL_H264DPB_Ok, QelH264DpbFillFrameNumGap(&dpb_, current, false));
  EXPECT_TRUE(ShortTermFrameNums().empty());
  EXPECT_EQ(8, dpb_.prevRefFrameNum);
}

TEST_F(H264Dpb, UnmarkingOneRepresentationKeepsTheOther) {
  Build(4);
  QelH264Picture* picture = Decode(1, QelH264SliceHeader{}, nullptr, true);  // base representation
  QelH264DpbAddShortTerm(&dpb_, picture, false);                             // and decoded: twice in the list
  ASSERT_EQ((std::vector<QelInt>{1, 1}), ShortTermFrameNums());
  QelH264DpbUnmarkShortTerm(&dpb_, 1, false);
  EXPECT_EQ(0, picture->usedForReference);
  EXPECT_EQ(1, picture->baseUsedForReference);
  EXPECT_EQ(1, picture->stored);
  EXPECT_EQ((std::vector<QelInt>{1}), ShortTermFrameNums());
  // The sliding window clears the base mark of a doubled first entry.
  QelH264DpbAddShortTerm(&dpb_, picture, false);
  dpb_.numRefFrames = 1;
  QelH264DpbSlidingWindow(&dpb_);
  EXPECT_EQ(0, picture->baseUsedForReference);
  EXPECT_EQ(1, picture->usedForReference);
  EXPECT_EQ(1, picture->stored);
}

// A refinement in a buffer of its own takes the decoded representation's
// entry; the picture keeps its base representation, which the refinement
// points to. Refused, nothing changed, unless the picture stands twice.
TEST_F(H264Dpb, RefinementTakesOverTheDecodedRepresentation) {
  Build(4);
  QelH264Picture* picture = Decode(1, QelH264SliceHeader{}, nullptr, true);
  picture->basePicture = picture;
  QelH264Picture* refined = QelH264DpbGetFreePicture(&dpb_, 1, true, false, 0, picture);
  ASSERT_NE(nullptr, refined);
  EXPECT_FALSE(QelH264DpbHandOverDecoded(&dpb_, picture, refined));  // base representation only
  QelH264DpbAddShortTerm(&dpb_, picture, false);
  EXPECT_FALSE(QelH264DpbHandOverDecoded(&dpb_, picture, picture));
  ASSERT_TRUE(QelH264DpbHandOverDecoded(&dpb_, picture, refined));
  EXPECT_EQ((std::vector<QelH264Picture*>{picture, refined}),
            std::vector<QelH264Picture*>(dpb_.shortTerm, dpb_.shortTerm + dpb_.numShortTerm));
  EXPECT_EQ(0, picture->usedForReference);
  EXPECT_EQ(1, picture->baseUsedForReference);
  EXPECT_EQ(1, refined->usedForReference);
  EXPECT_EQ(1, refined->stored);
  EXPECT_EQ(1, refined->frameNum);
  EXPECT_EQ(picture, refined->basePicture);
  EXPECT_FALSE(QelH264DpbHandOverDecoded(&dpb_, picture, refined));  // once
}

QelH264SliceHeader Ops(std::initializer_list<QelUint8> ops) {
  QelH264SliceHeader h{};
  h.marking.adaptiveMarking = 1;
  QelUint i = 0;
  for (QelUint8 op : ops) h.marking.ops[i++] = op;
  return h;
}

TEST_F(H264Dpb, MemoryManagementOperations) {
  Build(4);
  Decode(0);
  Decode(1);
  QelH264SliceHeader toLong = Ops({3});
  toLong.marking.differenceOfPicNumsMinus1[0] = 1;  // picNumX = 2 - 1 - 1 = 0
  toLong.marking.longTermFrameIdx[0] = 0;
  Decode(2, toLong);
  EXPECT_EQ((std::vector<QelInt>{1, 2}), ShortTermFrameNums());
  EXPECT_EQ((std::vector<QelInt>{0}), LongTermIndices());
  QelH264SliceHeader current = Ops({6});
  current.marking.longTermFrameIdx[0] = 1;
  Decode(3, current);
  EXPECT_EQ((std::vector<QelInt>{0, 1}), LongTermIndices());
  EXPECT_EQ((std::vector<QelInt>{1, 2}), ShortTermFrameNums());
  QelH264SliceHeader limit = Ops({4});
  limit.marking.maxLongTermFrameIdxPlus1[0] = 1;  // keeps index 0 only
  Decode(4, limit);
  EXPECT_EQ((std::vector<QelInt>{0}), LongTermIndices());
  limit.marking.maxLongTermFrameIdxPlus1[0] = 0;  // no long-term indices at all
  Decode(5, limit);
  EXPECT_TRUE(LongTermIndices().empty());
  EXPECT_EQ(-1, dpb_.maxLongTermFrameIdx);
  QelH264SliceHeader unmark = Ops({1, 2});
  unmark.marking.differenceOfPicNumsMinus1[0] = 3;  // picNumX = 6 - 3 - 1 = 2
  Decode(6, unmark);
  EXPECT_EQ((std::vector<QelInt>{1, 4, 5, 6}), ShortTermFrameNums());
  QelH264SliceHeader all = Ops({5});
  QelInt result = -1;
  QelH264Picture* last = Decode(7, all, &result);
  EXPECT_EQ(QEL_H264DPB_Ok, result);
  EXPECT_EQ(0, last->frameNum);
  EXPECT_EQ(0, dpb_.prevRefFrameNum);
  EXPECT_EQ((std::vector<QelInt>{0}), ShortTermFrameNums());
}

TEST_F(H264Dpb, AdaptiveMarkingNeverSlides) {
  Build(2);
  QelH264SliceHeader unmarkNothing = Ops({1});
  unmarkNothing.marking.differenceOfPicNumsMinus1[0] = 9;
  QelInt result = -1;
  Decode(0);
  Decode(1);
  Decode(2, unmarkNothing, &result);
  EXPECT_EQ(QEL_H264DPB_BrokenReferences, result);
  EXPECT_EQ(3u, dpb_.numShortTerm);
}

TEST_F(H264Dpb, RefusalsThatKeepTheArraysBounded) {
  Build(16, 64);
  QelInt result = -1;
  Decode(0, Ops({7}), &result);  // not an operation of the syntax
  EXPECT_EQ(QEL_H264DPB_BrokenReferences, result);
  // Adaptive marking lets the short-term list grow; past 17 entries the
  // picture is refused rather than written beyond the list.
  QelH264SliceHeader keep{};
  keep.marking.adaptiveMarking = 1;
  for (QelInt f = 1; f <= 18; ++f) Decode(f, keep, &result);
  EXPECT_EQ(QEL_H264DPB_BrokenReferences, result);
  EXPECT_EQ(QEL_H264_DPB_LIST_SIZE, dpb_.numShortTerm);
  // A sliding-window marking after that makes room first instead of being
  // refused, and leaves no more references than allowed.
  Decode(19, QelH264SliceHeader{}, &result);
  EXPECT_EQ(QEL_H264DPB_Ok, result);
  EXPECT_EQ(16u, dpb_.numShortTerm);
  EXPECT_EQ(19, dpb_.shortTerm[15]->frameNum);
  for (QelInt f = 20; f <= 21; ++f) Decode(f, keep, &result);
  ASSERT_EQ(QEL_H264_DPB_LIST_SIZE, dpb_.numShortTerm);
  // Long-term marking past 17 entries is refused.
  for (QelUint i = 0; i < QEL_H264_DPB_LIST_SIZE; ++i) dpb_.longTerm[i] = dpb_.shortTerm[i];
  dpb_.numLongTerm = QEL_H264_DPB_LIST_SIZE;
  QelH264Picture* current = QelH264DpbGetFreePicture(&dpb_, 30, true, false, 0, nullptr);
  ASSERT_NE(nullptr, current);
  EXPECT_EQ(QEL_H264DPB_BrokenReferences, QelH264DpbMarkCurrentLongTerm(&dpb_, current, false, 3));
  EXPECT_EQ(QEL_H264_DPB_LIST_SIZE, dpb_.numLongTerm);
  EXPECT_EQ(0, current->longTerm);
  dpb_.numLongTerm = 0;
}

TEST_F(H264Dpb, HeldPairsAndFlush) {
  Build(2);
  QelH264Picture* a = Decode(0);
  QelH264Picture* b = Decode(1);
  QelH264Picture* baseA = dpb_.buffers[3];
  QelH264Picture* baseB = dpb_.buffers[4];
  baseA->stored = baseB->stored = 1;
  ASSERT_TRUE(QelH264DpbPushHeld(&dpb_, a, baseA));
  ASSERT_TRUE(QelH264DpbPushHeld(&dpb_, b, baseB));
  for (QelUint i = 2; i < QEL_H264_DPB_MAX_HELD; ++i) ASSERT_TRUE(QelH264DpbPushHeld(&dpb_, b, baseB));
  EXPECT_FALSE(QelH264DpbPushHeld(&dpb_, a, baseA));  // an eleventh pair
  dpb_.numHeld = 2;
  EXPECT_EQ(QEL_H264DPB_Ok, QelH264DpbUseHeldList(&dpb_));
  EXPECT_EQ((std::vector<QelH264Picture*>{baseA, baseB}), List0());
  dpb_.numRefIdxL0 = 0;
  QelH264DpbPopHeld(&dpb_);
  EXPECT_EQ(1, a->stored);  // still a short-term reference
  EXPECT_EQ(0, baseA->stored);
  baseB->stored = 0;
  EXPECT_EQ(QEL_H264DPB_HeldPictureMissing, QelH264DpbUseHeldList(&dpb_));
  dpb_.numRefIdxL0 = 0;
  QelH264DpbPopHeld(&dpb_);
  EXPECT_EQ(1, b->stored);
  EXPECT_EQ(0u, dpb_.numHeld);
  dpb_.maxLongTermFrameIdx = 5, dpb_.patternCounter = 3, dpb_.lastLongTermFrameIdx = 2;
  QelH264DpbFlush(&dpb_, 1, nullptr);
  EXPECT_EQ(5, dpb_.maxLongTermFrameIdx);
  EXPECT_EQ(0u, dpb_.numShortTerm);
  QelH264DpbFlush(&dpb_, 2, nullptr);
  EXPECT_EQ(1, dpb_.maxLongTermFrameIdx);
  EXPECT_EQ(-1, dpb_.lastLongTermFrameIdx);
}

// A concealed picture waiting for its late slices, and the reference it was
// concealed from, outlive the sliding window while held; once the pair
// leaves the queue, whatever no longer serves is freed, and a reference
// that still does is kept.
TEST_F(H264Dpb, HeldPicturesOutliveTheWindowUntilDropped) {
  Build(1);
  const QelH264SliceHeader header{};
  QelH264Picture* reference = Decode(0);
  QelH264Picture* concealed = QelH264DpbGetFreePicture(&dpb_, 1, true, false, 0, nullptr);
  ASSERT_TRUE(QelH264DpbPushHeld(&dpb_, concealed, reference));
  QelBool saw = false;
  EXPECT_EQ(QEL_H264DPB_Ok, QelH264DpbMarkDecodedPicture(&dpb_, &header, concealed, true, false, &saw));
  EXPECT_EQ(1, reference->stored);  // the window let it go, the queue keeps it
  Decode(2);
  EXPECT_EQ((std::vector<QelInt>{2}), ShortTermFrameNums());
  EXPECT_EQ(1, concealed->stored);
  EXPECT_EQ(QEL_H264DPB_Ok, QelH264DpbUseHeldList(&dpb_));
  EXPECT_EQ((std::vector<QelH264Picture*>{reference}), List0());
  dpb_.numRefIdxL0 = 0;
  EXPECT_FALSE(QelH264DpbDropHeld(&dpb_, reference));  // only the held picture names its pair
  EXPECT_TRUE(QelH264DpbDropHeld(&dpb_, concealed));
  EXPECT_EQ(0, concealed->stored);
  EXPECT_EQ(0, reference->stored);
  EXPECT_EQ(0u, dpb_.numHeld);
  // A pair whose picture is still a reference keeps it.
  QelH264Picture* current = dpb_.shortTerm[0];
  ASSERT_TRUE(QelH264DpbPushHeld(&dpb_, current, nullptr));
  EXPECT_EQ(QEL_H264DPB_HeldPictureMissing, QelH264DpbUseHeldList(&dpb_));
  dpb_.numRefIdxL0 = 0;
  EXPECT_TRUE(QelH264DpbDropHeld(&dpb_, current));
  EXPECT_EQ(1, current->stored);
}

TEST_F(H264Dpb, PyramidsAndCrop) {
  Build(1);
  ASSERT_EQ(QEL_H264DPB_Ok, QelH264DpbConstructPyramids(&dpb_, 2, allocator_));
  EXPECT_EQ(8u, dpb_.buffers[0]->smaller->planes.width);
  EXPECT_EQ(4u, dpb_.buffers[0]->smaller->smaller->planes.width);
  EXPECT_EQ(dpb_.buffers[0], dpb_.buffers[0]->smaller->larger);
  EXPECT_EQ(nullptr, dpb_.spare->smaller);
  EXPECT_EQ(3u, QelH264DpbDestructPyramids(&dpb_));
  EXPECT_EQ(nullptr, dpb_.buffers[0]->smaller);
  QelH264DpbSetCrop(&dpb_, 1, 1, 0, 2);
  EXPECT_EQ(12u, dpb_.buffers[0]->planes.windowWidth);
  EXPECT_EQ(12u, dpb_.buffers[0]->planes.windowHeight);
  EXPECT_EQ(2u, dpb_.buffers[0]->planes.windowY);
}

}  // namespace
