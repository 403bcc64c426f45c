#include "Utils/QelTextTable.h"

#include "Os/QelElementTraits.h"
#include "Os/QelUtf.h"
#include "Os/QelVectorDefine.h"
#include "Utils/Private/QelStringRoom.h"
#include "Utils/QelWideString.h"

#include <cstdlib>

namespace {

// Roles in a box set.
enum Role : int {
  kVertical = 0,
  kHorizontal = 1,
  kHeaderLine = 2,
  kBottomRight = 3,
  kBottomLeft = 4,
  kTopRight = 5,
  kTopLeft = 6,
  kTeeUp = 7,
  kTeeUpHeader = 8,
  kTeeDown = 9,
  kTeeDownHeader = 10,
  kTeeLeft = 11,
  kTeeLeftHeader = 12,
  kTeeRight = 13,
  kTeeRightHeader = 14,
  kCross = 15,
  kCrossHeader = 16,
  kCrossLightHeader = 17,  // light line left, header line right
  kCrossHeaderLight = 18,  // header line left, light line right
};

constexpr QelTextTableBoxSet kDoubleHeader = {{0x2502, 0x2500, 0x2550, 0x2518, 0x2514, 0x2510, 0x250C, 0x2534, 0x2567,
                                               0x252C, 0x2564, 0x2524, 0x2561, 0x251C, 0x255E, 0x253C, 0x256A, 0x2524,
                                               0x2561}};
constexpr QelTextTableBoxSet kHeavyHeader = {{0x2502, 0x2500, 0x2501, 0x2518, 0x2514, 0x2510, 0x250C, 0x2534, 0x2537,
                                              0x252C, 0x252F, 0x2524, 0x2525, 0x251C, 0x251D, 0x253C, 0x253F, 0x253E,
                                              0x253D}};
constexpr QelTextTableBoxSet kCodePage437 = {
    {0xB3, 0xC4, 0xCD, 0xD9, 0xC0, 0xBF, 0xDA, 0xC1, 0xCF, 0xC2, 0xD1, 0xB4, 0xB5, 0xC3, 0xC6, 0xC5, 0xD8, 0xB4, 0xB5}};

constexpr QelInt kBlank = ' ';
constexpr QelInt kLineFeed = '\n';

// Read at every rendering: presence alone counts.
bool UnicodeWanted() { return std::getenv("SHELL") != nullptr; }

const QelTextTableBoxSet* ChooseBoxSet(bool unicode) {
  if (!unicode) return &kCodePage437;
  return std::getenv("QEL_BOX_HEAVY") != nullptr ? &kHeavyHeader : &kDoubleHeader;
}

// A junction rule: an existing character of role `from` becomes role `to`.
struct Merge {
  Role from;
  Role to;
};

// Applies the first rule whose `from` character is at *c.
template <std::size_t N>
void MergeAt(QelInt* c, const QelTextTableBoxSet* box, const Merge (&rules)[N]) {
  for (const Merge& rule : rules) {
    if (*c == box->characters[rule.from]) {
      *c = box->characters[rule.to];
      return;
    }
  }
}

template <class T>
T* AllocateObject(QelAllocator* allocator) {
  return static_cast<T*>(QelAllocatorAllocate(allocator, sizeof(T)));
}

template <class T>
void FreeObject(QelAllocator* allocator, T* object) {
  QelAllocatorDeallocate(allocator, object, sizeof(T));
}

QelSizeT ColumnCount(const QelTextTable* table) { return QelVector_QelUintSize(&table->columnWidths); }
QelSizeT RowCount(const QelTextTable* table) { return QelVector_QelUintSize(&table->rowHeights); }

// The grid columns, relative to the table's left edge, of the separators
// between neighbouring columns.
template <class Visit>
void ForEachSeparator(const QelTextTable* table, QelSizeT offset, Visit visit) {
  QelSizeT x = offset;
  for (QelSizeT column = 0; column + 1 < ColumnCount(table); ++column) {
    x += table->columnWidths.begin[column];
    visit(x);
    ++x;
  }
}

// The object of a text cell: null when memory runs out or the text is not
// well-formed.
template <class Construct>
QelWideString* NewLine(QelAllocator* allocator, Construct construct) {
  auto* line = AllocateObject<QelWideString>(allocator);
  if (line == nullptr) return nullptr;
  if (construct(line) != nullptr) return line;
  QelWideStringDestruct(line);
  FreeObject(allocator, line);
  return nullptr;
}

QelTextTable* AddLine(QelTextTable* table, QelWideString* line) {
  if (line == nullptr) return nullptr;
  if (QelTextTableAddCell_(table, QEL_TEXTTABLECELL_Text, line, static_cast<QelUint>(line->length), 1) != nullptr) {
    return table;
  }
  QelWideStringDestruct(line);
  FreeObject(table->allocator, line);
  return nullptr;
}

void DestroyObject(QelTextTableCell* cell) {
  if (cell->kind == QEL_TEXTTABLECELL_Text) {
    auto* line = static_cast<QelWideString*>(cell->object);
    QelWideStringDestruct(line);
    FreeObject(cell->allocator, line);
  } else if (cell->kind == QEL_TEXTTABLECELL_Table) {
    auto* nested = static_cast<QelTextTable*>(cell->object);
    QelTextTableDestruct(nested);
    FreeObject(cell->allocator, nested);
  }
}

bool CopyCell(QelTextTableCell* destination, const QelTextTableCell* source) {
  *destination = *source;
  if (source->kind == QEL_TEXTTABLECELL_Text) {
    destination->object = NewLine(source->allocator, [source](QelWideString* line) {
      return QelWideStringConstructCopy(line, static_cast<const QelWideString*>(source->object));
    });
  } else if (source->kind == QEL_TEXTTABLECELL_Table) {
    auto* nested = AllocateObject<QelTextTable>(source->allocator);
    if (nested != nullptr &&
        QelTextTableConstructCopy(nested, static_cast<const QelTextTable*>(source->object)) == nullptr) {
      FreeObject(source->allocator, nested);
      nested = nullptr;
    }
    destination->object = nested;
  }
  return source->kind == QEL_TEXTTABLECELL_Empty || destination->object != nullptr;
}

}  // namespace

