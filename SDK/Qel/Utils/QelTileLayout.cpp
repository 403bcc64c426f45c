#include "Utils/QelTileLayout.h"

#include "Utils/Private/QelRectFit.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

using Wide = unsigned __int128;

QelUint KeepFromCrop(QelUint cropPercent) { return cropPercent >= 100 ? 0 : 100 - cropPercent; }

QelUint LastBigIndex(QelUint n, QelUint bigCount) { return bigCount >= 1 && bigCount <= n ? bigCount - 1 : n - 1; }

QelUint64 SaturatingAdd(QelUint64 a, QelUint64 b) {
  QelUint64 sum;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

// The settings of one orientation: a turned template sees the area, the cell
// units and the keep percentages exchanged.
struct Orientation {
  bool rotated;
  QelUint64 width, height;
  QelUint64 cellWidthUnit, cellHeightUnit;
  QelUint64 widthKeep, heightKeep;
};

Orientation OrientationOf(const QelTileLayout* layout, bool rotated, QelUint width, QelUint height) {
  Orientation o{rotated,           width, height, layout->cellWidthUnit, layout->cellHeightUnit, layout->widthKeep,
                layout->heightKeep};
  if (rotated) {
    std::swap(o.width, o.height);
    std::swap(o.cellWidthUnit, o.cellHeightUnit);
    std::swap(o.widthKeep, o.heightKeep);
  }
  return o;
}

struct Best {
  QelTileCandidate candidate;
  const QelTileTemplate* tileTemplate;
  bool rotated;
  QelRect area;
};

// Fits the template into the area (steps of at most the keep percentages'
// crop) and scores it.
Best Evaluate(const QelTileLayout* layout, const QelTileTemplate* t, const Orientation& o, QelUint c, QelUint n,
              bool groupMatch) {
  const QelUint64 j = t->width * o.cellWidthUnit;  // template aspect j : k
  const QelUint64 k = t->height * o.cellHeightUnit;
  QelRect r{0, 0, static_cast<QelInt>(o.width), static_cast<QelInt>(o.height)};
  bool exact = false;
  if (Wide{k} * 100 * o.width < Wide{j} * o.widthKeep * o.height) {
    QelRectFitAspectRatioWide_(&r, j * o.widthKeep, k * 100, true);  // too wide even with the width cut
  } else if (Wide{k} * o.heightKeep * o.width > Wide{j} * 100 * o.height) {
    QelRectFitAspectRatioWide_(&r, j * 100, k * o.heightKeep, true);  // too tall even with the height cut
  } else {
    exact = layout->preferComplete && t->complete;
  }
  const QelUint64 dx = static_cast<QelUint64>(QelInt64{r.right} - r.left);
  const QelUint64 dy = static_cast<QelUint64>(QelInt64{r.bottom} - r.top);
  auto room = [&](QelUint size) { return (dx * size / t->width) * (dy * size / t->height); };
  QelUint64 score = room(t->tiles[c].size);
  if (c != n - 1) score = SaturatingAdd(score, room(t->tiles[n - 1].size) / 10);
  return {{groupMatch, exact, score, dx * dy}, t, o.rotated, r};
}

void WriteRectangles(const Best& best, QelUint n, QelRect* rectangles) {
  const QelTileTemplate* t = best.tileTemplate;
  const QelRect& r = best.area;
  const QelUint64 dx = static_cast<QelUint64>(QelInt64{r.right} - r.left);
  const QelUint64 dy = static_cast<QelUint64>(QelInt64{r.bottom} - r.top);
  for (QelUint i = 0; i < n; ++i) {
    const QelTileTemplateTile& tile = t->tiles[i];
    const auto along = [](QelInt origin, QelUint64 side, QelUint64 cells, QelUint64 at) {
      return static_cast<QelInt>(origin + static_cast<QelInt64>(at * side / cells));
    };
    const QelInt left = along(r.left, dx, t->width, tile.x);
    const QelInt right = along(r.left, dx, t->width, tile.x + tile.size);
    const QelInt top = along(r.top, dy, t->height, tile.y);
    const QelInt bottom = along(r.top, dy, t->height, tile.y + tile.size);
    // A turned template was laid out with the axes exchanged.
    rectangles[i] = best.rotated ? QelRect{top, left, bottom, right} : QelRect{left, top, right, bottom};
  }
}

}  // namespace

