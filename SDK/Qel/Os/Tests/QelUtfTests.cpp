#include "Os/QelUtf.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Units = std::vector<char16_t>;
using CodePoints = std::vector<QelInt>;

constexpr QelSizeT kNotReported = 999;

// A destination of `capacity` units followed by marker units, so that a write
// past the capacity shows. Starts filled with the marker.
template <class Unit>
struct Destination {
  static constexpr Unit kMarker = static_cast<Unit>(0x5A);
  explicit Destination(QelSizeT capacity) : capacity(capacity), units(capacity + 4, kMarker) {}
  Unit* data() { return capacity == 0 ? nullptr : units.data(); }
  std::vector<Unit> written() const { return {units.begin(), units.begin() + capacity}; }
  bool tailUntouched() const {
    for (QelSizeT i = capacity; i < units.size(); ++i) {
      if (units[i] != kMarker) return false;
    }
    return true;
  }
  QelSizeT capacity;
  std::vector<Unit> units;
};

std::string Text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// ---- Single code points -------------------------------------------------

struct EncodeCase {
  QelInt codePoint;
  Bytes utf8;
  Units utf16;
};

const EncodeCase kEncodings[] = {
    {0x41, {0x41}, {0x41}},
    {0x7F, {0x7F}, {0x7F}},
    {0x80, {0xC2, 0x80}, {0x80}},
    {0xE9, {0xC3, 0xA9}, {0xE9}},
    {0x7FF, {0xDF, 0xBF}, {0x7FF}},
    {0x800, {0xE0, 0xA0, 0x80}, {0x800}},
    {0xD7FF, {0xED, 0x9F, 0xBF}, {0xD7FF}},
    {0xE000, {0xEE, 0x80, 0x80}, {0xE000}},
    {0xFFFF, {0xEF, 0xBF, 0xBF}, {0xFFFF}},
    {0x10000, {0xF0, 0x90, 0x80, 0x80}, {0xD800, 0xDC00}},
    {0x1F600, {0xF0, 0x9F, 0x98, 0x80}, {0xD83D, 0xDE00}},
    {0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF}, {0xDBFF, 0xDFFF}},
};

TEST(QelUtfCodePoint, EncodesEveryLengthAndWritesOnlyWhatTheRoomHolds) {
  for (const EncodeCase& c : kEncodings) {
    SCOPED_TRACE(c.codePoint);
    for (QelSizeT room = 0; room <= c.utf8.size(); ++room) {
      Destination<char> out(room);
      EXPECT_EQ(QelUtf8EncodeCodePoint(c.codePoint, out.data(), room), c.utf8.size());
      EXPECT_EQ(Text(Bytes(c.utf8.begin(), c.utf8.begin() + room)), std::string(out.data(), room));
      EXPECT_TRUE(out.tailUntouched());
    }
    for (QelSizeT room = 0; room <= c.utf16.size(); ++room) {
      Destination<char16_t> out(room);
      EXPECT_EQ(QelUtf16EncodeCodePoint(c.codePoint, out.data(), room), c.utf16.size());
      EXPECT_EQ(Units(c.utf16.begin(), c.utf16.begin() + room), out.written());
      EXPECT_TRUE(out.tailUntouched());
    }
  }
}

TEST(QelUtfCodePoint, EncodersRejectInvalidCodePoints) {
  for (QelInt invalid : {-1, INT_MIN, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0x110000, INT_MAX}) {
    SCOPED_TRACE(invalid);
    Destination<char> bytes(4);
    Destination<char16_t> units(2);
    EXPECT_EQ(QelUtf8EncodeCodePoint(invalid, bytes.data(), 4), 0u);
    EXPECT_EQ(QelUtf16EncodeCodePoint(invalid, units.data(), 2), 0u);
    EXPECT_EQ(bytes.written(), std::vector<char>(4, Destination<char>::kMarker));
    EXPECT_EQ(units.written(), Units(2, Destination<char16_t>::kMarker));
  }
}