template <>
struct qel::ElementTraits<QelTextTableCell> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelTextTableCell* destination, const QelTextTableCell* source) {
    return CopyCell(destination, source);
  }
  static bool Assign(QelTextTableCell* destination, const QelTextTableCell* source) {
    QelTextTableCell copy;
    if (!CopyCell(&copy, source)) return false;
    DestroyObject(destination);
    *destination = copy;
    return true;
  }
  static void Destruct(QelTextTableCell* cell) { DestroyObject(cell); }
};

QEL_VECTOR_DEFINE(QelTextTableCell)

// ------------------------------------------------------------------ life cycle

namespace {

// Counters and flags set, every vector empty: destructible as it stands.
QelTextTable* ConstructEmpty(QelTextTable* table, QelBool header, QelBool border, QelAllocator* allocator) {
  QelVector_QelTextTableCellConstructDefault(&table->cells, allocator);
  QelVector_QelUintConstructDefault(&table->columnWidths, allocator);
  QelVector_QelUintConstructDefault(&table->rowHeights, allocator);
  QelVector_QelBoolConstructDefault(&table->rightAligned, allocator);
  table->totalWidth = 0;
  table->totalHeight = 0;
  table->header = header;
  table->border = border;
  table->allocator = allocator;
  return table;
}

}  // namespace

QelTextTable* QelTextTableConstruct(QelTextTable* table, QelUint columns, QelBool header, QelBool border,
                                    QelAllocator* allocator) {
  const QelUint zero = 0;
  const QelBool left = false;
  ConstructEmpty(table, header, border, allocator);
  if (columns != 0 && QelVector_QelUintConstructN(&table->columnWidths, columns, &zero, allocator) != nullptr &&
      QelVector_QelBoolConstructN(&table->rightAligned, columns, &left, allocator) != nullptr) {
    return table;
  }
  QelTextTableDestruct(table);
  return nullptr;
}

QelTextTable* QelTextTableConstructCopy(QelTextTable* table, const QelTextTable* other) {
  ConstructEmpty(table, other->header, other->border, other->allocator);
  table->totalWidth = other->totalWidth;
  table->totalHeight = other->totalHeight;
  if (QelVector_QelTextTableCellConstructCopy(&table->cells, &other->cells) != nullptr &&
      QelVector_QelUintConstructCopy(&table->columnWidths, &other->columnWidths) != nullptr &&
      QelVector_QelUintConstructCopy(&table->rowHeights, &other->rowHeights) != nullptr &&
      QelVector_QelBoolConstructCopy(&table->rightAligned, &other->rightAligned) != nullptr) {
    return table;
  }
  QelTextTableDestruct(table);
  return nullptr;
}

