#include "Utils/QelRect.h"

#include "Utils/Private/QelRectFit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

QelInt64 Width(const QelRect& r) { return QelInt64{r.right} - r.left; }
QelInt64 Height(const QelRect& r) { return QelInt64{r.bottom} - r.top; }

// Areas are taken in 64 bits: the sides of two 32-bit edges overflow 32 bits.
QelInt64 Area(const QelRect& r) { return Width(r) * Height(r); }

QelRect Clamped(QelInt left, QelInt top, QelInt right, QelInt bottom) {
  return {left, top, std::max(right, left), std::max(bottom, top)};
}

// The centred placement of a side of `newSize` between two edges, truncating
// toward zero like the integer division it replaces.
void Centre(QelInt* low, QelInt* high, QelInt64 newSize) {
  const QelInt64 start = (QelInt64{*low} + *high - newSize) / 2;
  *low = static_cast<QelInt>(start);
  *high = static_cast<QelInt>(start + newSize);
}

}  // namespace

void QelRectIntersect(const QelRect* a, const QelRect* b, QelRect* out) {
  const QelInt left = std::max(a->left, b->left);
  const QelInt top = std::max(a->top, b->top);
  *out = Clamped(left, top, std::min(a->right, b->right), std::min(a->bottom, b->bottom));
}

QelBool QelRectIntersects(const QelRect* a, const QelRect* b) {
  return std::max(a->left, b->left) < std::min(a->right, b->right) &&
         std::max(a->top, b->top) < std::min(a->bottom, b->bottom);
}

void QelRectUnion(const QelRect* a, const QelRect* b, QelRect* out) {
  *out = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
          std::max(a->bottom, b->bottom)};
}

QelRect* QelRectSubtract(QelRect* r, const QelRect* cut) {
  const QelRect pieces[] = {
      Clamped(r->left, r->top, r->right, std::min(r->bottom, cut->top)),     // above
      Clamped(r->left, std::max(r->top, cut->bottom), r->right, r->bottom),  // below
      Clamped(r->left, r->top, std::min(r->right, cut->left), r->bottom),    // left
      Clamped(std::max(r->left, cut->right), r->top, r->right, r->bottom),   // right
  };
  const QelRect* best = nullptr;
  QelInt64 bestArea = 0;
  for (const QelRect& piece : pieces) {
    if (Area(piece) > bestArea) {
      best = &piece;
      bestArea = Area(piece);
    }
  }
  if (best == nullptr) return nullptr;
  *r = *best;
  return r;
}

void QelRectFitAspectRatioWide_(QelRect* r, QelUint64 widthRatio, QelUint64 heightRatio, QelBool inside) {
  if (widthRatio == 0 || heightRatio == 0) return;
  // Cross products of a side (below 2^33) and a ratio (below 2^64) need 128 bits.
  const __int128 a = static_cast<__int128>(Width(*r)) * heightRatio;
  const __int128 b = static_cast<__int128>(Height(*r)) * widthRatio;
  if ((a < b) == static_cast<bool>(inside)) {
    Centre(&r->top, &r->bottom, static_cast<QelInt64>(a / static_cast<__int128>(widthRatio)));
  } else {
    Centre(&r->left, &r->right, static_cast<QelInt64>(b / static_cast<__int128>(heightRatio)));
  }
}

void QelRectFitAspectRatio(QelRect* r, QelUint widthRatio, QelUint heightRatio, QelBool inside) {
  QelRectFitAspectRatioWide_(r, widthRatio, heightRatio, inside);
}

QelInt QelIntScale(QelInt value, QelFloat32 factor) {
  const QelFloat32 product = static_cast<QelFloat32>(value) * factor;
  const QelFloat64 rounded = product > 0 ? QelFloat64{product} + 0.5 : QelFloat64{product} - 0.5;
  // Out of range the result saturates instead of being undefined.
  if (std::isnan(rounded)) return 0;
  if (rounded <= INT32_MIN - 1.0) return INT32_MIN;
  if (rounded >= INT32_MAX + 1.0) return INT32_MAX;
  return static_cast<QelInt>(rounded);
}

void QelRectScaleTo(const QelRect* r, QelRect* out, QelFloat32 factor) {
  *out = {QelIntScale(r->left, factor), QelIntScale(r->top, factor), QelIntScale(r->right, factor),
          QelIntScale(r->bottom, factor)};
}

void QelRectScale(QelRect* r, QelFloat32 factor) { QelRectScaleTo(r, r, factor); }
