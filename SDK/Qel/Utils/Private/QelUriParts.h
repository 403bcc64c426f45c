// The URI's inner workings over string views, shared by its sources: texts
// are split and decoded in place, without copies.
#pragma once

#include "Os/QelString.h"
#include "Os/QelStringPair.h"
#include "Utils/QelUri.h"
#include "Utils/QelUriPathSegment.h"

#include <algorithm>
#include <string_view>

namespace qel::uri {

// Parameter lists split at either of these.
inline constexpr std::string_view kParameterDelimiters = ";&";

bool AppendDecoded(QelString* out, std::string_view text);
// With keepColons, ":" stays as it is (an IPv6 host inside brackets).
bool AppendEncoded(QelString* out, const QelString* string, bool keepColons);

// Calls visit(piece) for every non-empty piece between delimiters; stops
// with false as soon as visit does.
template <class Visit>
bool ForEachPiece(std::string_view text, std::string_view delimiters, Visit visit) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find_first_of(delimiters), text.size());
    if (end != 0 && !visit(text.substr(0, end))) return false;
    text.remove_prefix(end == text.size() ? end : end + 1);
  }
  return true;
}

// Appends the pair, both decoded.
bool AppendPair(QelVector_QelPair_QelString__QelString* list, std::string_view name, std::string_view value);
// Appends "name=value" split at its first "=" and decoded; a piece without "="
// has an empty value.
bool AppendParameter(QelVector_QelPair_QelString__QelString* list, std::string_view piece);
bool AppendParameters(QelVector_QelPair_QelString__QelString* list, std::string_view text);

// Null when the text has no piece or memory runs out.
QelUriPathSegment* ConstructSegment(QelUriPathSegment* segment, std::string_view text, QelAllocator* allocator);
// Appends the segment that the text describes; false when it has no piece or
// memory runs out.
bool AppendSegment(QelVector_QelUriPathSegment* list, std::string_view text);
// Appends the segments of a path, split at "/"; empty pieces name none.
bool AppendPath(QelVector_QelUriPathSegment* list, std::string_view path);

// The texts a URI is built from, before decoding and splitting.
struct Parts {
  std::string_view scheme;
  std::string_view user;
  std::string_view host;
  QelUint port;
  std::string_view parameters;
  std::string_view path;
  std::string_view query;
  std::string_view fragment;
};

// Null, with nothing left allocated, when memory runs out.
QelUri* ConstructFromParts(QelUri* uri, const Parts& parts, QelAllocator* allocator);

// The first pair whose name is exactly `name`, or null.
const QelPair_QelString__QelString* FindPair(const QelVector_QelPair_QelString__QelString* list, const char* name);

}  // namespace qel::uri
