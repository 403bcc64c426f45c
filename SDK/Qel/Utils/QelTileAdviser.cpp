// The size adviser: per (tile count, last big index) the aspect intervals
// that some template can fill, built on first use and cached in the layout,
// and the moves of a proposed size into them.
#include "Utils/QelTileLayout.h"

#include <algorithm>
#include <cmath>

namespace {

using Wide = unsigned __int128;

constexpr QelUint64 kLargestSide = UINT32_MAX;

QelTileAspectBound Bound(QelUint64 numerator, QelUint64 denominator) {
  const auto n = static_cast<QelFloat64>(numerator);
  const auto d = static_cast<QelFloat64>(denominator);
  return {numerator, denominator, n * n + d * d};
}

// width / height against a bound, exactly: negative below, 0 on, positive above.
int CompareAspect(QelUint64 width, QelUint64 height, const QelTileAspectBound& b) {
  const Wide left = Wide{width} * b.denominator;
  const Wide right = Wide{height} * b.numerator;
  return left < right ? -1 : (left > right ? 1 : 0);
}

// a / b against c / d with a bound's unbounded denominator 0 reading as infinite.
bool NotAbove(const QelTileAspectBound& a, const QelTileAspectBound& b) {
  return Wide{a.numerator} * b.denominator <= Wide{b.numerator} * a.denominator;
}

// How closely (width, height) points along the bound: the squared length of
// its projection onto the bound's direction.
QelFloat64 Closeness(QelUint64 width, QelUint64 height, const QelTileAspectBound& b) {
  const QelFloat64 dot = static_cast<QelFloat64>(width) * static_cast<QelFloat64>(b.numerator) +
                         static_cast<QelFloat64>(height) * static_cast<QelFloat64>(b.denominator);
  return dot * dot / b.lengthSquared;
}

QelUint64 DivideDown(Wide a, QelUint64 b) { return static_cast<QelUint64>(std::min<Wide>(a / b, kLargestSide)); }
QelUint64 DivideUp(Wide a, QelUint64 b) {
  return static_cast<QelUint64>(std::min<Wide>((a + b - 1) / b, kLargestSide));
}

QelUint Side(QelFloat64 value) {
  if (!(value > 0)) return 0;
  return static_cast<QelUint>(std::min(std::round(value), static_cast<QelFloat64>(kLargestSide)));
}

// ------------------------------------------------------------- the intervals

QelSizeT ListBytes(QelUint templates) { return 2 * QelSizeT{templates} * sizeof(QelTileAspectInterval); }

// One interval per template and allowed orientation: turned ones in reverse
// table order, then unturned ones in table order, which ascends in aspect;
// overlapping neighbours merged. In group mode only templates that pass the
// group test count, when any does.
QelUint BuildIntervals(const QelTileLayout* layout, QelUint n, QelUint c, QelTileAspectInterval* list) {
  const QelTileTemplateList& templates = QelTileTemplateTable_[n];
  bool anyMatches = false;
  for (QelUint i = 0; i < templates.count && layout->groupMode; ++i) {
    anyMatches = anyMatches || QelTileTemplateMatchesGroups(&templates.templates[i], n, c);
  }
  const auto counts = [&](const QelTileTemplate* t, bool rotated) {
    if (layout->useOrientationFlags && !QelTileTemplateAllowsOrientation(t, rotated)) return false;
    return !anyMatches || QelTileTemplateMatchesGroups(t, n, c);
  };
  QelUint count = 0;
  const auto add = [&](QelUint64 cellsAcross, QelUint64 cellsDown) {
    const QelUint64 across = layout->cellWidthUnit * cellsAcross;
    const QelUint64 down = layout->cellHeightUnit * cellsDown;
    const QelTileAspectInterval interval{Bound(layout->widthKeep * across, down * 100),
                                         Bound(across * 100, layout->heightKeep * down)};
    if (count != 0 && NotAbove(interval.lower, list[count - 1].upper)) {
      if (!NotAbove(interval.upper, list[count - 1].upper)) list[count - 1].upper = interval.upper;
    } else {
      list[count++] = interval;
    }
  };
  for (QelUint i = templates.count; i-- > 0;) {
    const QelTileTemplate* t = &templates.templates[i];
    if (counts(t, true)) add(t->height, t->width);
  }
  for (QelUint i = 0; i < templates.count; ++i) {
    const QelTileTemplate* t = &templates.templates[i];
    if (counts(t, false)) add(t->width, t->height);
  }
  return count;
}

// The cached list of the pair, built on first use; null when it cannot be
// allocated.
const QelTileAspectInterval* Intervals(QelTileLayout* layout, QelUint n, QelUint c, QelUint* count) {
  const QelUint slot = QelTileLayoutCacheSlot(n, c);
  if (layout->intervals[slot] == nullptr) {
    auto* list = static_cast<QelTileAspectInterval*>(
        QelAllocatorAllocate(layout->allocator, ListBytes(QelTileTemplateTable_[n].count)));
    if (list == nullptr) return nullptr;
    layout->intervalCounts[slot] = BuildIntervals(layout, n, c, list);
    layout->intervals[slot] = list;
  }
  *count = layout->intervalCounts[slot];
  return layout->intervals[slot];
}

// ------------------------------------------------------------------ the moves

struct Size {
  QelUint64 width, height;
};

struct Limits {
  QelUint64 minimumWidth, minimumHeight, maximumWidth, maximumHeight;
};

// With the width kept: the height that brings the aspect into the interval,
// then the minimum and maximum height.
Size KeepWidth(Size s, const QelTileAspectInterval& i, const Limits& limits) {
  const QelTileAspectBound& lo = i.lower;
  const QelTileAspectBound& hi = i.upper;
  if (lo.numerator != 0 && CompareAspect(s.width, s.height, lo) < 0) {
    s.height = DivideDown(Wide{s.width} * lo.denominator, lo.numerator);
  } else if (CompareAspect(s.width, s.height, hi) > 0) {
    s.height = DivideUp(Wide{s.width} * hi.denominator, hi.numerator);
  }
  if (s.height < limits.minimumHeight) {
    return {DivideUp(Wide{limits.minimumHeight} * lo.numerator, lo.denominator), limits.minimumHeight};
  }
  if (s.height > limits.maximumHeight && hi.denominator != 0) {
    return {DivideDown(Wide{limits.maximumHeight} * hi.numerator, hi.denominator), limits.maximumHeight};
  }
  return s;
}

// With the height kept: the same with the roles exchanged.
Size KeepHeight(Size s, const QelTileAspectInterval& i, const Limits& limits) {
  const QelTileAspectBound& lo = i.lower;
  const QelTileAspectBound& hi = i.upper;
  if (CompareAspect(s.width, s.height, lo) < 0) {
    s.width = DivideUp(Wide{s.height} * lo.numerator, lo.denominator);
  } else if (hi.denominator != 0 && CompareAspect(s.width, s.height, hi) > 0) {
    s.width = DivideDown(Wide{s.height} * hi.numerator, hi.denominator);
  }
  if (s.width < limits.minimumWidth) {
    return {limits.minimumWidth, DivideUp(Wide{limits.minimumWidth} * hi.denominator, hi.numerator)};
  }
  if (s.width > limits.maximumWidth && lo.numerator != 0) {
    return {limits.maximumWidth, DivideDown(Wide{limits.maximumWidth} * lo.denominator, lo.numerator)};
  }
  return s;
}

// Projects the size onto the bound's line through the origin, raises a side
// below its minimum keeping the aspect, and then counts one side up until the
// aspect lies on the bound's allowed side (at or above a lower bound, at or
// below an upper one).
Size MoveOnto(Size s, const QelTileAspectBound& b, bool lowerBound, const Limits& limits) {
  const QelFloat64 t = (static_cast<QelFloat64>(s.width) * static_cast<QelFloat64>(b.numerator) +
                        static_cast<QelFloat64>(s.height) * static_cast<QelFloat64>(b.denominator)) /
                       b.lengthSquared;
  QelFloat64 width = t * static_cast<QelFloat64>(b.numerator);
  QelFloat64 height = t * static_cast<QelFloat64>(b.denominator);
  const auto minimumWidth = static_cast<QelFloat64>(limits.minimumWidth);
  const auto minimumHeight = static_cast<QelFloat64>(limits.minimumHeight);
  if (width < minimumWidth && width > 0) {
    height *= minimumWidth / width;
    width = minimumWidth;
  }
  if (height < minimumHeight && height > 0) {
    width *= minimumHeight / height;
    height = minimumHeight;
  }
  Size moved{Side(width), Side(height)};
  if (lowerBound && b.denominator != 0) {
    moved.width = std::max(moved.width, DivideUp(Wide{moved.height} * b.numerator, b.denominator));
  } else if (!lowerBound && b.numerator != 0) {
    moved.height = std::max(moved.height, DivideUp(Wide{moved.width} * b.denominator, b.numerator));
  }
  return moved;
}

Size MoveIntoIntervals(Size s, const QelTileAspectInterval* list, QelUint count, const Limits& limits) {
  if (CompareAspect(s.width, s.height, list[0].lower) < 0) return MoveOnto(s, list[0].lower, true, limits);
  for (QelUint i = 0; i < count; ++i) {
    if (CompareAspect(s.width, s.height, list[i].upper) <= 0) {
      if (CompareAspect(s.width, s.height, list[i].lower) >= 0) return s;  // inside
      // Between the previous interval and this one: to the nearer boundary.
      const QelTileAspectBound& below = list[i - 1].upper;
      const QelTileAspectBound& above = list[i].lower;
      if (Closeness(s.width, s.height, below) >= Closeness(s.width, s.height, above)) {
        return MoveOnto(s, below, false, limits);
      }
      return MoveOnto(s, above, true, limits);
    }
  }
  return MoveOnto(s, list[count - 1].upper, false, limits);
}

}  // namespace

