#!/usr/bin/env python3
"""Generates the tile layout's template table (QelTileTemplateTable.cpp).

A template places n video tiles on a grid of w x h cells, each tile a square
of whole cells. The table holds, per tile count from 1 to 32, a fixed number
of templates; the rows for one to four tiles are fixed, the others are chosen
here from generated candidates:

- a candidate is a grid, a list of larger squares packed first-fit (top-most,
  then left-most free place) and single cells filling the rest, in reading
  order; leaving out up to half of the single cells of the bottom row, from
  its right end, gives an incomplete variant;
- a candidate that is a magnified copy of a smaller one is left out;
- the grid is at least as wide as it is tall (the layout tries every template
  turned as well), at most 90 x 41 cells;
- per count, candidates are taken round-robin over their group shapes (all
  tiles equal; one, two, ... large tiles and the rest equal; several sizes),
  best first within a shape: fewer empty cells, then smaller grids;
- the chosen templates are listed by ascending grid aspect w / h, so that the
  aspect intervals built from them ascend.

Tiles are listed by decreasing size, then top to bottom, left to right. A
template may be used turned unless it is square and incomplete.

Run from the repository root; the output is committed:
    python3 Tools/TileTemplates/generate_tile_templates.py > SDK/Qel/Utils/QelTileTemplateTable.cpp
"""

from fractions import Fraction
from functools import reduce
from math import gcd
import sys

# Templates per tile count, 1 to 32.
COUNTS = [1, 1, 3, 5, 12, 22, 29, 35, 28, 37, 35, 46, 23, 38, 37, 32,
          13, 12, 9, 6, 6, 7, 10, 8, 6, 9, 7, 12, 9, 5, 6, 8]

# The fixed rows: (w, h, complete, normal, rotated, [(x, y, size), ...]).
FIXED = {
    1: [(1, 1, 1, 1, 1, [(0, 0, 1)])],
    2: [(2, 1, 1, 1, 1, [(0, 0, 1), (1, 0, 1)])],
    3: [(4, 4, 0, 1, 0, [(1, 0, 2), (0, 2, 2), (2, 2, 2)]),
        (3, 2, 1, 1, 1, [(0, 0, 2), (2, 0, 1), (2, 1, 1)]),
        (3, 1, 1, 1, 1, [(0, 0, 1), (1, 0, 1), (2, 0, 1)])],
    4: [(2, 2, 1, 1, 1, [(0, 0, 1), (1, 0, 1), (0, 1, 1), (1, 1, 1)]),
        (4, 3, 1, 1, 1, [(0, 0, 3), (3, 0, 1), (3, 1, 1), (3, 2, 1)]),
        (5, 3, 1, 1, 1, [(0, 0, 3), (3, 0, 2), (3, 2, 1), (4, 2, 1)]),
        (5, 2, 1, 1, 1, [(0, 0, 2), (2, 0, 2), (4, 0, 1), (4, 1, 1)]),
        (4, 1, 1, 1, 1, [(0, 0, 1), (1, 0, 1), (2, 0, 1), (3, 0, 1)])],
}

MAX_TILES = 32
MAX_WIDTH, MAX_HEIGHT = 90, 41
# The search space: grids and square sizes worth considering for 5 to 32 tiles.
SEARCH_WIDTH, SEARCH_HEIGHT, SEARCH_SIZE = 16, 12, 8


def pack(w, h, sizes):
    """Packs the squares first-fit, then fills the free cells with single
    cells; returns the tiles, or None when a square does not fit."""
    free = [[True] * w for _ in range(h)]
    tiles = []
    for s in sizes:
        spot = next(((x, y) for y in range(h - s + 1) for x in range(w - s + 1)
                     if all(free[y + j][x + i] for j in range(s) for i in range(s))), None)
        if spot is None:
            return None
        x, y = spot
        for j in range(s):
            for i in range(s):
                free[y + j][x + i] = False
        tiles.append((x, y, s))
    tiles += [(x, y, 1) for y in range(h) for x in range(w) if free[y][x]]
    return tiles


def scaled(w, h, tiles):
    """True for a magnified copy of a smaller template: every coordinate and
    size shares a factor with the grid."""
    return reduce(gcd, [w, h] + [v for t in tiles for v in t]) > 1


def ordered(tiles):
    return sorted(tiles, key=lambda t: (-t[2], t[1], t[0]))


def size_lists():
    """Larger squares to pack: k repeated b times, optionally followed by m
    repeated c times (k > m > 1)."""
    for k in range(2, SEARCH_SIZE + 1):
        for b in range(1, MAX_TILES):
            yield [k] * b
            for m in range(2, k):
                for c in range(1, MAX_TILES - b):
                    yield [k] * b + [m] * c