QelTileLayout* QelTileLayoutConstruct(QelTileLayout* layout, QelUint cellWidthUnit, QelUint cellHeightUnit,
                                      QelUint widthCropPercent, QelUint heightCropPercent, QelBool groupMode,
                                      QelBool useOrientationFlags, QelBool preferComplete, QelAllocator* allocator) {
  layout->cellWidthUnit = cellWidthUnit;
  layout->cellHeightUnit = cellHeightUnit;
  layout->widthKeep = KeepFromCrop(widthCropPercent);
  layout->heightKeep = KeepFromCrop(heightCropPercent);
  layout->groupMode = groupMode;
  layout->useOrientationFlags = useOrientationFlags;
  layout->preferComplete = preferComplete;
  layout->allocator = allocator;
  std::fill(std::begin(layout->intervals), std::end(layout->intervals), nullptr);
  std::fill(std::begin(layout->intervalCounts), std::end(layout->intervalCounts), 0);
  return layout;
}

QelBool QelTileTemplateMatchesGroups(const QelTileTemplate* tileTemplate, QelUint n, QelUint lastBigIndex) {
  const QelTileTemplateTile* s = tileTemplate->tiles;
  const QelUint c = lastBigIndex;
  return (c == 0 || s[0].size == s[c].size) && (c + 1 >= n - 1 || s[c + 1].size == s[n - 1].size) &&
         (c + 1 >= n || s[c].size != s[c + 1].size);
}

QelBool QelTileTemplateAllowsOrientation(const QelTileTemplate* tileTemplate, QelBool rotated) {
  return (rotated ? tileTemplate->rotated : tileTemplate->normal) != 0;
}

QelBool QelTileLayoutCandidateIsBetter(const QelTileCandidate* candidate, const QelTileCandidate* best) {
  if (candidate->groupMatch != best->groupMatch) return candidate->groupMatch;
  if (candidate->exact != best->exact) return candidate->exact;
  if (candidate->score != best->score) return candidate->score > best->score;
  return candidate->area > best->area;
}

QelUint QelTileLayoutCacheSlot(QelUint n, QelUint lastBigIndex) { return lastBigIndex + n * (n - 1) / 2; }

QelBool QelTileLayoutCompute(const QelTileLayout* layout, QelUint n, QelUint bigCount, QelUint width, QelUint height,
                             QelRect* rectangles, QelUint* groups) {
  if (n == 0 || n > QEL_TILE_MAX_COUNT) return false;
  const QelTileTemplateList& list = QelTileTemplateTable_[n];
  const QelUint c = LastBigIndex(n, bigCount);
  Best best{};
  bool found = false;
  for (const QelTileTemplate* t = list.templates; t != list.templates + list.count; ++t) {
    const bool groupMatch = layout->groupMode && QelTileTemplateMatchesGroups(t, n, c);
    // Once a matching template has won, the others cannot beat it.
    if (layout->groupMode && found && best.candidate.groupMatch && !groupMatch) continue;
    for (const bool rotated : {false, true}) {
      if (layout->useOrientationFlags && !QelTileTemplateAllowsOrientation(t, rotated)) continue;
      const Best candidate = Evaluate(layout, t, OrientationOf(layout, rotated, width, height), c, n, groupMatch);
      if (!found || QelTileLayoutCandidateIsBetter(&candidate.candidate, &best.candidate)) {
        best = candidate;
        found = true;
      }
    }
  }
  if (!found) return false;
  WriteRectangles(best, n, rectangles);
  if (groups != nullptr) {
    QelUint group = 0;
    for (QelUint i = 0; i < n; ++i) {
      if (i != 0 && best.tileTemplate->tiles[i].size != best.tileTemplate->tiles[i - 1].size) ++group;
      groups[i] = group;
    }
  }
  return true;
}

QelBool QelTileLayoutComputeInRect(const QelTileLayout* layout, QelUint n, QelUint bigCount, const QelRect* area,
                                   QelBool flipVertical, QelRect* rectangles, QelUint* groups) {
  const auto side = [](QelInt low, QelInt high) {
    return high > low ? static_cast<QelUint>(QelInt64{high} - low) : 0u;
  };
  if (!QelTileLayoutCompute(layout, n, bigCount, side(area->left, area->right), side(area->top, area->bottom),
                            rectangles, groups)) {
    return false;
  }
  for (QelUint i = 0; i < n; ++i) {
    const QelRect r = rectangles[i];
    rectangles[i] =
        flipVertical ? QelRect{area->left + r.left, area->bottom - r.bottom, area->left + r.right, area->bottom - r.top}
                     : QelRect{area->left + r.left, area->top + r.top, area->left + r.right, area->top + r.bottom};
  }
  return true;
}
