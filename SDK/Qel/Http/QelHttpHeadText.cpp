#include "Http/Private/QelHttpHeadText.h"

#include <climits>
#include <cstring>

namespace qel::http {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The length of the character at `at`: two for a backslash and the character
// it escapes, so that a scan never stops inside an escape.
QelSizeT CharacterLength(std::string_view text, QelSizeT at) {
  return text[at] == '\\' && at + 1 < text.size() ? 2 : 1;
}

}  // namespace

std::string_view HeadOf(const char* text, QelSizeT length) {
  const void* nul = std::memchr(text, '\0', length);
  std::string_view whole(text, nul != nullptr ? static_cast<QelSizeT>(static_cast<const char*>(nul) - text) : length);
  const QelSizeT end = whole.find(kHeadEnd);
  return end == std::string_view::npos ? whole : whole.substr(0, end);
}

bool HeadLines::Next(std::string_view* line) {
  while (!rest_.empty() && IsLineBreak(rest_.front())) rest_.remove_prefix(1);
  if (rest_.empty()) return false;
  QelSizeT end = 0;
  while (end < rest_.size() && !IsLineBreak(rest_[end])) end += CharacterLength(rest_, end);
  *line = rest_.substr(0, end);
  rest_.remove_prefix(end);
  return true;
}

std::string_view TakeWord(std::string_view* rest) {
  while (!rest->empty() && rest->front() == ' ') rest->remove_prefix(1);
  QelSizeT end = 0;
  while (end < rest->size() && (*rest)[end] != ' ') end += CharacterLength(*rest, end);
  const std::string_view word = rest->substr(0, end);
  rest->remove_prefix(end);
  return word;
}

bool SplitHeaderLine(std::string_view line, std::string_view* name, std::string_view* value) {
  QelSizeT separator = 0;
  while (separator < line.size() && line[separator] != ':' && !IsBlank(line[separator])) {
    separator += CharacterLength(line, separator);
  }
  if (separator == 0 || separator >= line.size()) return false;
  *name = line.substr(0, separator);
  std::string_view rest = line.substr(separator + 1);
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  *value = rest;
  return true;
}

bool Unescape(std::string_view part, QelString* scratch, std::string_view* text) {
  if (part.find('\\') == std::string_view::npos) {
    *text = part;
    return true;
  }
  QelStringClear(scratch);
  for (QelSizeT i = 0; i < part.size(); ++i) {
    if (part[i] == '\\' && ++i == part.size()) break;
    if (QelStringAppendChar(scratch, part[i]) == nullptr) return false;
  }
  *text = std::string_view(QelStringCStr(scratch), QelStringLength(scratch));
  return true;
}

bool ReadStatusLine(std::string_view line, QelInt* status, QelString* scratch) {
  const std::string_view version = TakeWord(&line);
  std::string_view code = TakeWord(&line);
  const std::string_view reason = TakeWord(&line);
  // A code that is no number is as bad as a missing one: delivering it as
  // status 0 would pass a broken answer for a real one.
  return !version.empty() && !reason.empty() && Unescape(code, scratch, &code) && ParseDecimal(code, status);
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (QelSizeT i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool AppendHeader(QelVector_QelPair_QelString__QelString* headers, std::string_view name, std::string_view value) {
  QelPair_QelString__QelString pair;
  QelAllocator* allocator = headers->allocator;
  if (QelStringConstructCStrLen(&pair.first, name.data(), name.size(), allocator) == nullptr) return false;
  if (QelStringConstructCStrLen(&pair.second, value.data(), value.size(), allocator) == nullptr) {
    QelStringDestruct(&pair.first);
    return false;
  }
  const bool added = QelVector_QelPair_QelString__QelStringPushBack(headers, &pair);
  QelPair_QelString__QelStringDestruct(&pair);
  return added;
}

const char* FindHeader(const QelVector_QelPair_QelString__QelString* headers, std::string_view name) {
  for (const QelPair_QelString__QelString* pair = headers->begin; pair != headers->end; ++pair) {
    if (EqualIgnoringCase(std::string_view(QelStringCStr(&pair->first), QelStringLength(&pair->first)), name)) {
      return QelStringCStr(&pair->second);
    }
  }
  return nullptr;
}

bool ParseDecimal(std::string_view text, QelInt* value) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  if (text.empty()) return false;
  long long result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + (c - '0');
    if (result > INT_MAX) result = INT_MAX;
  }
  *value = static_cast<QelInt>(result);
  return true;
}

}  // namespace qel::http