void QelTextTableDestruct(QelTextTable* table) {
  QelVector_QelBoolDestruct(&table->rightAligned);
  QelVector_QelUintDestruct(&table->rowHeights);
  QelVector_QelUintDestruct(&table->columnWidths);
  QelVector_QelTextTableCellDestruct(&table->cells);
}

void QelTextTableSetColumnRightAligned(QelTextTable* table, QelUint column) {
  if (column < ColumnCount(table)) table->rightAligned.begin[column] = true;
}

// -------------------------------------------------------------------- adding

QelTextTable* QelTextTableAddCell_(QelTextTable* table, QelUint kind, void* object, QelUint width, QelUint height) {
  const QelSizeT column = QelVector_QelTextTableCellSize(&table->cells) % ColumnCount(table);
  const bool startsRow = column == 0;
  if (startsRow && !QelVector_QelUintPushBack(&table->rowHeights, &height)) return nullptr;
  // An empty cell costs nothing to copy in; the object is handed over after.
  const QelTextTableCell empty{QEL_TEXTTABLECELL_Empty, nullptr, table->allocator};
  if (!QelVector_QelTextTableCellPushBack(&table->cells, &empty)) {
    if (startsRow) QelVector_QelUintPopBack(&table->rowHeights);
    return nullptr;
  }
  QelTextTableCell* cell = QelVector_QelTextTableCellBack(&table->cells);
  cell->kind = kind;
  cell->object = object;

  QelUint* columnWidth = table->columnWidths.begin + column;
  if (*columnWidth < width) {
    table->totalWidth += width - *columnWidth;
    *columnWidth = width;
  }
  QelUint* rowHeight = QelVector_QelUintBack(&table->rowHeights);
  if (startsRow) {
    table->totalHeight += height;
  } else if (*rowHeight < height) {
    table->totalHeight += height - *rowHeight;
    *rowHeight = height;
  }
  return table;
}

QelTextTable* QelTextTableAddCStr(QelTextTable* table, const char* text) {
  return AddLine(table, NewLine(table->allocator, [&](QelWideString* line) {
                   return QelWideStringConstructCStr(line, text, table->allocator);
                 }));
}

QelTextTable* QelTextTableAddString(QelTextTable* table, const QelString* string) {
  return AddLine(table, NewLine(table->allocator, [&](QelWideString* line) {
                   return QelWideStringConstructCStrLen(line, QelStringCStr(string), string->length, table->allocator);
                 }));
}

QelTextTable* QelTextTableAddFormat(QelTextTable* table, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  QelTextTable* result = QelTextTableAddVFormat(table, format, arguments);
  va_end(arguments);
  return result;
}

QelTextTable* QelTextTableAddVFormat(QelTextTable* table, const char* format, va_list arguments) {
  QelString text;
  if (QelStringConstructVFormat(&text, format, arguments, table->allocator) == nullptr) return nullptr;
  QelTextTable* result = QelTextTableAddString(table, &text);
  QelStringDestruct(&text);
  return result;
}

QelTextTable* QelTextTableAddEmptyCell(QelTextTable* table) {
  return QelTextTableAddCell_(table, QEL_TEXTTABLECELL_Empty, nullptr, 0, 0);
}

QelTextTable* QelTextTableAddTable(QelTextTable* table, const QelTextTable* other) {
  auto* nested = AllocateObject<QelTextTable>(table->allocator);
  if (nested == nullptr) return nullptr;
  if (QelTextTableConstructCopy(nested, other) != nullptr) {
    if (QelTextTableAddCell_(table, QEL_TEXTTABLECELL_Table, nested, QelTextTableGetWidth(other),
                             QelTextTableGetHeight(other)) != nullptr) {
      return table;
    }
    QelTextTableDestruct(nested);
  }
  FreeObject(table->allocator, nested);
  return nullptr;
}

// --------------------------------------------------------------------- sizes

