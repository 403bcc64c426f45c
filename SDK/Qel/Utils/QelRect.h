// Integer rectangles with exclusive right and bottom edges: the width is
// right - left, the height bottom - top, and a rectangle whose width or height
// is 0 or less is empty. Plain values; nothing here allocates.
#pragma once

#include "Types/QelTypes.h"

struct QelRect {
  QelInt left;
  QelInt top;
  QelInt right;
  QelInt bottom;
};

// The intersection; when the two do not overlap, an empty rectangle at the
// larger left and top edges.
void QelRectIntersect(const QelRect* a, const QelRect* b, QelRect* out);
// True when the intersection has a positive width and height.
QelBool QelRectIntersects(const QelRect* a, const QelRect* b);
// The smallest rectangle containing both (empty inputs count too).
void QelRectUnion(const QelRect* a, const QelRect* b, QelRect* out);
// Replaces r by its largest piece outside `cut`: the band above, below, left
// or right of it, earlier ones winning ties. Null, with r unchanged, when no
// piece has a positive area.
QelRect* QelRectSubtract(QelRect* r, const QelRect* cut);
// Adjusts r around its centre to the aspect widthRatio : heightRatio: the
// largest such rectangle inside r, or without `inside` the smallest one that
// contains r. A ratio of 0 leaves r unchanged.
void QelRectFitAspectRatio(QelRect* r, QelUint widthRatio, QelUint heightRatio, QelBool inside);
// Multiplies every coordinate by the factor in single precision, rounding
// half away from zero.
void QelRectScale(QelRect* r, QelFloat32 factor);
void QelRectScaleTo(const QelRect* r, QelRect* out, QelFloat32 factor);
QelInt QelIntScale(QelInt value, QelFloat32 factor);
