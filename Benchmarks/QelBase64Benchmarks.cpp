// Base64 encoding and decoding beside OpenSSL's block coders, over a short
// credential, a 4 KiB and a 256 KiB payload. Each pair of benchmarks does the
// same work; compare the times (and bytes per second) side by side.
#include "Utils/QelBase64.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> Bytes(std::size_t count) {
  std::mt19937 random(3);
  std::vector<unsigned char> bytes(count);
  for (auto& b : bytes) b = static_cast<unsigned char>(random());
  return bytes;
}

std::string Text(std::size_t count) {
  const std::vector<unsigned char> bytes = Bytes(count);
  std::string text(QelBase64EncodedLength(count) + 1, '\0');
  text.resize(QelBase64Encode(bytes.data(), count, text.data(), false));
  return text;
}

void Encode_Qel(benchmark::State& state) {
  const auto bytes = Bytes(static_cast<std::size_t>(state.range(0)));
  std::vector<char> text(QelBase64EncodedLength(bytes.size()) + 1);
  for (auto _ : state) benchmark::DoNotOptimize(QelBase64Encode(bytes.data(), bytes.size(), text.data(), false));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(Encode_Qel)->Arg(48)->Arg(4096)->Arg(262144);

void Encode_OpenSsl(benchmark::State& state) {
  const auto bytes = Bytes(static_cast<std::size_t>(state.range(0)));
  std::vector<unsigned char> text(QelBase64EncodedLength(bytes.size()) + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_EncodeBlock(text.data(), bytes.data(), static_cast<int>(bytes.size())));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(Encode_OpenSsl)->Arg(48)->Arg(4096)->Arg(262144);

void Decode_Qel(benchmark::State& state) {
  const std::string text = Text(static_cast<std::size_t>(state.range(0)));
  std::vector<unsigned char> bytes(text.size() / 4 * 3);
  QelSizeT length = 0;
  for (auto _ : state) benchmark::DoNotOptimize(QelBase64Decode(text.c_str(), bytes.data(), &length));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
}
BENCHMARK(Decode_Qel)->Arg(48)->Arg(4096)->Arg(262144);

void Decode_OpenSsl(benchmark::State& state) {
  const std::string text = Text(static_cast<std::size_t>(state.range(0)));
  std::vector<unsigned char> bytes(text.size() / 4 * 3);
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  for (auto _ : state) benchmark::DoNotOptimize(EVP_DecodeBlock(bytes.data(), in, static_cast<int>(text.size())));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
}
BENCHMARK(Decode_OpenSsl)->Arg(48)->Arg(4096)->Arg(262144);

}  // namespace