QelUint QelTextTableGetWidth(const QelTextTable* table) {
  return table->totalWidth + static_cast<QelUint>(ColumnCount(table)) - 1;
}

QelUint QelTextTableGetHeight(const QelTextTable* table) {
  const auto rows = static_cast<QelUint>(RowCount(table));
  if (rows == 0) return 0;
  if (table->border) return table->totalHeight + rows - 1;
  return table->totalHeight + (table->header ? 1 : 0);
}

// -------------------------------------------------------------------- layout

void QelTextTableLayout_(const QelTextTable* table, QelInt* area, QelSizeT stride, QelUint width, QelUint height,
                         QelBool alignRight, QelBool drawLines, const QelTextTableBoxSet* box) {
  const QelInt* chars = box->characters;
  const QelSizeT offset = alignRight ? width - QelTextTableGetWidth(table) : 0;
  if (QelVector_QelTextTableCellIsEmpty(&table->cells)) return;
  const QelSizeT columns = ColumnCount(table);
  const QelSizeT rows = RowCount(table);
  const QelUint stretch = height - QelTextTableGetHeight(table);
  auto rowHeight = [&](QelSizeT row) {
    return table->rowHeights.begin[row] + (table->border && row + 1 == rows ? stretch : 0);
  };
  auto line = [&](QelSizeT y) { return area + y * stride; };

  if (table->border) {
    // The frame lies one line above, one column left of and one column right
    // of the area; its junctions with this table's lines are merged in.
    QelSizeT y = 0;
    for (QelSizeT row = 0; row < rows; ++row) {
      if (row == 0) {
        if (drawLines) {
          ForEachSeparator(table, offset, [&](QelSizeT x) {
            static constexpr Merge kDown[] = {
                {kHorizontal, kTeeDown}, {kHeaderLine, kTeeDownHeader}, {kTeeUp, kCross}, {kTeeUpHeader, kCrossHeader}};
            MergeAt(area - stride + x, box, kDown);
          });
        }
      } else {
        QelInt* separator = line(y++);
        const bool headerLine = row == 1 && table->header;
        if (drawLines) {
          static constexpr Merge kRightPlain[] = {
              {kVertical, kTeeRight}, {kTeeLeft, kCross}, {kTeeLeftHeader, kCrossHeaderLight}};
          static constexpr Merge kRightHeader[] = {
              {kVertical, kTeeRightHeader}, {kTeeLeft, kCrossLightHeader}, {kTeeLeftHeader, kCrossHeader}};
          static constexpr Merge kLeftPlain[] = {
              {kVertical, kTeeLeft}, {kTeeRight, kCross}, {kTeeRightHeader, kCrossLightHeader}};
          static constexpr Merge kLeftHeader[] = {
              {kVertical, kTeeLeftHeader}, {kTeeRight, kCrossHeaderLight}, {kTeeRightHeader, kCrossHeader}};
          MergeAt(separator - 1, box, headerLine ? kRightHeader : kRightPlain);
          for (QelSizeT x = 0; x < width; ++x) separator[x] = chars[headerLine ? kHeaderLine : kHorizontal];
          MergeAt(separator + width, box, headerLine ? kLeftHeader : kLeftPlain);
          ForEachSeparator(table, offset,
                           [&](QelSizeT x) { separator[x] = chars[headerLine ? kCrossHeader : kCross]; });
        }
      }
      for (QelSizeT end = y + rowHeight(row); y < end; ++y) {
        ForEachSeparator(table, offset, [&](QelSizeT x) { line(y)[x] = chars[kVertical]; });
      }
    }
    if (drawLines) {
      ForEachSeparator(table, offset, [&](QelSizeT x) {
        static constexpr Merge kUp[] = {
            {kHorizontal, kTeeUp}, {kHeaderLine, kTeeUpHeader}, {kTeeDown, kCross}, {kTeeDownHeader, kCrossHeader}};
        MergeAt(line(y) + x, box, kUp);
      });
    }
  } else if (table->header) {
    QelInt* separator = line(rowHeight(0));
    for (QelSizeT x = 0; x < width; ++x) separator[x] = chars[kHorizontal];
    ForEachSeparator(table, offset, [&](QelSizeT x) { separator[x] = kBlank; });
  }

  // The cells' contents, row by row.
  const QelTextTableCell* cell = table->cells.begin;
  QelSizeT y = 0;
  for (QelSizeT row = 0; row < rows; ++row) {
    QelSizeT x = offset;
    for (QelSizeT column = 0; column < columns && cell != table->cells.end; ++column, ++cell) {
      const QelUint columnWidth = table->columnWidths.begin[column];
      const bool right = table->rightAligned.begin[column];
      QelInt* at = line(y) + x;
      if (cell->kind == QEL_TEXTTABLECELL_Text) {
        const auto* text = static_cast<const QelWideString*>(cell->object);
        QelInt* start = right ? at + (columnWidth - text->length) : at;
        for (QelSizeT i = 0; i < text->length; ++i) start[i] = text->buffer[i];
      } else if (cell->kind == QEL_TEXTTABLECELL_Table) {
        QelTextTableLayout_(static_cast<const QelTextTable*>(cell->object), at, stride,
                            columns == 1 ? width : columnWidth, rowHeight(row), right, drawLines && table->border, box);
      }
      x += columnWidth + 1;
    }
    y += rowHeight(row) + (table->border || (row == 0 && table->header) ? 1 : 0);
  }
}

