// A small layout engine for diagnostic text tables. Cells hold one line of
// text or a whole nested table; columns widen to their widest cell and rows
// grow to their tallest one. Rendering draws the table with box characters
// into a grid of code points and appends it to a byte string: with the
// environment variable SHELL present as UTF-8 with Unicode box characters
// (double header lines, or heavy ones when QEL_BOX_HEAVY is present too),
// otherwise one byte per character in code page 437. Both variables are read
// at every rendering.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelBasicVectors.h"
#include "Os/QelString.h"
#include "Os/QelVector.h"
#include "Types/QelTypes.h"

#include <cstdarg>

// kind: QEL_TEXTTABLECELL_Empty, _Text (object is a QelWideString holding one
// line) or _Table (object is a nested QelTextTable). The cell owns its object:
// copying a cell copies it, destroying a cell destroys and frees it.
enum QelTextTableCellKind : QelUint {
  QEL_TEXTTABLECELL_Empty = 0,
  QEL_TEXTTABLECELL_Text = 1,
  QEL_TEXTTABLECELL_Table = 2,
};

struct QelTextTableCell {
  QelUint kind;
  void* object;
  QelAllocator* allocator;
};

QEL_VECTOR_DECLARE(QelTextTableCell)

struct QelTextTable {
  QelVector_QelTextTableCell cells;  // in the order added, row by row
  QelVector_QelUint columnWidths;    // fixed count, from 0
  QelVector_QelUint rowHeights;      // one per started row
  QelVector_QelBool rightAligned;    // per column
  QelUint totalWidth;                // sum of columnWidths
  QelUint totalHeight;               // sum of rowHeights
  QelBool header;                    // a header line below the first row
  QelBool border;                    // lines around and between all cells
  QelAllocator* allocator;
};

// The 19 box characters by role: 0 vertical, 1 horizontal, 2 header line,
// 3-6 corners (bottom-right, bottom-left, top-right, top-left), then the
// junctions T-up, T-down, T-left, T-right and cross, each plain and on a
// header line, and last the two crosses where a light line meets a header
// line (17: light left, header right; 18: header left, light right).
struct QelTextTableBoxSet {
  QelInt characters[19];
};

// Null when columns is 0 or memory runs out.
QelTextTable* QelTextTableConstruct(QelTextTable* table, QelUint columns, QelBool header, QelBool border,
                                    QelAllocator* allocator);
QelTextTable* QelTextTableConstructCopy(QelTextTable* table, const QelTextTable* other);
void QelTextTableDestruct(QelTextTable* table);
// A column beyond the last is ignored.
void QelTextTableSetColumnRightAligned(QelTextTable* table, QelUint column);

// Adding cells: each goes after the last one; a cell in column 0 starts a
// row. Null, with the table unchanged, when memory runs out or the text is
// not well-formed UTF-8.
QelTextTable* QelTextTableAddCStr(QelTextTable* table, const char* text);
QelTextTable* QelTextTableAddString(QelTextTable* table, const QelString* string);
QelTextTable* QelTextTableAddFormat(QelTextTable* table, const char* format, ...) QEL_PRINTF_FORMAT(2, 3);
QelTextTable* QelTextTableAddVFormat(QelTextTable* table, const char* format, va_list arguments)
    QEL_PRINTF_FORMAT(2, 0);
QelTextTable* QelTextTableAddEmptyCell(QelTextTable* table);
// A copy of other as a nested cell.
QelTextTable* QelTextTableAddTable(QelTextTable* table, const QelTextTable* other);
// Appends a cell of the given size that takes over `object` on success.
QelTextTable* QelTextTableAddCell_(QelTextTable* table, QelUint kind, void* object, QelUint width, QelUint height);

// Sizes as drawn inside a cell, without the outer border.
QelUint QelTextTableGetWidth(const QelTextTable* table);
QelUint QelTextTableGetHeight(const QelTextTable* table);

// Draws the table and appends the drawing to the string, each line ended by
// a line feed; false, with the string unchanged, when memory runs out.
QelBool QelTextTableRender(const QelTextTable* table, QelString* string);
// Lays the table out into an area of a code point grid (`stride` units per
// line) of the given width and height; the worker of rendering, recursive
// for nested tables.
void QelTextTableLayout_(const QelTextTable* table, QelInt* area, QelSizeT stride, QelUint width, QelUint height,
                         QelBool alignRight, QelBool drawLines, const QelTextTableBoxSet* box);