TEST(QelUtfCodePoint, DecodersRoundTripEveryValidCodePoint) {
  for (QelInt codePoint = 0; codePoint <= 0x10FFFF; ++codePoint) {
    if (codePoint == 0xD800) codePoint = 0xE000;
    char bytes[4];
    const QelSizeT length = QelUtf8EncodeCodePoint(codePoint, bytes, 4);
    const char* cursor = bytes;
    QelInt decoded = -1;
    ASSERT_TRUE(QelUtf8DecodeCodePoint(&cursor, length, &decoded)) << codePoint;
    ASSERT_EQ(decoded, codePoint);
    ASSERT_EQ(cursor, bytes + length);

    char16_t units[2];
    const QelSizeT count = QelUtf16EncodeCodePoint(codePoint, units, 2);
    const char16_t* unitCursor = units;
    ASSERT_TRUE(QelUtf16DecodeCodePoint(&unitCursor, count, &decoded)) << codePoint;
    ASSERT_EQ(decoded, codePoint);
    ASSERT_EQ(unitCursor, units + count);
  }
}

// The well-formed byte sequences, row by row: lead bytes and the range their
// second byte must lie in. Every further byte is 0x80-0xBF.
struct WellFormedRow {
  unsigned leadMin, leadMax, length, secondMin, secondMax;
};
const WellFormedRow kWellFormed[] = {
    {0x00, 0x7F, 1, 0, 0},       {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

const WellFormedRow* RowOf(unsigned lead) {
  for (const WellFormedRow& row : kWellFormed) {
    if (lead >= row.leadMin && lead <= row.leadMax) return &row;
  }
  return nullptr;
}

bool Decodes(const Bytes& bytes, QelInt* codePoint = nullptr) {
  const char* start = reinterpret_cast<const char*>(bytes.data());
  const char* cursor = start;
  QelInt decoded = -1;
  const bool ok = QelUtf8DecodeCodePoint(&cursor, bytes.size(), &decoded);
  EXPECT_EQ(cursor, ok ? start + bytes.size() : start);
  if (codePoint != nullptr) *codePoint = decoded;
  return ok;
}

TEST(QelUtf8DecodeCodePoint, AcceptsExactlyTheWellFormedLeadAndSecondBytes) {
  for (unsigned lead = 0; lead < 256; ++lead) {
    const WellFormedRow* row = RowOf(lead);
    if (row == nullptr || row->length == 1) {
      EXPECT_EQ(Decodes({static_cast<unsigned char>(lead)}), row != nullptr) << lead;
      continue;
    }
    for (unsigned second = 0; second < 256; ++second) {
      Bytes sequence(row->length, 0x80);
      sequence[0] = static_cast<unsigned char>(lead);
      sequence[1] = static_cast<unsigned char>(second);
      EXPECT_EQ(Decodes(sequence), second >= row->secondMin && second <= row->secondMax)
          << std::hex << lead << " " << second;
    }
  }
}

TEST(QelUtf8DecodeCodePoint, LaterBytesMustBeContinuationBytes) {
  for (const WellFormedRow& row : kWellFormed) {
    for (unsigned position = 2; position < row.length; ++position) {
      for (unsigned byte = 0; byte < 256; ++byte) {
        Bytes sequence(row.length, 0x80);
        sequence[0] = static_cast<unsigned char>(row.leadMax);
        sequence[1] = static_cast<unsigned char>(row.secondMin);
        sequence[position] = static_cast<unsigned char>(byte);
        EXPECT_EQ(Decodes(sequence), byte >= 0x80 && byte <= 0xBF) << std::hex << row.leadMax << " @" << position;
      }
    }
  }
}

TEST(QelUtf8DecodeCodePoint, FailsWithoutMovingWhenTheSequenceIsCut) {
  const unsigned char threeBytes[] = {0xE2, 0x82, 0xAC};
  const char* cursor = reinterpret_cast<const char*>(threeBytes);
  QelInt codePoint = -1;
  EXPECT_FALSE(QelUtf8DecodeCodePoint(&cursor, 2, &codePoint));
  EXPECT_FALSE(QelUtf8DecodeCodePoint(&cursor, 0, &codePoint));
  EXPECT_EQ(cursor, reinterpret_cast<const char*>(threeBytes));
  EXPECT_TRUE(QelUtf8DecodeCodePoint(&cursor, 3, &codePoint));
  EXPECT_EQ(codePoint, 0x20AC);
}

struct Utf16DecodeCase {
  Units units;
  QelSizeT available;
  bool ok;
  QelInt codePoint;
  QelSizeT consumed;
};

TEST(QelUtf8MeasureSequence, GivesTheSequenceOrTheMaximalSubpartThatOneReplacementCovers) {
  struct Case {
    std::string bytes;
    QelSizeT length;
    bool wellFormed;
  };
  const Case cases[] = {
      {"a", 1, true},
      {"\xC3\xA9", 2, true},
      {"\xE2\x82\xAC", 3, true},
      {"\xF0\x9F\x98\x80", 4, true},
      {"\x80", 1, false},      // a continuation byte alone
      {"\xC0\xAF", 1, false},  // never a lead byte: each byte on its own
      {"\xF5\x80", 1, false},
      {"\xFF", 1, false},
      {"\xC3", 1, false},  // cut by the end of the text
      {"\xC3"
       "a",
       1, false},              // the "a" is read again on its own
      {"\xE2\x82", 2, false},  // a cut three-byte sequence is one subpart
      {"\xE2\x82"
       "a",
       2, false},
      {"\xF0\x9F\x98", 3, false},
      {"\xE0\x80\x80", 1, false},      // overlong: the second byte is out of range
      {"\xED\xA0\x80", 1, false},      // a surrogate
      {"\xF4\x90\x80\x80", 1, false},  // above U+10FFFF
      {"\xF0\x9F\x98"
       "\xF0",
       3, false},
  };
  for (const Case& c : cases) {
    QelBool wellFormed = !c.wellFormed;
    EXPECT_EQ(QelUtf8MeasureSequence(c.bytes.data(), c.bytes.size(), &wellFormed), c.length) << c.bytes;
    EXPECT_EQ(static_cast<bool>(wellFormed), c.wellFormed) << c.bytes;
  }
  // Only the bytes available are read.
  QelBool wellFormed = true;
  EXPECT_EQ(QelUtf8MeasureSequence("\xE2\x82\xAC", 2, &wellFormed), 2u);
  EXPECT_FALSE(wellFormed);
}

TEST(QelUtf16DecodeCodePoint, AcceptsOnlyWellFormedUnits) {
  const Utf16DecodeCase cases[] = {
      {{0x41}, 1, true, 0x41, 1},
      {{0xFFFF}, 1, true, 0xFFFF, 1},
      {{0xD83D, 0xDE00}, 2, true, 0x1F600, 2},
      {{0xDBFF, 0xDFFF}, 2, true, 0x10FFFF, 2},
      {{0x41, 0xDE00}, 2, true, 0x41, 1},  // the unit behind is not its business
      {{0xD83D, 0xDE00}, 1, false, 0, 0},  // the low half lies beyond what is available
      {{0xD83D, 0x41}, 2, false, 0, 0},    // high surrogate without its low half
      {{0xD83D, 0xD83D}, 2, false, 0, 0},
      {{0xDE00, 0x41}, 2, false, 0, 0},  // low surrogate on its own
      {{0x41}, 0, false, 0, 0},
  };
  for (const Utf16DecodeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << static_cast<unsigned>(c.units[0]) << " available " << c.available);
    const char16_t* cursor = c.units.data();
    QelInt codePoint = -1;
    EXPECT_EQ(QelUtf16DecodeCodePoint(&cursor, c.available, &codePoint), c.ok);
    EXPECT_EQ(cursor, c.units.data() + c.consumed);
    if (c.ok) {
      EXPECT_EQ(codePoint, c.codePoint);
    }
  }
}

TEST(QelUtfPutHelpers, StoreBelowTheCapacityAndAlwaysAdvance) {
  char bytes[2] = {'#', '#'};
  QelSizeT position = 0;
  for (char byte : {'a', 'b', 'c'}) QelUtf8PutByte_(bytes, 1, &position, byte);
  EXPECT_EQ(position, 3u);
  EXPECT_EQ(std::string(bytes, 2), "a#");

  char16_t units[2] = {u'#', u'#'};
  position = 0;
  for (char16_t unit : {u'a', u'b', u'c'}) QelUtf16PutUnit_(units, 1, &position, unit);
  EXPECT_EQ(position, 3u);
  EXPECT_EQ(Units(units, units + 2), Units({u'a', u'#'}));
}

// ---- Bulk conversion to UTF-8 and UTF-16 ---------------------------------

struct ToUtf8Case {
  CodePoints source;  // without its terminator
  QelSizeT capacity;
  Bytes written;  // the first `capacity` bytes
  QelSizeT needed;
};

TEST(QelUtf32ToUtf8, WritesWhatFitsTerminatesAndReportsTheNeed) {
  const ToUtf8Case cases[] = {
      {{0xE9}, 0, {}, 2},
      {{0xE9}, 1, {0}, 2},
      {{0xE9}, 2, {0xC3, 0}, 2},  // cut inside the sequence
      {{0xE9}, 3, {0xC3, 0xA9, 0}, 2},
      {{0x1F600}, 5, {0xF0, 0x9F, 0x98, 0x80, 0}, 4},
      {{'a', 0x1F600, 'b'}, 4, {'a', 0xF0, 0x9F, 0}, 6},
      {{}, 1, {0}, 0},
  };
  for (const ToUtf8Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << " needed " << c.needed);
    CodePoints source = c.source;
    source.push_back(0);
    Destination<char> out(c.capacity);
    QelSizeT needed = kNotReported;
    EXPECT_TRUE(QelUtf32ToUtf8(source.data(), out.data(), c.capacity, &needed));
    EXPECT_EQ(needed, c.needed);
    EXPECT_EQ(std::string(out.units.data(), c.capacity), Text(c.written));
    EXPECT_TRUE(out.tailUntouched());
  }
}

