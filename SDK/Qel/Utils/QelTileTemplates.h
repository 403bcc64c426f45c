// The grid templates of the tile layout: for each tile count from 1 to 32, a
// list of ways to place that many square tiles on a grid of whole cells.
// Invariants of the table: tiles lie inside the grid and never overlap; they
// are listed by decreasing size; `complete` is set exactly when the squares
// cover the grid; `normal` is set in every template; per count the grids are
// at least as wide as tall and listed by ascending aspect (width / height).
#pragma once

#include "Types/QelTypes.h"

// A tile covers cells x to x + size - 1 and y to y + size - 1.
struct QelTileTemplateTile {
  QelUint x;
  QelUint y;
  QelUint size;
};

struct QelTileTemplate {
  QelUint width;   // grid width in cells
  QelUint height;  // grid height in cells
  QelUint8 complete;
  QelUint8 normal;   // may be used as it stands
  QelUint8 rotated;  // may be used turned by 90 degrees
  const QelTileTemplateTile* tiles;
};

struct QelTileTemplateList {
  const QelTileTemplate* templates;
  QelUint count;
};

constexpr QelUint QEL_TILE_MAX_COUNT = 32;

// Indexed by the tile count; entry 0 is empty.
extern const QelTileTemplateList QelTileTemplateTable_[QEL_TILE_MAX_COUNT + 1];
