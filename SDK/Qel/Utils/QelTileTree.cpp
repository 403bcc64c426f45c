// The split-tree layout for one to four tiles: every way of splitting the
// area among the tiles (1, 1, 4 and 26 trees), tried with both root
// directions; the tree whose aspect range fits the area best, weighted by the
// smallest important tile, wins.
#include "Utils/QelTileLayout.h"

#include "Utils/Private/QelRectFit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace {

// ------------------------------------------------------------------ the trees

constexpr QelTileTree kLeaf[4] = {{nullptr, 0, 0, 0}, {nullptr, 0, 0, 1}, {nullptr, 0, 0, 2}, {nullptr, 0, 0, 3}};

#define QEL_TILE_TREE_NODE(name, interchangeable, ...)           \
  constexpr const QelTileTree* name##Children[] = {__VA_ARGS__}; \
  constexpr QelTileTree name = {name##Children, static_cast<QelUint>(std::size(name##Children)), interchangeable, -1};

// Pairs and three-way splits.
QEL_TILE_TREE_NODE(kPair01, 2, &kLeaf[0], &kLeaf[1])
QEL_TILE_TREE_NODE(kPair02, 2, &kLeaf[0], &kLeaf[2])
QEL_TILE_TREE_NODE(kPair03, 2, &kLeaf[0], &kLeaf[3])
QEL_TILE_TREE_NODE(kPair12, 2, &kLeaf[1], &kLeaf[2])
QEL_TILE_TREE_NODE(kPair13, 2, &kLeaf[1], &kLeaf[3])
QEL_TILE_TREE_NODE(kPair23, 2, &kLeaf[2], &kLeaf[3])
QEL_TILE_TREE_NODE(kRow012, 3, &kLeaf[0], &kLeaf[1], &kLeaf[2])
QEL_TILE_TREE_NODE(kRow013, 3, &kLeaf[0], &kLeaf[1], &kLeaf[3])
QEL_TILE_TREE_NODE(kRow023, 3, &kLeaf[0], &kLeaf[2], &kLeaf[3])
QEL_TILE_TREE_NODE(kRow123, 3, &kLeaf[1], &kLeaf[2], &kLeaf[3])

// Three tiles: a leaf beside a pair, for each choice of the leaf.
QEL_TILE_TREE_NODE(kLeaf0Pair12, 0, &kLeaf[0], &kPair12)
QEL_TILE_TREE_NODE(kLeaf1Pair02, 0, &kLeaf[1], &kPair02)
QEL_TILE_TREE_NODE(kLeaf2Pair01, 0, &kLeaf[2], &kPair01)

// Four tiles.
QEL_TILE_TREE_NODE(kRow0123, 4, &kLeaf[0], &kLeaf[1], &kLeaf[2], &kLeaf[3])
// Two leaves beside a pair.
QEL_TILE_TREE_NODE(kLeaves01Pair23, 2, &kLeaf[0], &kLeaf[1], &kPair23)
QEL_TILE_TREE_NODE(kLeaves02Pair13, 2, &kLeaf[0], &kLeaf[2], &kPair13)
QEL_TILE_TREE_NODE(kLeaves03Pair12, 2, &kLeaf[0], &kLeaf[3], &kPair12)
QEL_TILE_TREE_NODE(kLeaves12Pair03, 2, &kLeaf[1], &kLeaf[2], &kPair03)
QEL_TILE_TREE_NODE(kLeaves13Pair02, 2, &kLeaf[1], &kLeaf[3], &kPair02)
QEL_TILE_TREE_NODE(kLeaves23Pair01, 2, &kLeaf[2], &kLeaf[3], &kPair01)
// One leaf beside a three-way split.
QEL_TILE_TREE_NODE(kLeaf0Row123, 0, &kLeaf[0], &kRow123)
QEL_TILE_TREE_NODE(kLeaf1Row023, 0, &kLeaf[1], &kRow023)
QEL_TILE_TREE_NODE(kLeaf2Row013, 0, &kLeaf[2], &kRow013)
QEL_TILE_TREE_NODE(kLeaf3Row012, 0, &kLeaf[3], &kRow012)
// One leaf beside a leaf-and-pair split: the inner splits (those of three
// tiles among them), then the trees.
QEL_TILE_TREE_NODE(kLeaf1Pair23, 0, &kLeaf[1], &kPair23)
QEL_TILE_TREE_NODE(kLeaf2Pair13, 0, &kLeaf[2], &kPair13)
QEL_TILE_TREE_NODE(kLeaf3Pair12, 0, &kLeaf[3], &kPair12)
QEL_TILE_TREE_NODE(kLeaf0Pair23, 0, &kLeaf[0], &kPair23)
QEL_TILE_TREE_NODE(kLeaf2Pair03, 0, &kLeaf[2], &kPair03)
QEL_TILE_TREE_NODE(kLeaf3Pair02, 0, &kLeaf[3], &kPair02)
QEL_TILE_TREE_NODE(kLeaf0Pair13, 0, &kLeaf[0], &kPair13)
QEL_TILE_TREE_NODE(kLeaf1Pair03, 0, &kLeaf[1], &kPair03)
QEL_TILE_TREE_NODE(kLeaf3Pair01, 0, &kLeaf[3], &kPair01)
QEL_TILE_TREE_NODE(kLeaf0Leaf1Pair23, 0, &kLeaf[0], &kLeaf1Pair23)
QEL_TILE_TREE_NODE(kLeaf0Leaf2Pair13, 0, &kLeaf[0], &kLeaf2Pair13)
QEL_TILE_TREE_NODE(kLeaf0Leaf3Pair12, 0, &kLeaf[0], &kLeaf3Pair12)
QEL_TILE_TREE_NODE(kLeaf1Leaf0Pair23, 0, &kLeaf[1], &kLeaf0Pair23)
QEL_TILE_TREE_NODE(kLeaf1Leaf2Pair03, 0, &kLeaf[1], &kLeaf2Pair03)
QEL_TILE_TREE_NODE(kLeaf1Leaf3Pair02, 0, &kLeaf[1], &kLeaf3Pair02)
QEL_TILE_TREE_NODE(kLeaf2Leaf0Pair13, 0, &kLeaf[2], &kLeaf0Pair13)
QEL_TILE_TREE_NODE(kLeaf2Leaf1Pair03, 0, &kLeaf[2], &kLeaf1Pair03)
QEL_TILE_TREE_NODE(kLeaf2Leaf3Pair01, 0, &kLeaf[2], &kLeaf3Pair01)
QEL_TILE_TREE_NODE(kLeaf3Leaf0Pair12, 0, &kLeaf[3], &kLeaf0Pair12)
QEL_TILE_TREE_NODE(kLeaf3Leaf1Pair02, 0, &kLeaf[3], &kLeaf1Pair02)
QEL_TILE_TREE_NODE(kLeaf3Leaf2Pair01, 0, &kLeaf[3], &kLeaf2Pair01)
// Two pairs.
QEL_TILE_TREE_NODE(kPairs01And23, 2, &kPair01, &kPair23)
QEL_TILE_TREE_NODE(kPairs02And13, 2, &kPair02, &kPair13)
QEL_TILE_TREE_NODE(kPairs03And12, 2, &kPair03, &kPair12)

#undef QEL_TILE_TREE_NODE

constexpr const QelTileTree* kTrees1[] = {&kLeaf[0]};
constexpr const QelTileTree* kTrees2[] = {&kPair01};
constexpr const QelTileTree* kTrees3[] = {&kRow012, &kLeaf0Pair12, &kLeaf1Pair02, &kLeaf2Pair01};
constexpr const QelTileTree* kTrees4[] = {
    &kRow0123,          &kLeaves01Pair23,   &kLeaves02Pair13,   &kLeaves03Pair12,   &kLeaves12Pair03,
    &kLeaves13Pair02,   &kLeaves23Pair01,   &kLeaf0Row123,      &kLeaf1Row023,      &kLeaf2Row013,
    &kLeaf3Row012,      &kLeaf0Leaf1Pair23, &kLeaf0Leaf2Pair13, &kLeaf0Leaf3Pair12, &kLeaf1Leaf0Pair23,
    &kLeaf1Leaf2Pair03, &kLeaf1Leaf3Pair02, &kLeaf2Leaf0Pair13, &kLeaf2Leaf1Pair03, &kLeaf2Leaf3Pair01,
    &kLeaf3Leaf0Pair12, &kLeaf3Leaf1Pair02, &kLeaf3Leaf2Pair01, &kPairs01And23,     &kPairs02And13,
    &kPairs03And12};

struct TreeList {
  const QelTileTree* const* trees;
  QelUint count;
};

constexpr TreeList kTrees[] = {{nullptr, 0}, {kTrees1, 1}, {kTrees2, 1}, {kTrees3, 4}, {kTrees4, 26}};
constexpr QelUint kMaxTreeTiles = 4;
constexpr QelUint kMaxChildren = 4;

// ----------------------------------------------------------------- the layout

enum class Direction { kStacked, kSideBySide };

Direction Other(Direction d) { return d == Direction::kStacked ? Direction::kSideBySide : Direction::kStacked; }

QelInt RoundedEdge(QelInt origin, QelFloat64 offset) {
  if (std::isnan(offset)) return origin;
  const QelFloat64 edge = origin + std::round(offset);
  return static_cast<QelInt>(std::clamp(edge, QelFloat64{INT32_MIN}, QelFloat64{INT32_MAX}));
}

// The fitted aspect as the width ratio of F x 100 : 100, truncated like the
// rest of the layout's integer arithmetic. Below 1 it is 0, which leaves the
// area as it is; aspects beyond any real area saturate instead of overflowing.
QelUint64 WidthRatioOf(QelFloat64 aspect) {
  const QelFloat64 scaled = aspect * 100;
  if (!(scaled >= 1)) return 0;
  return scaled < 0x1p64 ? static_cast<QelUint64>(scaled) : UINT64_MAX;
}

struct Context {
  const QelFloat64* preferred;
  const QelRect* previous;  // null: no ordering
  QelRect* out;
};

// The aspects a node can take when it splits in direction d.
QelTileAspect AspectOf(const QelTileTree* node, Direction d, const Context& context) {
  if (node->childCount == 0) {
    const QelFloat64 preferred = context.preferred[node->tileIndex];
    return QelTileAspectOfTile(preferred > 0 && std::isfinite(preferred) ? preferred : 1.0);  // square when unknown
  }
  QelTileAspect combined = AspectOf(node->children[0], Other(d), context);
  for (QelUint i = 1; i < node->childCount; ++i) {
    const QelTileAspect child = AspectOf(node->children[i], Other(d), context);
    combined = d == Direction::kSideBySide ? QelTileAspectSideBySide(&combined, &child)
                                           : QelTileAspectStacked(&combined, &child);
  }
  return combined;
}

// The previous position of a subtree along the split: the mean over its
// leaves of left + right (side by side) or top + bottom (stacked).
void SumPositions(const QelTileTree* node, Direction d, const QelRect* previous, QelFloat64* sum, QelUint* leaves) {
  if (node->childCount == 0) {
    const QelRect& r = previous[node->tileIndex];
    *sum += d == Direction::kSideBySide ? static_cast<QelFloat64>(r.left) + r.right
                                        : static_cast<QelFloat64>(r.top) + r.bottom;
    ++*leaves;
    return;
  }
  for (QelUint i = 0; i < node->childCount; ++i) SumPositions(node->children[i], d, previous, sum, leaves);
}

QelFloat64 PreviousPosition(const QelTileTree* node, Direction d, const QelRect* previous) {
  QelFloat64 sum = 0;
  QelUint leaves = 0;
  SumPositions(node, d, previous, &sum, &leaves);
  return sum / leaves;
}

void LayOut(const QelTileTree* node, Direction d, QelFloat64 x, QelRect area, const Context& context) {
  if (node->childCount == 0) {
    context.out[node->tileIndex] = area;
    return;
  }
  const QelUint count = node->childCount;
  const QelTileTree* order[kMaxChildren];
  std::copy(node->children, node->children + count, order);
  if (context.previous != nullptr) {
    std::stable_sort(order, order + node->interchangeableCount, [&](const QelTileTree* a, const QelTileTree* b) {
      return PreviousPosition(a, d, context.previous) < PreviousPosition(b, d, context.previous);
    });
  }
  QelTileAspect aspects[kMaxChildren];
  for (QelUint i = 0; i < count; ++i) aspects[i] = AspectOf(order[i], Other(d), context);

  QelRect rest = area;
  for (QelUint i = 0; i + 1 < count; ++i) {
    QelTileAspect others = aspects[i + 1];
    for (QelUint j = i + 2; j < count; ++j) {
      others = d == Direction::kSideBySide ? QelTileAspectSideBySide(&others, &aspects[j])
                                           : QelTileAspectStacked(&others, &aspects[j]);
    }
    QelRect part = rest;
    QelFloat64 child;
    if (d == Direction::kSideBySide) {
      child = QelTileAspectSplit(&aspects[i], &others, x);
      part.right = rest.left = RoundedEdge(rest.left, (static_cast<QelFloat64>(rest.right) - rest.left) * child / x);
      x -= child;
    } else {
      child = QelTileAspectSplitStacked(&aspects[i], &others, x);
      part.bottom = rest.top = RoundedEdge(rest.top, (static_cast<QelFloat64>(rest.bottom) - rest.top) * x / child);
      x = 1 / (1 / x - 1 / child);
    }
    LayOut(order[i], Other(d), child, part, context);
  }
  LayOut(order[count - 1], Other(d), x, rest, context);
}

}  // namespace

