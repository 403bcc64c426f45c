// Placement of 1 to 32 video tiles in a rectangular area. The template
// layout chooses among fixed grid templates (QelTileTemplates.h): each puts
// every tile on a square of whole cells, a cell having the tile aspect; the
// template that gives the important ("big") tiles the most room wins, and
// the tiles' rectangles follow from it. Beside it stand a split-tree layout
// for one to four tiles with per-tile preferred aspects, and a size adviser
// that moves a proposed window size to the nearest aspect some template can
// fill. Products of sizes, units and percentages are computed wide enough
// never to overflow.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"
#include "Utils/QelRect.h"
#include "Utils/QelTileTemplates.h"

// One slot per pair (tile count n from 1 to 32, last big index c < n).
constexpr QelUint QEL_TILE_CACHE_SLOTS = QEL_TILE_MAX_COUNT * (QEL_TILE_MAX_COUNT + 1) / 2;

// An aspect bound numerator : denominator (width : height; a denominator of 0
// is unbounded) with its squared length, for comparing directions.
struct QelTileAspectBound {
  QelUint64 numerator;
  QelUint64 denominator;
  QelFloat64 lengthSquared;
};

// The aspects some template can fill, lower to upper bound.
struct QelTileAspectInterval {
  QelTileAspectBound lower;
  QelTileAspectBound upper;
};

struct QelTileLayout {
  QelUint cellWidthUnit;  // one cell is cellWidthUnit : cellHeightUnit (the tile aspect)
  QelUint cellHeightUnit;
  QelUint widthKeep;  // 100 minus the largest share of a tile's width that may be cut away
  QelUint heightKeep;
  QelBool groupMode;            // prefer templates whose first tiles form the big group exactly
  QelBool useOrientationFlags;  // honour the templates' flags; otherwise try both orientations
  QelBool preferComplete;       // complete templates win ties
  QelAllocator* allocator;      // for the cache
  // The size adviser's intervals per (n, c), built on first use.
  QelTileAspectInterval* intervals[QEL_TILE_CACHE_SLOTS];
  QelUint intervalCounts[QEL_TILE_CACHE_SLOTS];
};

// Crop percentages of 100 or more keep nothing. Cannot fail.
QelTileLayout* QelTileLayoutConstruct(QelTileLayout* layout, QelUint cellWidthUnit, QelUint cellHeightUnit,
                                      QelUint widthCropPercent, QelUint heightCropPercent, QelBool groupMode,
                                      QelBool useOrientationFlags, QelBool preferComplete, QelAllocator* allocator);
void QelTileLayoutDestruct(QelTileLayout* layout);

// Fills n rectangles, largest tile first, relative to an area whose top-left
// corner is (0, 0); `groups` (optional) receives each tile's size group, 0
// for the largest size, counting up at each change of size. The first
// bigCount tiles are the important ones (0 or more than n: all are). False,
// with nothing written, when n has no templates or no orientation may be
// used.
QelBool QelTileLayoutCompute(const QelTileLayout* layout, QelUint n, QelUint bigCount, QelUint width, QelUint height,
                             QelRect* rectangles, QelUint* groups);
// The same placed inside a rectangle; with flipVertical for a y axis that
// points up.
QelBool QelTileLayoutComputeInRect(const QelTileLayout* layout, QelUint n, QelUint bigCount, const QelRect* area,
                                   QelBool flipVertical, QelRect* rectangles, QelUint* groups);

// Moves the size in *width, *height toward an aspect some template can fill;
// with keepWidth (or else keepHeight) only the other side changes.
void QelTileLayoutAdviseSize(QelTileLayout* layout, QelUint n, QelUint bigCount, QelUint* width, QelUint* height,
                             QelUint referenceWidth, QelUint referenceHeight, QelUint minimumWidth,
                             QelUint minimumHeight, QelUint maximumWidth, QelUint maximumHeight, QelBool keepWidth,
                             QelBool keepHeight);

// The group test: the first lastBigIndex + 1 tiles have one size, the rest
// another, smaller one.
QelBool QelTileTemplateMatchesGroups(const QelTileTemplate* tileTemplate, QelUint n, QelUint lastBigIndex);
QelBool QelTileTemplateAllowsOrientation(const QelTileTemplate* tileTemplate, QelBool rotated);

// A template in one orientation as the layout scores it.
struct QelTileCandidate {
  QelBool groupMatch;
  QelBool exact;    // fills the area without cropping (and complete, when preferred)
  QelUint64 score;  // room of the big tiles, plus a tenth of the small ones'
  QelUint64 area;
};

// Group match wins, then exactness, then the larger score, then the larger area.
QelBool QelTileLayoutCandidateIsBetter(const QelTileCandidate* candidate, const QelTileCandidate* best);

QelUint QelTileLayoutCacheSlot(QelUint n, QelUint lastBigIndex);

// ------------------------------------------------------- split-tree layout

// A node of a split tree: a leaf (one tile) or a split of its area among
// children, side by side or stacked, the direction alternating with depth.
struct QelTileTree {
  const QelTileTree* const* children;  // null for a leaf
  QelUint childCount;
  QelUint interchangeableCount;  // the first k children have one shape and may go in any order
  QelInt tileIndex;              // -1 for an inner node
};

// The aspects (width / height) a tile or a group of tiles can take.
struct QelTileAspect {
  QelFloat64 lowest;
  QelFloat64 highest;
  QelFloat64 preferred;
};

// Lays out one to four tiles with preferred aspects (one per tile) in a
// width x height area, choosing the tree and root direction that fits best;
// with previous rectangles (or null) interchangeable tiles keep their order.
// False, with nothing written, for other tile counts.
QelBool QelTileLayoutComputeTree(QelUint n, QelUint importantCount, QelUint width, QelUint height,
                                 const QelFloat64* preferredAspects, const QelRect* previous, QelRect* rectangles);

// Aspect arithmetic of the split trees.
QelTileAspect QelTileAspectOfTile(QelFloat64 preferred);
QelTileAspect QelTileAspectSideBySide(const QelTileAspect* a, const QelTileAspect* b);
QelTileAspect QelTileAspectStacked(const QelTileAspect* a, const QelTileAspect* b);
QelTileAspect QelTileAspectReciprocal(const QelTileAspect* a);
// Splits the aspect x of a side-by-side pair between a child and the rest;
// returns the child's aspect (the rest's is x minus it).
QelFloat64 QelTileAspectSplit(const QelTileAspect* child, const QelTileAspect* rest, QelFloat64 x);
// The same for a stacked pair, computed on reciprocal aspects; returns the
// child's aspect.
QelFloat64 QelTileAspectSplitStacked(const QelTileAspect* child, const QelTileAspect* rest, QelFloat64 x);
// How well a match m (1 perfect) scores: (4 m^8 + m) / 5.
QelFloat64 QelTileMatchScore(QelFloat64 match);
