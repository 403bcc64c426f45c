// QelMemoryFind beside glibc's memmem on the shapes the system searches:
// short markers in buffers of text, single bytes, long needles, tiny
// haystacks and a repetitive worst case. Each search finds the needle once,
// at the end of the haystack.
#include "Os/QelCStr.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

namespace {

struct Shape {
  std::string haystack;
  std::string needle;
};

// Text-like bytes from a small fixed generator, so that every run searches the
// same data and first-byte matches occur as often as in prose.
std::string Text(std::size_t length) {
  static const char kAlphabet[] = "etaoin shrdlucmfwypvbgkqjxz,.ETAOINSHRDLU";
  std::string text(length, ' ');
  std::uint32_t state = 12345;
  for (char& c : text) {
    state = state * 1103515245u + 12345u;
    c = kAlphabet[(state >> 16) % (sizeof kAlphabet - 1)];
  }
  return text;
}

const Shape kShapes[] = {
    {Text(65536) + "\r\n\r\n", "\r\n\r\n"},
    {Text(65536) + "|", "|"},
    {Text(65536) + "Content-Length: ", "Content-Length: "},
    {Text(65536) + Text(299) + "#", Text(299) + "#"},
    {"Host: conference.example.internal:443\r\n", "\r\n"},
    {std::string(65536, 'a') + "b", std::string(31, 'a') + "b"},
};
const char* const kShapeNames[] = {
    "marker4/64K",    // a 4-byte marker in 64 KiB of text
    "byte/64K",       // a single byte
    "word16/64K",     // a 16-byte word
    "needle300/64K",  // a 300-byte needle
    "marker2/40",     // a 2-byte marker in a 40-byte header line
    "aaab32/64K",     // repetitive: every position matches all but the last byte
};

template <class Find>
void Search(benchmark::State& state, const Shape& shape, Find find) {
  for (auto _ : state) {
    const void* found = find(shape.haystack.data(), shape.haystack.size(), shape.needle.data(), shape.needle.size());
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * shape.haystack.size()));
}

const void* Memmem(const void* haystack, std::size_t haystackLength, const void* needle, std::size_t needleLength) {
  return memmem(haystack, haystackLength, needle, needleLength);
}

// Ours and the peer's, side by side for each shape.
const bool kRegistered = [] {
  for (std::size_t i = 0; i < std::size(kShapes); ++i) {
    const Shape& shape = kShapes[i];
    benchmark::RegisterBenchmark((std::string("QelMemoryFind/") + kShapeNames[i]).c_str(),
                                 [&shape](benchmark::State& state) { Search(state, shape, QelMemoryFind); });
    benchmark::RegisterBenchmark((std::string("memmem/") + kShapeNames[i]).c_str(),
                                 [&shape](benchmark::State& state) { Search(state, shape, Memmem); });
  }
  return true;
}();

}  // namespace
