#include "Support/QelTestAllocators.h"
#include "Utils/QelTileLayout.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;
using Rects = std::vector<std::vector<QelInt>>;

Rects Of(const QelRect* rectangles, QelUint n) {
  Rects result;
  for (QelUint i = 0; i < n; ++i) {
    result.push_back({rectangles[i].left, rectangles[i].top, rectangles[i].right, rectangles[i].bottom});
  }
  return result;
}

// A 16 : 9 layout without cropping, preferring complete templates.
struct Layout {
  QelTileLayout layout{};
  explicit Layout(QelAllocator* allocator, bool groupMode = false, QelUint widthUnit = 16, QelUint heightUnit = 9,
                  QelUint widthCrop = 0) {
    QelTileLayoutConstruct(&layout, widthUnit, heightUnit, widthCrop, 0, groupMode, false, true, allocator);
  }
  ~Layout() { QelTileLayoutDestruct(&layout); }
  QelTileLayout* get() { return &layout; }
  Rects Compute(QelUint n, QelUint big, QelUint width, QelUint height) {
    QelRect rectangles[QEL_TILE_MAX_COUNT];
    EXPECT_TRUE(QelTileLayoutCompute(&layout, n, big, width, height, rectangles, nullptr));
    return Of(rectangles, n);
  }
};

TEST(QelTileTemplates, TheTableKeepsItsInvariants) {
  const QelUint counts[] = {1,  1,  3, 5, 12, 22, 29, 35, 28, 37, 35, 46, 23, 38, 37, 32,
                            13, 12, 9, 6, 6,  7,  10, 8,  6,  9,  7,  12, 9,  5,  6,  8};
  EXPECT_EQ(QelTileTemplateTable_[0].count, 0u);
  QelUint total = 0;
  for (QelUint n = 1; n <= QEL_TILE_MAX_COUNT; ++n) {
    const QelTileTemplateList& list = QelTileTemplateTable_[n];
    ASSERT_EQ(list.count, counts[n - 1]) << n;
    total += list.count;
    std::set<std::vector<QelUint>> distinct;
    for (QelUint i = 0; i < list.count; ++i) {
      const QelTileTemplate& t = list.templates[i];
      SCOPED_TRACE(testing::Message() << n << " tiles, template " << i);
      EXPECT_LE(t.width, 90u);
      EXPECT_LE(t.height, 41u);
      EXPECT_GE(t.width, t.height);
      EXPECT_EQ(t.normal, 1);
      if (i > 0) {  // ascending grid aspect
        const QelTileTemplate& before = list.templates[i - 1];
        EXPECT_LE(before.width * t.height, t.width * before.height);
      }
      std::vector<bool> covered(t.width * t.height);
      std::vector<QelUint> key{t.width, t.height};
      QelUint area = 0;
      for (QelUint k = 0; k < n; ++k) {
        const QelTileTemplateTile& tile = t.tiles[k];
        ASSERT_GE(tile.size, 1u);
        ASSERT_LE(tile.x + tile.size, t.width);
        ASSERT_LE(tile.y + tile.size, t.height);
        if (k > 0) {
          EXPECT_LE(tile.size, t.tiles[k - 1].size);
        }
        for (QelUint y = tile.y; y < tile.y + tile.size; ++y) {
          for (QelUint x = tile.x; x < tile.x + tile.size; ++x) {
            EXPECT_FALSE(covered[y * t.width + x]) << "overlap at " << x << "," << y;
            covered[y * t.width + x] = true;
          }
        }
        area += tile.size * tile.size;
        key.insert(key.end(), {tile.x, tile.y, tile.size});
      }
      EXPECT_EQ(t.complete, area == t.width * t.height ? 1 : 0);
      EXPECT_TRUE(distinct.insert(key).second) << "duplicate template";
    }
  }
  EXPECT_EQ(total, 517u);
}

