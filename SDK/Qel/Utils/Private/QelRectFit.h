// The aspect-ratio fit with ratios wider than 32 bits, for callers that build
// ratios from products (the tile layout). Products are exact.
#pragma once

#include "Utils/QelRect.h"

void QelRectFitAspectRatioWide_(QelRect* r, QelUint64 widthRatio, QelUint64 heightRatio, QelBool inside);
