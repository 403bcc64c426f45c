// Reference picture lists as worked cases of H.264 8.2.4 (P and B
// initialisation, the swap of equal B lists, modification commands and
// their failures) and the encoder's temporal structures: which buffer a
// picture takes and which commands it writes.
#include "H264Common/QelH264Dpb.h"
#include "H264Common/Tests/QelH264DpbTestSupport.h"

#include <gtest/gtest.h>

namespace {

using qel::h264::test::DpbFixture;

class H264DpbLists : public DpbFixture {
 protected:
  // Short-term frames 0, 2, 3, 4 and frame 1 long-term with index 0; the
  // picture order count of frame f is 2 f.
  void BuildReferences() {
    Build(5);
    for (QelInt f = 0; f < 4; ++f) frames_[f] = Decode(f);
    QelH264SliceHeader toLong{};
    toLong.marking.adaptiveMarking = 1;
    toLong.marking.ops[0] = 3;
    toLong.marking.differenceOfPicNumsMinus1[0] = 2;  // 4 - 2 - 1 = 1
    frames_[4] = Decode(4, toLong);
    ASSERT_EQ((std::vector<QelInt>{0, 2, 3, 4}), ShortTermFrameNums());
    ASSERT_EQ((std::vector<QelInt>{0}), LongTermIndices());
  }
  std::vector<QelInt> Frames(QelH264Picture* const* list, QelUint n) const {
    std::vector<QelInt> out;
    for (QelUint i = 0; i < n; ++i) out.push_back(list[i]->frameNum);
    return out;
  }
  QelH264Picture* frames_[5] = {};
};

TEST_F(H264DpbLists, PListNewestFirstThenLongTerm) {
  BuildReferences();
  QelH264DpbInitRefLists(&dpb_, false, false, 10);
  EXPECT_EQ((std::vector<QelInt>{4, 3, 2, 0, 1}), Frames(dpb_.refPicList0, dpb_.numRefIdxL0));
}

TEST_F(H264DpbLists, BListsAroundTheCurrentPictureOrderCount) {
  BuildReferences();
  QelH264DpbInitRefLists(&dpb_, false, true, 5);
  EXPECT_EQ((std::vector<QelInt>{2, 0, 3, 4, 1}), Frames(dpb_.refPicList0, dpb_.numRefIdxL0));
  EXPECT_EQ((std::vector<QelInt>{3, 4, 2, 0, 1}), Frames(dpb_.refPicList1, dpb_.numRefIdxL1));
  QelH264DpbInitRefLists(&dpb_, false, true, 100);  // everything before: equal lists, list 1 swapped
  EXPECT_EQ((std::vector<QelInt>{4, 3, 2, 0, 1}), Frames(dpb_.refPicList0, dpb_.numRefIdxL0));
  EXPECT_EQ((std::vector<QelInt>{3, 4, 2, 0, 1}), Frames(dpb_.refPicList1, dpb_.numRefIdxL1));
}

TEST_F(H264DpbLists, ModificationCommands) {
  BuildReferences();
  QelH264SliceHeader header{};
  auto& mod = header.listModification;
  mod.numRefIdxActiveMinus1[0] = 4;
  mod.modificationFlag[0] = 1;
  mod.modificationIdc[0][0] = QEL_H264MODIFICATION_Subtract;
  mod.absDiffPicNumMinus1[0][0] = 2;  // 5 - 3 = 2
  mod.modificationIdc[0][1] = QEL_H264MODIFICATION_LongTerm;
  mod.longTermPicNum[0][1] = 0;
  mod.modificationIdc[0][2] = QEL_H264MODIFICATION_End;
  QelH264DpbInitRefLists(&dpb_, false, false, 10);
  ASSERT_EQ(QEL_H264DPB_Ok, QelH264DpbModifyRefLists(&dpb_, &header, 5, false, false));
  EXPECT_EQ((std::vector<QelInt>{2, 1, 4, 3, 0}), Frames(dpb_.refPicList0, dpb_.numRefIdxL0));
  // A command naming a frame that is not there.
  mod.modificationIdc[0][0] = QEL_H264MODIFICATION_Add;
  mod.absDiffPicNumMinus1[0][0] = 1;  // 5 + 2 = 7
  QelH264DpbInitRefLists(&dpb_, false, false, 10);
  EXPECT_EQ(QEL_H264DPB_BrokenReferences, QelH264DpbModifyRefLists(&dpb_, &header, 5, false, false));
  EXPECT_EQ(frames_[0], dpb_.refPicList0[0]);
  EXPECT_EQ(4u, dpb_.numRefIdxL0);
  mod.modificationIdc[0][0] = 4;  // not a command of the syntax
  QelH264DpbInitRefLists(&dpb_, false, false, 10);
  EXPECT_EQ(QEL_H264DPB_BrokenReferences, QelH264DpbModifyRefLists(&dpb_, &header, 5, false, false));
}

TEST_F(H264DpbLists, DecoderModeLimitsTheLists) {
  BuildReferences();
  QelH264Picture* current = QelH264DpbGetFreePicture(&dpb_, 5, true, false, 0, nullptr);
  QelH264SliceHeader header{};
  header.listModification.numRefIdxActiveMinus1[0] = 4;
  ASSERT_EQ(QEL_H264DPB_Ok,
            QelH264DpbSetUpRefLists(&dpb_, 1, &header, current, 5, false, false, false, false, false, false, 2));
  EXPECT_EQ((std::vector<QelInt>{4, 3}), Frames(dpb_.refPicList0, dpb_.numRefIdxL0));
  EXPECT_EQ(QEL_H264DPB_Ok,
            QelH264DpbSetUpRefLists(&dpb_, 7, &header, current, 5, false, false, false, false, false, false, 2));
}

TEST_F(H264DpbLists, NumberOfReferenceFrames) {
  struct Case {
    QelUint kind, base;
    QelBool extra;
    QelUint expected;
  } cases[] = {{4, 2, true, 5},  {3, 2, false, 3}, {3, 2, true, 4},  {2, 2, true, 3},
               {2, 2, false, 2}, {1, 3, true, 3},  {4, 2, false, 3}, {9, 7, true, 2}};
  for (const Case& c : cases) EXPECT_EQ(c.expected, QelH264DpbGetNumRefFrames(c.kind, c.base, c.extra)) << c.kind;
}

TEST_F(H264DpbLists, TwoLevelsPredictFromTheLastBasePicture) {
  Build(3);
  QelInt frameNum = 0;
  QelH264Picture* lastLevel0 = nullptr;
  for (QelUint count = 0; count < 5; ++count) {
    QelH264SliceHeader header{};
    QelH264Picture* picture = QelH264DpbSelectPictureForEncoding(&dpb_, 2, &header, count, frameNum, true,
                                                                 count == 0 ? 3 : 0, false, false, false, false);
    ASSERT_NE(nullptr, picture);
    EXPECT_EQ(count % 2, picture->temporalLevel);
    if (count % 2 == 1) {
      EXPECT_EQ(dpb_.spare, picture);  // odd pictures are no references
      continue;
    }
    QelH264DpbMarkEncodedPicture(&dpb_, 2, &header, picture);
    lastLevel0 = picture;
    ++frameNum;
  }
  QelH264SliceHeader header{};
  QelH264Picture* current =
      QelH264DpbSelectPictureForEncoding(&dpb_, 2, &header, 5, frameNum, true, 0, true, false, false, false);
  ASSERT_EQ(QEL_H264DPB_Ok,
            QelH264DpbSetUpRefLists(&dpb_, 2, &header, current, 5, false, false, false, false, false, false, 1));
  EXPECT_EQ((std::vector<QelH264Picture*>{lastLevel0}), List0());
  EXPECT_EQ(0, header.listModification.modificationFlag[0]);
  ASSERT_EQ(QEL_H264DPB_Ok,
            QelH264DpbSetUpRefLists(&dpb_, 2, &header, current, 5, false, false, false, false, false, false, 2));
  EXPECT_EQ(2u, dpb_.numRefIdxL0);
  EXPECT_EQ(lastLevel0, dpb_.refPicList0[0]);
  EXPECT_EQ(1, header.listModification.modificationFlag[0]);
  EXPECT_EQ(0, header.listModification.absDiffPicNumMinus1[0][0]);  // 3 - 2 - 1
  EXPECT_EQ(0, header.listModification.absDiffPicNumMinus1[0][1]);  // 2 - 1 - 1
  EXPECT_EQ(QEL_H264MODIFICATION_End, header.listModification.modificationIdc[0][2]);
}

TEST_F(H264DpbLists, LongTermRefreshPictures) {
  dpb_.maxFrameNum = 16;
  ASSERT_NE(nullptr, QelH264DpbConstruct(&dpb_, 4, 16, 16, 0, true, 2, allocator_));
  // A refresh picture before any long-term index exists: no MMCO 2 for
  // an entry that is not there.
  QelH264SliceHeader header{};
  QelH264Picture* first =
      QelH264DpbSelectPictureForEncoding(&dpb_, 4, &header, 0, 0, true, 1, false, true, true, false);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ((std::vector<QelUint8>{4, 6, 0}), std::vector<QelUint8>(header.marking.ops, header.marking.ops + 3));
  EXPECT_EQ(2, header.marking.maxLongTermFrameIdxPlus1[0]);
  EXPECT_EQ(0, header.marking.longTermFrameIdx[1]);
  QelH264DpbMarkEncodedPicture(&dpb_, 4, &header, first);
  EXPECT_EQ(0, dpb_.lastLongTermFrameIdx);
  EXPECT_EQ((std::vector<QelInt>{0}), LongTermIndices());
  // The next refresh takes index 1 and removes the old one.
  for (QelInt f = 1; f < 4; ++f) {
    QelH264SliceHeader h{};
    QelH264Picture* p = QelH264DpbSelectPictureForEncoding(&dpb_, 4, &h, f, f, true, 0, true, false, true, false);
    ASSERT_NE(nullptr, p);
    QelH264DpbMarkEncodedPicture(&dpb_, 4, &h, p);
  }
  header = {};
  QelH264Picture* second =
      QelH264DpbSelectPictureForEncoding(&dpb_, 4, &header, 4, 4, true, 1, false, true, true, false);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ((std::vector<QelUint8>{4, 6, 2, 0}), std::vector<QelUint8>(header.marking.ops, header.marking.ops + 4));
  EXPECT_EQ(1, header.marking.longTermFrameIdx[1]);
  EXPECT_EQ(0, header.marking.longTermPicNum[2]);
  QelH264DpbMarkEncodedPicture(&dpb_, 4, &header, second);
  EXPECT_EQ((std::vector<QelInt>{1}), LongTermIndices());
  EXPECT_EQ(1, dpb_.lastLongTermFrameIdx);
}

}  // namespace