TEST(QelTileTemplates, TheRowsForUpToFourTiles) {
  // n, template: width, height, complete, normal, rotated, tiles as (x, y, size).
  const std::vector<std::pair<QelUint, std::vector<QelUint>>> rows = {
      {1, {1, 1, 1, 1, 1, 0, 0, 1}},
      {2, {2, 1, 1, 1, 1, 0, 0, 1, 1, 0, 1}},
      {3, {4, 4, 0, 1, 0, 1, 0, 2, 0, 2, 2, 2, 2, 2}},
      {3, {3, 2, 1, 1, 1, 0, 0, 2, 2, 0, 1, 2, 1, 1}},
      {3, {3, 1, 1, 1, 1, 0, 0, 1, 1, 0, 1, 2, 0, 1}},
      {4, {2, 2, 1, 1, 1, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1}},
      {4, {4, 3, 1, 1, 1, 0, 0, 3, 3, 0, 1, 3, 1, 1, 3, 2, 1}},
      {4, {5, 3, 1, 1, 1, 0, 0, 3, 3, 0, 2, 3, 2, 1, 4, 2, 1}},
      {4, {5, 2, 1, 1, 1, 0, 0, 2, 2, 0, 2, 4, 0, 1, 4, 1, 1}},
      {4, {4, 1, 1, 1, 1, 0, 0, 1, 1, 0, 1, 2, 0, 1, 3, 0, 1}},
  };
  QelUint index[5] = {};
  for (const auto& [n, row] : rows) {
    const QelTileTemplate& t = QelTileTemplateTable_[n].templates[index[n]++];
    std::vector<QelUint> actual{t.width, t.height, t.complete, t.normal, t.rotated};
    for (QelUint k = 0; k < n; ++k) actual.insert(actual.end(), {t.tiles[k].x, t.tiles[k].y, t.tiles[k].size});
    EXPECT_EQ(actual, row) << n << " tiles, template " << index[n] - 1;
  }
}

TEST(QelTileLayout, PlacesTheTilesOfTheExamples) {
  CountingAllocator allocator;
  Layout plain(allocator);
  EXPECT_EQ(plain.Compute(1, 0, 1280, 720), (Rects{{0, 0, 1280, 720}}));
  // The turned 2 x 1 grid scores the same; the tie keeps the unturned one.
  EXPECT_EQ(plain.Compute(2, 0, 1280, 720), (Rects{{0, 180, 640, 540}, {640, 180, 1280, 540}}));
  EXPECT_EQ(plain.Compute(4, 0, 1280, 720),
            (Rects{{0, 0, 640, 360}, {640, 0, 1280, 360}, {0, 360, 640, 720}, {640, 360, 1280, 720}}));
  Layout grouped(allocator, true);
  EXPECT_EQ(grouped.Compute(3, 1, 1280, 720),
            (Rects{{0, 120, 853, 600}, {853, 120, 1280, 360}, {853, 360, 1280, 600}}));
}

TEST(QelTileLayout, AllTilesCountAsOneGroupWithoutAValidBigCount) {
  CountingAllocator allocator;
  Layout grouped(allocator, true);
  for (QelUint n = 1; n <= QEL_TILE_MAX_COUNT; ++n) {
    EXPECT_EQ(grouped.Compute(n, 0, 1920, 1080), grouped.Compute(n, n + 1, 1920, 1080)) << n;
    EXPECT_EQ(grouped.Compute(n, 0, 1920, 1080), grouped.Compute(n, n, 1920, 1080)) << n;
  }
}

TEST(QelTileLayout, TileCountsWithoutTemplatesFail) {
  CountingAllocator allocator;
  Layout layout(allocator);
  QelRect rectangles[40];
  EXPECT_FALSE(QelTileLayoutCompute(layout.get(), 0, 0, 1280, 720, rectangles, nullptr));
  EXPECT_FALSE(QelTileLayoutCompute(layout.get(), 33, 0, 1280, 720, rectangles, nullptr));
}

