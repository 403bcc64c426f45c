// Runs the tokenizer over a text and records what its handlers saw, one line
// per event: "S:name" start, ">:name" end of start tag, "E:name" end,
// "A:name=value", "T:text", "C:comment", "P:target|data", "R:entity" and, when
// elements beyond the depth limit are skipped, "D:name" for each. Shared
// by the tokenizer's tests and fuzz target.
#pragma once

#include "Xml/QelXmlParser.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qel::test {

struct TokenizerRun {
  bool ok = false;
  std::vector<std::string> events;
  std::string error;
  QelUint line = 0;
  QelUint column = 0;
};

// How the bytes reach the tokenizer: all in one buffer, one byte per read
// call, or in buffers of the given sizes with the parse suspended between
// them (sizes are used in turn; 0 suspends without bytes).
struct Feeding {
  enum Kind { kWhole, kBytes, kChunks } kind = kWhole;
  std::vector<std::size_t> chunks;
};

// With `skipTooDeep`, an element beyond the depth limit is skipped whole
// instead of stopping the parse.
TokenizerRun Tokenize(const std::string& text, const Feeding& feeding, QelAllocator* allocator,
                      bool skipTooDeep = false);

// Events joined with '|' for compact expectations.
std::string Joined(const std::vector<std::string>& events);

}  // namespace qel::test
