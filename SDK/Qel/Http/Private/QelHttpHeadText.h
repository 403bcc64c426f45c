// Reading the head of an HTTP message: where it ends, its lines (a backslash
// takes the next character literally, runs of line breaks count as one), and
// the name and value of a header line.
#pragma once

#include "Os/QelString.h"
#include "Os/QelStringPair.h"
#include "Types/QelTypes.h"

#include <string_view>

namespace qel::http {

constexpr std::string_view kHeadEnd = "\r\n\r\n";

// The text up to its first NUL and then up to its first blank line.
std::string_view HeadOf(const char* text, QelSizeT length);

// Lines of a head, blank ones skipped. A line without backslashes is a view
// into the head; one with them is unescaped into the scratch string.
class HeadLines {
 public:
  HeadLines(std::string_view head, QelString* scratch) : rest_(head), scratch_(scratch) {}
  // False at the end of the head, or when the scratch string cannot grow.
  bool Next(std::string_view* line);
  bool failed() const { return failed_; }

 private:
  std::string_view rest_;
  QelString* scratch_;
  bool failed_ = false;
};

// Name up to the first ":" or blank, value the rest without leading blanks.
// False for a line with no separator or an empty name.
bool SplitHeaderLine(std::string_view line, std::string_view* name, std::string_view* value);

bool EqualIgnoringCase(std::string_view a, std::string_view b);

// Appends (name, value) to a header list; false when memory runs out.
bool AppendHeader(QelVector_QelPair_QelString__QelString* headers, std::string_view name, std::string_view value);
// The value of the first header named `name` (ASCII case ignored), or null.
const char* FindHeader(const QelVector_QelPair_QelString__QelString* headers, std::string_view name);

// Decimal digits only (trailing blanks allowed), saturated at the largest
// QelInt; false for an empty or non-decimal text.
bool ParseDecimal(std::string_view text, QelInt* value);

}  // namespace qel::http