TEST(QelUtfBulk, SurrogatePairsConvertBothWays) {
  const char16_t pair[] = {0xD83D, 0xDE00, 0};
  char bytes[5];
  QelSizeT needed = 0;
  EXPECT_TRUE(QelUtf16ToUtf8(pair, bytes, sizeof bytes, &needed));
  EXPECT_EQ(needed, 4u);
  EXPECT_STREQ(bytes, "\xF0\x9F\x98\x80");

  char16_t units[3];
  EXPECT_TRUE(QelUtf8ToUtf16("\xF0\x9F\x98\x80", units, 3, &needed));
  EXPECT_EQ(needed, 2u);
  EXPECT_EQ(Units(units, units + 3), Units({0xD83D, 0xDE00, 0}));

  Destination<char16_t> cut(2);
  EXPECT_TRUE(QelUtf8ToUtf16("\xF0\x9F\x98\x80", cut.data(), 2, &needed));
  EXPECT_EQ(needed, 2u);
  EXPECT_EQ(cut.written(), Units({0xD83D, 0}));

  const QelInt codePoints[] = {'x', 0x1F600, 0};
  EXPECT_TRUE(QelUtf32ToUtf16(codePoints, units, 3, &needed));
  EXPECT_EQ(needed, 3u);
  EXPECT_EQ(Units(units, units + 3), Units({'x', 0xD83D, 0}));
}