// ------------------------------------------------------------------ rendering

namespace {

// Builds the drawing as lines of code points, each ended by a line feed.
bool Draw(const QelTextTable* table, const QelTextTableBoxSet* box, QelWideString* grid) {
  const QelSizeT width = QelTextTableGetWidth(table);
  const QelSizeT height = QelTextTableGetHeight(table);
  const QelSizeT frame = table->border ? 2 : 0;
  const QelSizeT stride = width + frame + 1;
  const QelSizeT lines = height + frame;
  QelSizeT units;
  if (__builtin_mul_overflow(stride, lines, &units) || !QelWideStringResize(grid, units, &kBlank)) return false;
  QelInt* g = grid->buffer;
  const QelInt* chars = box->characters;
  for (QelSizeT y = 0; y < lines; ++y) g[y * stride + stride - 1] = kLineFeed;
  if (table->border) {
    QelInt* top = g;
    QelInt* bottom = g + (lines - 1) * stride;
    for (QelSizeT x = 1; x <= width; ++x) top[x] = bottom[x] = chars[kHorizontal];
    top[0] = chars[kTopLeft];
    top[width + 1] = chars[kTopRight];
    bottom[0] = chars[kBottomLeft];
    bottom[width + 1] = chars[kBottomRight];
    for (QelSizeT y = 1; y + 1 < lines; ++y) g[y * stride] = g[y * stride + width + 1] = chars[kVertical];
  }
  QelTextTableLayout_(table, table->border ? g + stride + 1 : g, stride, static_cast<QelUint>(width),
                      static_cast<QelUint>(height), false, table->border, box);
  return true;
}

// One byte per code point; those beyond the code page become 0xFE.
bool AppendCodePage(QelString* string, const QelWideString* grid) {
  if (!QelStringMakeRoom_(string, grid->length)) return false;
  char* out = string->buffer + string->length;
  for (QelSizeT i = 0; i < grid->length; ++i) {
    const QelInt c = grid->buffer[i];
    out[i] = static_cast<char>(c >= 0 && c < 256 ? c : 0xFE);
  }
  QelStringIncreaseLength(string, grid->length);
  return true;
}

bool AppendUtf8(QelString* string, const QelWideString* grid) {
  QelSizeT bytes = 0;
  for (QelSizeT i = 0; i < grid->length; ++i) bytes += QelUtf8EncodeCodePoint(grid->buffer[i], nullptr, 0);
  if (!QelStringMakeRoom_(string, bytes)) return false;
  char* out = string->buffer + string->length;
  for (QelSizeT i = 0; i < grid->length; ++i) out += QelUtf8EncodeCodePoint(grid->buffer[i], out, 4);
  QelStringIncreaseLength(string, bytes);
  return true;
}

}  // namespace

QelBool QelTextTableRender(const QelTextTable* table, QelString* string) {
  const bool unicode = UnicodeWanted();
  QelWideString grid;
  QelWideStringConstructDefault(&grid, table->allocator);
  const bool drawn = Draw(table, ChooseBoxSet(unicode), &grid) &&
                     (unicode ? AppendUtf8(string, &grid) : AppendCodePage(string, &grid));
  QelWideStringDestruct(&grid);
  return drawn;
}