TEST(QelTileLayout, GroupTestAndGroupOutput) {
  const QelTileTemplateList& three = QelTileTemplateTable_[3];
  EXPECT_FALSE(QelTileTemplateMatchesGroups(&three.templates[0], 3, 0));
  EXPECT_TRUE(QelTileTemplateMatchesGroups(&three.templates[1], 3, 0));
  EXPECT_FALSE(QelTileTemplateMatchesGroups(&three.templates[2], 3, 0));
  EXPECT_TRUE(QelTileTemplateMatchesGroups(&three.templates[2], 3, 2));
  EXPECT_FALSE(QelTileTemplateAllowsOrientation(&three.templates[0], true));
  EXPECT_TRUE(QelTileTemplateAllowsOrientation(&three.templates[0], false));

  // 800 x 270 is exactly the 5 x 3 grid of sizes 3, 2, 1, 1.
  CountingAllocator allocator;
  Layout layout(allocator);
  QelRect rectangles[4];
  QelUint groups[4];
  ASSERT_TRUE(QelTileLayoutCompute(layout.get(), 4, 0, 800, 270, rectangles, groups));
  EXPECT_EQ(Of(rectangles, 4),
            (Rects{{0, 0, 480, 270}, {480, 0, 800, 180}, {480, 180, 640, 270}, {640, 180, 800, 270}}));
  EXPECT_EQ(std::vector<QelUint>(groups, groups + 4), (std::vector<QelUint>{0, 1, 2, 2}));
}

TEST(QelTileLayout, CandidatesRankByGroupThenExactnessThenScoreThenArea) {
  const QelTileCandidate best{false, true, 100, 1000};
  const QelTileCandidate better[] = {{true, false, 1, 1}, {false, true, 101, 1}, {false, true, 100, 1001}};
  const QelTileCandidate worse[] = {{false, false, 999, 9999}, {false, true, 99, 9999}, {false, true, 100, 1000}};
  for (const auto& c : better) EXPECT_TRUE(QelTileLayoutCandidateIsBetter(&c, &best));
  for (const auto& c : worse) EXPECT_FALSE(QelTileLayoutCandidateIsBetter(&c, &best));
  EXPECT_EQ(QelTileLayoutCacheSlot(1, 0), 0u);
  EXPECT_EQ(QelTileLayoutCacheSlot(32, 31), QEL_TILE_CACHE_SLOTS - 1);
}

TEST(QelTileLayout, PlacementInsideARectangle) {
  CountingAllocator allocator;
  Layout grouped(allocator, true);
  const QelRect area{100, 50, 1380, 770};
  QelRect down[3], up[3];
  ASSERT_TRUE(QelTileLayoutComputeInRect(grouped.get(), 3, 1, &area, false, down, nullptr));
  ASSERT_TRUE(QelTileLayoutComputeInRect(grouped.get(), 3, 1, &area, true, up, nullptr));
  EXPECT_EQ(Of(down, 3), (Rects{{100, 170, 953, 650}, {953, 170, 1380, 410}, {953, 410, 1380, 650}}));
  EXPECT_EQ(Of(up, 3), (Rects{{100, 170, 953, 650}, {953, 410, 1380, 650}, {953, 170, 1380, 410}}));
}

// Units far beyond 16 : 9 in size must give the same layouts: nothing overflows.
TEST(QelTileLayout, LargeCellUnitsGiveTheSameLayouts) {
  CountingAllocator allocator;
  Layout small(allocator, true, 16, 9, 20);
  Layout large(allocator, true, 1600000000, 900000000, 20);
  for (QelUint n = 1; n <= QEL_TILE_MAX_COUNT; ++n) {
    for (QelUint big : {0u, 1u, 2u}) {
      EXPECT_EQ(small.Compute(n, big, 3840, 2160), large.Compute(n, big, 3840, 2160)) << n;
      EXPECT_EQ(small.Compute(n, big, 700, 1900), large.Compute(n, big, 700, 1900)) << n;
    }
  }
}

