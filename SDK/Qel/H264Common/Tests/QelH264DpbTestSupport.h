// A decoded picture buffer of small pictures for the buffer, marking and
// list tests, with helpers that decode reference pictures into it.
#pragma once

#include "H264Common/QelH264Dpb.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <vector>

namespace qel::h264::test {

class DpbFixture : public ::testing::Test {
 protected:
  void Build(QelUint numRefFrames, QelUint maxFrameNum = 16) {
    dpb_.maxFrameNum = maxFrameNum;
    ASSERT_NE(nullptr, QelH264DpbConstruct(&dpb_, numRefFrames, 16, 16, 0, false, 0, allocator_));
  }
  void TearDown() override { QelH264DpbDestruct(&dpb_); }

  // A reference picture decoded with the header's marking.
  QelH264Picture* Decode(QelInt frameNum, const QelH264SliceHeader& header, QelInt* result = nullptr,
                         QelBool storeBase = false) {
    QelH264Picture* picture = QelH264DpbGetFreePicture(&dpb_, frameNum, true, false, 0, nullptr);
    EXPECT_NE(nullptr, picture);
    if (picture == nullptr) return nullptr;
    picture->poc = 2 * frameNum;
    QelBool saw = false;
    const QelInt r = QelH264DpbMarkDecodedPicture(&dpb_, &header, picture, true, storeBase, &saw);
    if (result != nullptr) *result = r;
    return picture;
  }
  QelH264Picture* Decode(QelInt frameNum) { return Decode(frameNum, QelH264SliceHeader{}); }

  std::vector<QelInt> ShortTermFrameNums() const {
    std::vector<QelInt> out;
    for (QelUint i = 0; i < dpb_.numShortTerm; ++i) out.push_back(dpb_.shortTerm[i]->frameNum);
    return out;
  }
  std::vector<QelInt> LongTermIndices() const {
    std::vector<QelInt> out;
    for (QelUint i = 0; i < dpb_.numLongTerm; ++i) out.push_back(dpb_.longTerm[i]->longTermFrameIdx);
    return out;
  }
  std::vector<QelH264Picture*> List0() const {
    return std::vector<QelH264Picture*>(dpb_.refPicList0, dpb_.refPicList0 + dpb_.numRefIdxL0);
  }

  qel::test::CountingAllocator allocator_;
  QelH264Dpb dpb_{};
};

}  // namespace qel::h264::test