// Sources that every converter of its kind must reject: the first output unit
// is cleared and the need is not reported.
TEST(QelUtfBulk, MalformedSourcesFailWithAnEmptyOutput) {
  const QelInt badCodePoints[][3] = {{0xD800, 0}, {0x110000, 0}, {'a', -5, 0}, {'a', 0xDFFF, 0}};
  for (const auto& source : badCodePoints) {
    SCOPED_TRACE(source[0]);
    Destination<char> bytes(8);
    Destination<char16_t> units(8);
    QelSizeT needed = kNotReported;
    EXPECT_FALSE(QelUtf32ToUtf8(source, bytes.data(), 8, &needed));
    EXPECT_FALSE(QelUtf32ToUtf16(source, units.data(), 8, &needed));
    EXPECT_EQ(bytes.units[0], 0);
    EXPECT_EQ(units.units[0], 0);
    EXPECT_EQ(needed, kNotReported);
  }
  const char16_t badUnits[][3] = {{0xD83D, 0}, {0xDE00, 0}, {'a', 0xD83D, 0}, {0xD83D, 'a', 0}};
  for (const auto& source : badUnits) {
    Destination<char> bytes(8);
    QelSizeT needed = kNotReported;
    EXPECT_FALSE(QelUtf16ToUtf8(source, bytes.data(), 8, &needed));
    EXPECT_EQ(bytes.units[0], 0);
    EXPECT_EQ(needed, kNotReported);
  }
  for (const char* source :
       {"\xC0\x80", "a\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xE2\x82", "\x80"}) {
    Destination<char16_t> units(8);
    QelSizeT needed = kNotReported;
    EXPECT_FALSE(QelUtf8ToUtf16(source, units.data(), 8, &needed));
    EXPECT_EQ(units.units[0], 0);
    EXPECT_EQ(needed, kNotReported);
  }
  QelSizeT needed = kNotReported;
  const QelInt lone[] = {0xD800, 0};
  EXPECT_FALSE(QelUtf32ToUtf8(lone, nullptr, 0, &needed));
  EXPECT_EQ(needed, kNotReported);
}