void QelTileLayoutDestruct(QelTileLayout* layout) {
  for (QelUint n = 1; n <= QEL_TILE_MAX_COUNT; ++n) {
    for (QelUint c = 0; c < n; ++c) {
      QelTileAspectInterval*& list = layout->intervals[QelTileLayoutCacheSlot(n, c)];
      if (list != nullptr) QelAllocatorDeallocate(layout->allocator, list, ListBytes(QelTileTemplateTable_[n].count));
      list = nullptr;
    }
  }
}

void QelTileLayoutAdviseSize(QelTileLayout* layout, QelUint n, QelUint bigCount, QelUint* width, QelUint* height,
                             QelUint referenceWidth, QelUint referenceHeight, QelUint minimumWidth,
                             QelUint minimumHeight, QelUint maximumWidth, QelUint maximumHeight, QelBool keepWidth,
                             QelBool keepHeight) {
  if (n == 0 || n > QEL_TILE_MAX_COUNT || layout->cellWidthUnit == 0 || layout->cellHeightUnit == 0) return;
  const QelUint c = bigCount >= 1 && bigCount <= n ? bigCount - 1 : n - 1;
  QelUint count = 0;
  const QelTileAspectInterval* list = Intervals(layout, n, c, &count);
  if (list == nullptr || count == 0) return;
  const Limits limits{minimumWidth, minimumHeight, maximumWidth, maximumHeight};
  Size size{*width, *height};
  if (keepWidth || keepHeight) {
    // The interval with a bound closest in direction to the reference size.
    const QelTileAspectInterval* nearest = list;
    QelFloat64 closest = -1;
    for (const QelTileAspectInterval* i = list; i != list + count; ++i) {
      const QelFloat64 closeness = std::max(Closeness(referenceWidth, referenceHeight, i->lower),
                                            Closeness(referenceWidth, referenceHeight, i->upper));
      if (closeness > closest) {
        closest = closeness;
        nearest = i;
      }
    }
    size = keepWidth ? KeepWidth(size, *nearest, limits) : KeepHeight(size, *nearest, limits);
  } else {
    size = MoveIntoIntervals(size, list, count, limits);
  }
  *width = static_cast<QelUint>(std::min(size.width, kLargestSide));
  *height = static_cast<QelUint>(std::min(size.height, kLargestSide));
}