// Every layout keeps its tiles inside the area and apart.
TEST(QelTileLayout, TilesStayInsideTheAreaWithoutOverlapping) {
  CountingAllocator allocator;
  Layout layout(allocator, true, 16, 9, 25);
  for (QelUint n = 1; n <= QEL_TILE_MAX_COUNT; ++n) {
    for (auto [width, height] : {std::pair{1920u, 1080u}, {1080u, 1920u}, {333u, 1000u}, {4000u, 300u}}) {
      const Rects rects = layout.Compute(n, 2, width, height);
      for (QelUint i = 0; i < n; ++i) {
        EXPECT_TRUE(rects[i][0] >= 0 && rects[i][1] >= 0 && rects[i][2] <= QelInt(width) &&
                    rects[i][3] <= QelInt(height))
            << n;
        for (QelUint j = i + 1; j < n; ++j) {
          const bool apart = rects[i][2] <= rects[j][0] || rects[j][2] <= rects[i][0] || rects[i][3] <= rects[j][1] ||
                             rects[j][3] <= rects[i][1];
          EXPECT_TRUE(apart) << n << " tiles " << i << " and " << j;
        }
      }
    }
  }
}

TEST(QelTileTree, AspectHelpers) {
  const QelTileAspect wide = QelTileAspectOfTile(2), tall = QelTileAspectOfTile(0.5), near = QelTileAspectOfTile(1.2);
  EXPECT_DOUBLE_EQ(wide.lowest, 1.4);
  EXPECT_DOUBLE_EQ(wide.highest, 2);
  EXPECT_DOUBLE_EQ(tall.highest, 0.5 * 1.4285714285714286);
  EXPECT_DOUBLE_EQ(near.lowest, 1);
  const QelTileAspect sum = QelTileAspectSideBySide(&wide, &tall);
  EXPECT_DOUBLE_EQ(sum.preferred, 2.5);
  const QelTileAspect stacked = QelTileAspectStacked(&wide, &wide);
  EXPECT_DOUBLE_EQ(stacked.preferred, 1);
  const QelTileAspect flipped = QelTileAspectReciprocal(&wide);
  EXPECT_DOUBLE_EQ(flipped.lowest, 0.5);
  EXPECT_DOUBLE_EQ(flipped.highest, 1 / 1.4);
  // Even split when both prefer the same; clamped to the child's range otherwise.
  EXPECT_DOUBLE_EQ(QelTileAspectSplit(&wide, &wide, 4), 2);
  EXPECT_DOUBLE_EQ(QelTileAspectSplit(&wide, &wide, 6), 2);
  EXPECT_DOUBLE_EQ(QelTileAspectSplit(&wide, &near, 2.5), 1.5);  // the rest at its lowest
  EXPECT_DOUBLE_EQ(QelTileAspectSplitStacked(&wide, &wide, 1), 2);
  EXPECT_DOUBLE_EQ(QelTileMatchScore(1), 1);
  EXPECT_DOUBLE_EQ(QelTileMatchScore(0.5), (4 / 256.0 + 0.5) / 5);
}