// ---- Bulk conversion to 32-bit code points -------------------------------

struct ToUtf32Case {
  QelSizeT capacity;
  CodePoints written;  // the first `capacity` values; M marks a value left alone
  QelSizeT needed;
};
constexpr QelInt M = Destination<QelInt>::kMarker;

TEST(QelUtf8ToUtf32, StoresWhatFitsAndEndsAFullOutputWithZero) {
  const ToUtf32Case cases[] = {
      {0, {}, 4},
      {1, {0}, 4},
      {3, {'a', 'b', 0}, 4},
      {4, {'a', 'b', 'c', 0}, 4},
      {5, {'a', 'b', 'c', 'd', 0}, 4},
      {6, {'a', 'b', 'c', 'd', 0, M}, 4},
  };
  for (const ToUtf32Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    Destination<QelInt> out(c.capacity);
    QelSizeT needed = kNotReported;
    EXPECT_TRUE(QelUtf8ToUtf32("abcd", out.data(), c.capacity, &needed));
    EXPECT_EQ(needed, c.needed);
    EXPECT_EQ(out.written(), c.written);
    EXPECT_TRUE(out.tailUntouched());
  }
}

TEST(QelUtf8ToUtf32, AcceptsExactlyWellFormedText) {
  const struct {
    const char* text;
    bool ok;
  } cases[] = {
      {"\xC0\x80", false},         {"\xE0\x80\x80", false}, {"\xED\xA0\x80", false},    {"\xF4\x90\x80\x80", false},
      {"\xF5\x80\x80\x80", false}, {"\xEF\xBF\xBF", true},  {"\xF4\x8F\xBF\xBF", true}, {"a\xC3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    QelInt out[4];
    EXPECT_EQ(QelUtf8ToUtf32(c.text, out, 4, nullptr), c.ok);
  }
}

TEST(QelUtf16ToUtf32, DecodesPairsAndRejectsLoneSurrogates) {
  const char16_t text[] = {'a', 0xD83D, 0xDE00, 'b', 0};
  QelInt out[4];
  QelSizeT needed = kNotReported;
  EXPECT_TRUE(QelUtf16ToUtf32(text, out, 4, &needed));
  EXPECT_EQ(needed, 3u);
  EXPECT_EQ(CodePoints(out, out + 4), CodePoints({'a', 0x1F600, 'b', 0}));

  for (Units bad : {Units{0xD83D, 0}, Units{'a', 0xDE00, 0}, Units{0xD83D, 0xD83D, 0xDE00, 0}}) {
    needed = kNotReported;
    EXPECT_FALSE(QelUtf16ToUtf32(bad.data(), out, 4, &needed));
    EXPECT_EQ(needed, kNotReported);
  }
}

TEST(QelUtfLenToUtf32, CountedSourcesTreatZeroAsACodePointAndWriteNoTerminator) {
  Destination<QelInt> out(8);
  QelSizeT needed = kNotReported;
  EXPECT_TRUE(QelUtf8LenToUtf32("a\0b", 3, out.data(), 8, &needed));
  EXPECT_EQ(needed, 3u);
  EXPECT_EQ(out.written(), CodePoints({'a', 0, 'b', M, M, M, M, M}));

  const char16_t units[] = {'a', 0, 0xD83D, 0xDE00};
  Destination<QelInt> fromUnits(8);
  EXPECT_TRUE(QelUtf16LenToUtf32(units, 4, fromUnits.data(), 8, &needed));
  EXPECT_EQ(needed, 3u);
  EXPECT_EQ(fromUnits.written(), CodePoints({'a', 0, 0x1F600, M, M, M, M, M}));

  Destination<QelInt> full(3);
  EXPECT_TRUE(QelUtf8LenToUtf32("abc", 3, full.data(), 3, &needed));
  EXPECT_EQ(needed, 3u);
  EXPECT_EQ(full.written(), CodePoints({'a', 'b', 0}));
  EXPECT_TRUE(full.tailUntouched());
}

TEST(QelUtfLenToUtf32, ASequenceCrossingTheCountIsMalformed) {
  QelInt out[4];
  QelSizeT needed = kNotReported;
  EXPECT_FALSE(QelUtf8LenToUtf32("\xC3\xA9", 1, out, 4, &needed));
  const char16_t pair[] = {0xD83D, 0xDE00};
  EXPECT_FALSE(QelUtf16LenToUtf32(pair, 1, out, 4, &needed));
  EXPECT_EQ(needed, kNotReported);
  EXPECT_TRUE(QelUtf8LenToUtf32("", 0, out, 4, &needed));
  EXPECT_EQ(needed, 0u);
}

// One text in each encoding: a, U+00E9, U+1F600.
constexpr QelInt kMixedCodePoints[] = {'a', 0xE9, 0x1F600, 0};
constexpr char16_t kMixedUnits[] = {'a', 0xE9, 0xD83D, 0xDE00, 0};
constexpr char kMixedBytes[] = "a\xC3\xA9\xF0\x9F\x98\x80";

struct ZeroCapacityCase {
  const char* name;
  QelBool (*convert)(QelSizeT* needed);
  QelSizeT needed;
};

TEST(QelUtfBulk, CapacityZeroWritesNothingAndReportsTheNeed) {
  const ZeroCapacityCase cases[] = {
      {"32to8", [](QelSizeT* n) { return QelUtf32ToUtf8(kMixedCodePoints, nullptr, 0, n); }, 7},
      {"16to8", [](QelSizeT* n) { return QelUtf16ToUtf8(kMixedUnits, nullptr, 0, n); }, 7},
      {"8to16", [](QelSizeT* n) { return QelUtf8ToUtf16(kMixedBytes, nullptr, 0, n); }, 4},
      {"32to16", [](QelSizeT* n) { return QelUtf32ToUtf16(kMixedCodePoints, nullptr, 0, n); }, 4},
      {"8to32", [](QelSizeT* n) { return QelUtf8ToUtf32(kMixedBytes, nullptr, 0, n); }, 3},
      {"16to32", [](QelSizeT* n) { return QelUtf16ToUtf32(kMixedUnits, nullptr, 0, n); }, 3},
      {"8Lento32", [](QelSizeT* n) { return QelUtf8LenToUtf32(kMixedBytes, 7, nullptr, 0, n); }, 3},
      {"16Lento32", [](QelSizeT* n) { return QelUtf16LenToUtf32(kMixedUnits, 4, nullptr, 0, n); }, 3},
  };
  for (const ZeroCapacityCase& c : cases) {
    SCOPED_TRACE(c.name);
    QelSizeT needed = kNotReported;
    EXPECT_TRUE(c.convert(&needed));
    EXPECT_EQ(needed, c.needed);
  }
}

}  // namespace