// ------------------------------------------------------------- aspect helpers

QelTileAspect QelTileAspectOfTile(QelFloat64 preferred) {
  // A tile may lose up to 30% of its longer side, but not beyond square.
  if (preferred >= 1) return {std::max(0.7 * preferred, 1.0), preferred, preferred};
  return {preferred, std::min(preferred * 1.4285714285714286, 1.0), preferred};
}

QelTileAspect QelTileAspectSideBySide(const QelTileAspect* a, const QelTileAspect* b) {
  return {a->lowest + b->lowest, a->highest + b->highest, a->preferred + b->preferred};
}

QelTileAspect QelTileAspectStacked(const QelTileAspect* a, const QelTileAspect* b) {
  const auto stack = [](QelFloat64 x, QelFloat64 y) { return x * y / (x + y); };
  return {stack(a->lowest, b->lowest), stack(a->highest, b->highest), stack(a->preferred, b->preferred)};
}

QelTileAspect QelTileAspectReciprocal(const QelTileAspect* a) {
  return {1 / a->highest, 1 / a->lowest, 1 / a->preferred};
}

QelFloat64 QelTileAspectSplit(const QelTileAspect* child, const QelTileAspect* rest, QelFloat64 x) {
  QelFloat64 share = (x - (rest->preferred - child->preferred)) / 2;
  QelFloat64 restShare = x - share;
  if (share > child->highest) {
    share = child->highest;
  } else if (share < child->lowest) {
    share = child->lowest;
  } else if (restShare > rest->highest) {
    share = x - rest->highest;
  } else if (restShare < rest->lowest) {
    share = x - rest->lowest;
  }
  return share;
}

