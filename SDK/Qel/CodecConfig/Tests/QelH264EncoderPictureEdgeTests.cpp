// The coded picture's extra columns and rows repeat the picture's edge, in
// all three planes, and stay inside them.
#include "CodecConfig/QelH264EncoderPictureEdge.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A 4:2:0 picture whose every sample is its own position, in planes with a
// margin on the right and at the bottom.
struct EdgePicture {
  static constexpr QelUint kWidth = 8, kHeight = 6, kStride = 12, kRows = 10;
  std::vector<QelUint8> planes[3];
  QelVideoPlane described[3];

  EdgePicture() {
    for (int i = 0; i < 3; ++i) {
      const QelUint stride = i == 0 ? kStride : kStride / 2;
      const QelUint rows = i == 0 ? kRows : kRows / 2;
      planes[i].assign(stride * rows, 0xEE);
      for (QelUint y = 0; y < (i == 0 ? kHeight : kHeight / 2); ++y) {
        for (QelUint x = 0; x < (i == 0 ? kWidth : kWidth / 2); ++x)
          planes[i][y * stride + x] = static_cast<QelUint8>(16 * y + x + i);
      }
      QelVideoPlaneConstruct(&described[i], planes[i].data(), planes[i].size(), i == 0 ? kWidth : kWidth / 2,
                             i == 0 ? kHeight : kHeight / 2, stride, 0);
    }
  }
  QelUint8* At(int plane, QelUint x, QelUint y) { return planes[plane].data() + y * described[plane].pitch + x; }
};

TEST(QelH264EncoderPictureEdge, RightColumnsRepeatEachRowsLastSample) {
  const struct { QelUint columns, rows; } cases[] = {{4, 6}, {0, 6}, {4, 0}, {1, 1}, {2, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << " by " << c.rows);
    EdgePicture p;
    const EdgePicture before;
    QelH264EncoderExtendPictureRight(p.At(0, 8, 0), p.At(1, 4, 0), p.At(2, 4, 0), 12, 6, 6, c.columns, c.rows);
    for (int i = 0; i < 3; ++i) {
      const QelUint stride = i == 0 ? 12 : 6, edge = i == 0 ? 8 : 4;
      const QelUint columns = i == 0 ? c.columns : c.columns / 2, rows = i == 0 ? c.rows : c.rows / 2;
      for (QelUint y = 0; y < (i == 0 ? 10u : 5u); ++y) {
        for (QelUint x = 0; x < stride; ++x) {
          const bool filled = x >= edge && x < edge + columns && y < rows;
          EXPECT_EQ(p.planes[i][y * stride + x],
                    filled ? before.planes[i][y * stride + edge - 1] : before.planes[i][y * stride + x])
              << i << " " << x << "," << y;
        }
      }
    }
  }
}

TEST(QelH264EncoderPictureEdge, BottomRowsRepeatTheLastRow) {
  EdgePicture p;
  const EdgePicture before;
  QelH264EncoderExtendPictureBottom(p.At(0, 0, 6), p.At(1, 0, 3), p.At(2, 0, 3), 12, 6, 6, 3, 8);
  for (QelUint y = 6; y < 9; ++y) {
    for (QelUint x = 0; x < 8; ++x) EXPECT_EQ(p.planes[0][y * 12 + x], before.planes[0][5 * 12 + x]) << x << "," << y;
  }
  EXPECT_EQ(p.planes[0][9 * 12], 0xEE);
  for (int i = 1; i < 3; ++i) {
    for (QelUint x = 0; x < 4; ++x) EXPECT_EQ(p.planes[i][3 * 6 + x], before.planes[i][2 * 6 + x]);
    EXPECT_EQ(p.planes[i][4 * 6], 0xEE);
  }
}

TEST(QelH264EncoderPictureEdge, AreasBeyondThePlanesChangeNothing) {
  const struct {
    bool right;
    QelUint x, y, count, length;
    bool done;
  } cases[] =
      {
          {true, 8, 0, 4, 10, true},  {true, 8, 0, 5, 10, false},  {true, 8, 1, 4, 10, false},
          {false, 0, 6, 4, 12, true}, {false, 0, 6, 5, 12, false}, {false, 4, 6, 4, 12, false},
          {true, 0, 0, 4, 2, false},  // the sample to repeat lies before the plane
      };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.right << " " << c.x << "," << c.y << " " << c.count << " " << c.length);
    EdgePicture p;
    const EdgePicture before;
    QelUint8* luma = p.At(0, c.x, c.y);
    QelUint8* cb = p.At(1, c.x / 2, c.y / 2);
    QelUint8* cr = p.At(2, c.x / 2, c.y / 2);
    const QelBool done = c.right
                             ? QelH264EncoderExtendPictureRightInPlanes(p.described, luma, cb, cr, c.count, c.length)
                             : QelH264EncoderExtendPictureBottomInPlanes(p.described, luma, cb, cr, c.count, c.length);
    EXPECT_EQ(done, c.done);
    if (!c.done) {
      for (int i = 0; i < 3; ++i) EXPECT_EQ(p.planes[i], before.planes[i]);
    }
  }
}

}  // namespace
