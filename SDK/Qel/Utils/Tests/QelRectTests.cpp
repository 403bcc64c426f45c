#include "Utils/QelRect.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

bool Same(const QelRect& a, const QelRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(QelRect, IntersectionOverlapAndUnion) {
  const struct {
    QelRect a, b, intersection;
    bool overlaps;
    QelRect both;
  } cases[] = {
      {{0, 0, 10, 10}, {20, 20, 30, 30}, {20, 20, 20, 20}, false, {0, 0, 30, 30}},
      {{0, 0, 10, 10}, {5, 5, 15, 15}, {5, 5, 10, 10}, true, {0, 0, 15, 15}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {10, 0, 10, 10}, false, {0, 0, 20, 10}},  // touching edges
      {{-5, -5, 5, 5}, {0, -10, 1, 0}, {0, -5, 1, 0}, true, {-5, -10, 5, 5}},
      {{0, 0, 0, 0}, {3, 3, 4, 4}, {3, 3, 3, 3}, false, {0, 0, 4, 4}},  // empty inputs still count
  };
  for (const auto& c : cases) {
    QelRect out;
    QelRectIntersect(&c.a, &c.b, &out);
    EXPECT_TRUE(Same(out, c.intersection));
    EXPECT_EQ(QelRectIntersects(&c.a, &c.b), c.overlaps);
    EXPECT_EQ(QelRectIntersects(&c.b, &c.a), c.overlaps);
    QelRectUnion(&c.a, &c.b, &out);
    EXPECT_TRUE(Same(out, c.both));
  }
}

TEST(QelRect, SubtractionKeepsTheLargestPiece) {
  const struct {
    QelRect r, cut;
    bool kept;
    QelRect piece;
  } cases[] = {
      {{0, 0, 30, 30}, {10, 10, 20, 20}, true, {0, 0, 30, 10}},  // four equal bands: the one above
      {{0, 0, 30, 30}, {-5, -5, 35, 35}, false, {0, 0, 30, 30}},
      {{0, 0, 30, 30}, {0, 0, 30, 10}, true, {0, 10, 30, 30}},
      {{0, 0, 30, 30}, {0, 0, 5, 30}, true, {5, 0, 30, 30}},
      {{0, 0, 30, 30}, {25, 0, 40, 30}, true, {0, 0, 25, 30}},
      {{0, 0, 30, 30}, {40, 40, 50, 50}, true, {0, 0, 30, 30}},
      // Areas beyond 32 bits: 3e9 above the cut against 1e9 left of it.
      {{0, 0, 100000, 100000}, {10000, 30000, 100000, 100000}, true, {0, 0, 100000, 30000}},
  };
  for (const auto& c : cases) {
    QelRect r = c.r;
    EXPECT_EQ(QelRectSubtract(&r, &c.cut) != nullptr, c.kept);
    EXPECT_TRUE(Same(r, c.piece)) << r.left << " " << r.top << " " << r.right << " " << r.bottom;
  }
}

TEST(QelRect, AspectFitsAroundTheCentre) {
  const struct {
    QelRect r;
    QelUint w, h;
    bool inside;
    QelRect fitted;
  } cases[] = {
      {{0, 0, 1920, 1080}, 4, 3, true, {240, 0, 1680, 1080}},
      {{0, 0, 1920, 1080}, 4, 3, false, {0, -180, 1920, 1260}},
      {{0, 0, 1280, 720}, 32, 9, true, {0, 180, 1280, 540}},
      {{0, 0, 100, 100}, 0, 3, true, {0, 0, 100, 100}},
      {{0, 0, 100, 100}, 3, 0, false, {0, 0, 100, 100}},
      // Products beyond 32 bits.
      {{0, 0, 1920, 1080}, 4000000000u, 3000000000u, true, {240, 0, 1680, 1080}},
  };
  for (const auto& c : cases) {
    QelRect r = c.r;
    QelRectFitAspectRatio(&r, c.w, c.h, c.inside);
    EXPECT_TRUE(Same(r, c.fitted)) << r.left << " " << r.top << " " << r.right << " " << r.bottom;
  }
}

TEST(QelRect, ScalingRoundsHalfAwayFromZero) {
  EXPECT_EQ(QelIntScale(3, 0.5f), 2);
  EXPECT_EQ(QelIntScale(-3, 0.5f), -2);
  EXPECT_EQ(QelIntScale(10, 0.25f), 3);
  EXPECT_EQ(QelIntScale(0, 7.0f), 0);
  EXPECT_EQ(QelIntScale(INT32_MAX, 4.0f), INT32_MAX);
  EXPECT_EQ(QelIntScale(INT32_MIN, 4.0f), INT32_MIN);
  QelRect r{1, -1, 3, 5}, out;
  QelRectScaleTo(&r, &out, 1.5f);
  EXPECT_TRUE(Same(out, {2, -2, 5, 8}));
  QelRectScale(&r, 2.0f);
  EXPECT_TRUE(Same(r, {2, -2, 6, 10}));
}

}  // namespace