TEST(QelTileTree, LaysOutOneToFourTiles) {
  const QelFloat64 video[] = {16 / 9.0, 16 / 9.0, 16 / 9.0, 16 / 9.0};
  QelRect out[4];
  // The fitted aspect becomes the integer ratio F x 100 : 100, truncated: 16 : 9
  // is fitted as 177 : 100, a little narrower than the area.
  ASSERT_TRUE(QelTileLayoutComputeTree(1, 0, 1280, 720, video, nullptr, out));
  EXPECT_EQ(Of(out, 1), (Rects{{3, 0, 1277, 720}}));
  // Side by side the pair is at least 2.4889 : 1, fitted as 248 : 100.
  ASSERT_TRUE(QelTileLayoutComputeTree(2, 0, 1280, 720, video, nullptr, out));
  EXPECT_EQ(Of(out, 2), (Rects{{0, 102, 640, 618}, {640, 102, 1280, 618}}));
  // Interchangeable tiles keep the order they had.
  const QelRect previous[] = {{640, 0, 1280, 10}, {0, 0, 640, 10}};
  ASSERT_TRUE(QelTileLayoutComputeTree(2, 0, 1280, 720, video, previous, out));
  EXPECT_EQ(Of(out, 2), (Rects{{640, 102, 1280, 618}, {0, 102, 640, 618}}));
  for (QelUint n = 1; n <= 4; ++n) {
    ASSERT_TRUE(QelTileLayoutComputeTree(n, 1, 1920, 1080, video, nullptr, out));
    QelInt64 area = 0;
    for (QelUint i = 0; i < n; ++i) {
      EXPECT_TRUE(out[i].left >= 0 && out[i].top >= 0 && out[i].right <= 1920 && out[i].bottom <= 1080);
      EXPECT_GT(out[i].right - out[i].left, 0);
      area += QelInt64{out[i].right - out[i].left} * (out[i].bottom - out[i].top);
    }
    EXPECT_LE(area, 1920 * 1080);
  }
  EXPECT_FALSE(QelTileLayoutComputeTree(0, 0, 1280, 720, video, nullptr, out));
  EXPECT_FALSE(QelTileLayoutComputeTree(5, 0, 1280, 720, video, nullptr, out));
}

struct Advice {
  QelUint width, height;
};

Advice Advise(QelTileLayout* layout, QelUint n, Advice size, Advice minimum, Advice maximum, bool keepWidth,
              bool keepHeight) {
  QelTileLayoutAdviseSize(layout, n, 0, &size.width, &size.height, 16, 9, minimum.width, minimum.height, maximum.width,
                          maximum.height, keepWidth, keepHeight);
  return size;
}

TEST(QelTileAdviser, MovesSizesToAspectsATemplateCanFill) {
  CountingAllocator allocator;
  Layout layout(allocator);
  const Advice none{0, 0}, huge{100000, 100000};
  const struct {
    QelUint n;
    Advice size, minimum;
    bool keepWidth, keepHeight;
    Advice advised;
  } cases[] = {
      {1, {1280, 720}, none, false, false, {1280, 720}},       {1, {1280, 100}, none, true, false, {1280, 720}},
      {1, {1280, 100}, none, false, true, {177, 100}},  // rounded into the interval
      {1, {1280, 100}, {0, 1000}, true, false, {1778, 1000}},  {1, {1000, 1000}, none, false, false, {1188, 668}},
      {1, {1000, 1000}, {1500, 0}, false, false, {1501, 844}},  // counted up onto the bound
      {2, {2560, 720}, none, false, false, {2560, 720}},       {0, {5, 7}, none, true, false, {5, 7}},
  };
  for (const auto& c : cases) {
    const Advice advised = Advise(layout.get(), c.n, c.size, c.minimum, huge, c.keepWidth, c.keepHeight);
    EXPECT_EQ(advised.width, c.advised.width) << c.n << " " << c.size.width << "x" << c.size.height;
    EXPECT_EQ(advised.height, c.advised.height) << c.n << " " << c.size.width << "x" << c.size.height;
  }
  const Advice capped = Advise(layout.get(), 1, {4000, 100}, none, {100000, 1000}, true, false);
  EXPECT_EQ(capped.width, 1777u);
  EXPECT_EQ(capped.height, 1000u);
}

TEST(QelTileAdviser, WithoutMemoryItLeavesTheSize) {
  RefusingAllocator allocator(1);
  Layout layout(allocator);
  const Advice advised = Advise(layout.get(), 1, {1000, 1000}, {0, 0}, {9999, 9999}, false, false);
  EXPECT_EQ(advised.width, 1000u);
  EXPECT_EQ(advised.height, 1000u);
}

}  // namespace
