// Reading the head of an HTTP message: where it ends, its lines (a backslash
// takes the next character literally, runs of line breaks count as one), and
// the name and value of a header line. Lines are split into their parts while
// their escapes are still in place, so that an escaped separator never splits;
// each part is then unescaped.
#pragma once

#include "Os/QelString.h"
#include "Os/QelStringPair.h"
#include "Types/QelTypes.h"

#include <string_view>

namespace qel::http {

constexpr std::string_view kHeadEnd = "\r\n\r\n";

// The text up to its first NUL and then up to its first blank line.
std::string_view HeadOf(const char* text, QelSizeT length);

// Lines of a head, blank ones skipped, as views into the head with their
// escapes still in place.
class HeadLines {
 public:
  explicit HeadLines(std::string_view head) : rest_(head) {}
  // False at the end of the head.
  bool Next(std::string_view* line);

 private:
  std::string_view rest_;
};

// The next part of an escaped line up to an unescaped blank, leading blanks
// skipped; the part is taken off `rest`.
std::string_view TakeWord(std::string_view* rest);

// Name up to the first unescaped ":" or blank, value the rest without leading
// blanks; both still escaped. False for a line with no separator or an empty
// name.
bool SplitHeaderLine(std::string_view line, std::string_view* name, std::string_view* value);

// The part with its escapes removed: the part itself when it has none, else
// the scratch string's text. False when the scratch string cannot grow.
bool Unescape(std::string_view part, QelString* scratch, std::string_view* text);

// A status line's code: version, code and at least one word of reason are
// required, and the code must be a number. False otherwise, or when the
// scratch string cannot grow.
bool ReadStatusLine(std::string_view line, QelInt* status, QelString* scratch);

bool EqualIgnoringCase(std::string_view a, std::string_view b);

// Appends (name, value) to a header list; false when memory runs out.
bool AppendHeader(QelVector_QelPair_QelString__QelString* headers, std::string_view name, std::string_view value);
// The value of the first header named `name` (ASCII case ignored), or null.
const char* FindHeader(const QelVector_QelPair_QelString__QelString* headers, std::string_view name);

// Decimal digits only (trailing blanks allowed), saturated at the largest
// QelInt; false for an empty or non-decimal text.
bool ParseDecimal(std::string_view text, QelInt* value);

}  // namespace qel::http