def candidates():
    """Every candidate grid filling for 5 to 32 tiles, complete ones and their
    incomplete variants."""
    seen = set()
    for h in range(1, SEARCH_HEIGHT + 1):
        for w in range(h, SEARCH_WIDTH + 1):
            for sizes in [[]] + [l for l in size_lists() if sum(s * s for s in l) <= w * h and len(l) <= MAX_TILES]:
                if sizes and max(sizes) > h:
                    continue
                tiles = pack(w, h, sizes)
                if tiles is None:
                    continue
                # Leaving out the last single cells of the bottom row, at most
                # half of them.
                bottom = [t for t in tiles if t[2] == 1 and t[1] == h - 1]
                for left_out in range(0, len(bottom) // 2 + 1):
                    kept = tiles[:len(tiles) - left_out] if left_out else tiles
                    if left_out and tiles[len(tiles) - left_out:] != bottom[len(bottom) - left_out:]:
                        break
                    if not 5 <= len(kept) <= MAX_TILES or scaled(w, h, kept):
                        continue
                    key = (w, h, tuple(ordered(kept)))
                    if key not in seen:
                        seen.add(key)
                        yield w, h, ordered(kept)


def shape(tiles):
    """The group shape: 0 when all tiles are equal, b when b large tiles of one
    size precede equal smaller ones, MAX_TILES for several sizes."""
    sizes = [t[2] for t in tiles]
    distinct = sorted(set(sizes), reverse=True)
    if len(distinct) == 1:
        return 0
    if len(distinct) == 2:
        return sizes.count(distinct[0])
    return MAX_TILES


def template(w, h, tiles):
    complete = int(sum(t[2] * t[2] for t in tiles) == w * h)
    rotated = int(complete or w != h)
    return (w, h, complete, 1, rotated, tiles)


def choose(n, pool):
    """Round-robin over the group shapes, best first within each."""
    by_shape = {}
    for w, h, tiles in pool:
        by_shape.setdefault(shape(tiles), []).append((w, h, tiles))
    queues = []
    for key in sorted(by_shape):
        queue = sorted(by_shape[key], key=lambda c: (
            c[0] * c[1] - sum(t[2] * t[2] for t in c[2]),  # empty cells: complete first
            c[0] * c[1], c[0], c[2]))
        queues.append(queue)
    chosen = []
    while len(chosen) < COUNTS[n - 1]:
        progressed = False
        for queue in queues:
            if queue and len(chosen) < COUNTS[n - 1]:
                chosen.append(template(*queue.pop(0)))
                progressed = True
        if not progressed:
            sys.exit(f"only {len(chosen)} candidates for {n} tiles, {COUNTS[n - 1]} needed")
    return sorted(chosen, key=lambda t: (Fraction(t[0], t[1]), t[1], t[5]))


def table():
    pools = {}
    for w, h, tiles in candidates():
        pools.setdefault(len(tiles), []).append((w, h, tiles))
    result = dict(FIXED)
    for n in range(5, MAX_TILES + 1):
        result[n] = choose(n, pools.get(n, []))
    return result


def emit(templates):
    out = ["// Generated by Tools/TileTemplates/generate_tile_templates.py; do not edit.",
           "// Tile templates for 1 to 32 tiles: grid width and height, complete,",
           "// normal and rotated flags, then the tiles as (x, y, size).",
           '#include "Utils/QelTileTemplates.h"', "", "namespace {", ""]
    for n in range(1, MAX_TILES + 1):
        for i, (w, h, c, nf, rf, tiles) in enumerate(templates[n]):
            cells = ", ".join(f"{{{x}, {y}, {s}}}" for x, y, s in tiles)
            out.append(f"constexpr QelTileTemplateTile kTiles{n}_{i}[] = {{{cells}}};")
        out.append(f"constexpr QelTileTemplate kTemplates{n}[] = {{")
        for i, (w, h, c, nf, rf, tiles) in enumerate(templates[n]):
            out.append(f"    {{{w}, {h}, {c}, {nf}, {rf}, kTiles{n}_{i}}},")
        out.append("};")
        out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("const QelTileTemplateList QelTileTemplateTable_[QEL_TILE_MAX_COUNT + 1] = {")
    out.append("    {nullptr, 0},")
    for n in range(1, MAX_TILES + 1):
        out.append(f"    {{kTemplates{n}, {len(templates[n])}}},")
    out.append("};")
    return "\n".join(out) + "\n"


def check(templates):
    assert [len(templates[n]) for n in range(1, MAX_TILES + 1)] == COUNTS
    for n, entries in templates.items():
        for w, h, complete, normal, rotated, tiles in entries:
            assert len(tiles) == n and w <= MAX_WIDTH and h <= MAX_HEIGHT and normal == 1
            cells = set()
            for x, y, s in tiles:
                assert x + s <= w and y + s <= h
                square = {(x + i, y + j) for i in range(s) for j in range(s)}
                assert not cells & square
                cells |= square
            assert [t[2] for t in tiles] == sorted((t[2] for t in tiles), reverse=True)
            assert complete == int(len(cells) == w * h)
        assert len({(e[0], e[1], tuple(e[5])) for e in entries}) == len(entries)


if __name__ == "__main__":
    if "--stats" in sys.argv:
        pools = {}
        for w, h, tiles in candidates():
            pools.setdefault(len(tiles), []).append(shape(tiles))
        for n in range(5, MAX_TILES + 1):
            shapes = pools.get(n, [])
            print(n, COUNTS[n - 1], len(shapes), {s: shapes.count(s) for s in sorted(set(shapes))})
        sys.exit(0)
    result = table()
    check(result)
    sys.stdout.write(emit(result))