QelFloat64 QelTileAspectSplitStacked(const QelTileAspect* child, const QelTileAspect* rest, QelFloat64 x) {
  const QelTileAspect childReciprocal = QelTileAspectReciprocal(child);
  const QelTileAspect restReciprocal = QelTileAspectReciprocal(rest);
  return 1 / QelTileAspectSplit(&childReciprocal, &restReciprocal, 1 / x);
}

QelFloat64 QelTileMatchScore(QelFloat64 match) { return (4 * std::pow(match, 8) + match) / 5; }

// ------------------------------------------------------------------ the layout

QelBool QelTileLayoutComputeTree(QelUint n, QelUint importantCount, QelUint width, QelUint height,
                                 const QelFloat64* preferredAspects, const QelRect* previous, QelRect* rectangles) {
  if (n == 0 || n > kMaxTreeTiles || width == 0 || height == 0) return false;
  const QelUint important = importantCount == 0 || importantCount > n ? n : importantCount;
  const QelFloat64 areaAspect = static_cast<QelFloat64>(width) / height;
  QelRect scratch[kMaxTreeTiles];
  const Context trial{preferredAspects, nullptr, scratch};

  const QelTileTree* bestTree = nullptr;
  Direction bestDirection = Direction::kStacked;
  QelFloat64 bestAspect = 0;
  QelRect bestArea{};
  QelFloat64 bestScore = -1;
  for (QelUint i = 0; i < kTrees[n].count; ++i) {
    for (const Direction d : {Direction::kStacked, Direction::kSideBySide}) {
      const QelTileTree* tree = kTrees[n].trees[i];
      const QelTileAspect range = AspectOf(tree, d, trial);
      QelFloat64 fitted = areaAspect;
      QelFloat64 match = 1;
      if (areaAspect > range.highest) {
        fitted = range.highest;
        match = range.highest / areaAspect;
      } else if (areaAspect < range.lowest) {
        fitted = range.lowest;
        match = areaAspect / range.lowest;
      }
      QelRect area{0, 0, static_cast<QelInt>(width), static_cast<QelInt>(height)};
      QelRectFitAspectRatioWide_(&area, WidthRatioOf(fitted), 100, true);
      LayOut(tree, d, fitted, area, trial);
      QelFloat64 smallest = -1;
      for (QelUint tile = 0; tile < important; ++tile) {
        const QelRect& r = scratch[tile];
        const QelFloat64 tileArea =
            (static_cast<QelFloat64>(r.right) - r.left) * (static_cast<QelFloat64>(r.bottom) - r.top);
        if (smallest < 0 || tileArea < smallest) smallest = tileArea;
      }
      const QelFloat64 score = QelTileMatchScore(match) * smallest;
      if (score > bestScore) {
        bestScore = score;
        bestTree = tree;
        bestDirection = d;
        bestAspect = fitted;
        bestArea = area;
      }
    }
  }
  LayOut(bestTree, bestDirection, bestAspect, bestArea, Context{preferredAspects, previous, rectangles});
  return true;
}
