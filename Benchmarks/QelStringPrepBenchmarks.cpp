// Preparation of address parts beside ICU's stringprep profiles for XMPP
// localparts and resourceparts, and our normalization beside ICU's NFC.
// Each iteration prepares one list of typical parts (argument 0: ASCII only,
// 1: with non-ASCII characters); compare the items per second side by side.
//
// The work differs in kind, not in size: ours maps, normalizes to NFC and
// checks the character classes; ICU's profiles map, normalize to NFKC and
// check their prohibited characters and bidirectional rule. Both write into
// reused storage.
#include "QelBenchmarkHeap.h"
#include "Xml/QelStringPrep.h"

#include <benchmark/benchmark.h>
#include <unicode/unorm2.h>
#include <unicode/usprep.h>

#include <string>
#include <vector>

namespace {

enum Parts { kAscii, kNonAscii };

const std::vector<std::u32string>& Localparts(Parts parts) {
  static const std::vector<std::u32string> lists[] = {
      {U"juliet", U"romeo.montague", U"support-team", U"JohnSmith1984", U"alice", U"conference.room.42",
       U"bob_the_builder", U"Nurse", U"friar.lawrence", U"tybalt"},
      {U"Ｊｕｌｉｅｔ", U"Straße", U"müller", U"mu\u0308ller", U"Ελληνικά", U"δοκιμή", U"李小龍", U"Ωmega", U"françois",
       U"Łukasz"},
  };
  return lists[parts];
}

const std::vector<std::u32string>& Resourceparts(Parts parts) {
  static const std::vector<std::u32string> lists[] = {
      {U"balcony", U"orchard", U"Home PC", U"phone 123", U"laptop-7f3a9c", U"Work Desktop", U"tablet", U"client.4d2e",
       U"Garden", U"office"},
      {U"Mobil Gerät", U"télé", U"手机", U"ноутбук", U"Büro PC", U"Ｈｏｍｅ", U"cafe\u0301", U"σπίτι",
       U"ordinateur portable", U"携帯電話"},
  };
  return lists[parts];
}

struct Wide {
  QelWideString s;
  explicit Wide(const std::u32string& text = {}) {
    QelWideStringConstructUtf32CStrLen(&s, reinterpret_cast<const QelInt*>(text.data()), text.size(),
                                       QelBenchmarkHeap());
  }
  ~Wide() { QelWideStringDestruct(&s); }
  Wide(const Wide&) = delete;
  Wide& operator=(const Wide&) = delete;
};

std::vector<std::u16string> Utf16(const std::vector<std::u32string>& list) {
  std::vector<std::u16string> out;
  for (const std::u32string& text : list) {
    std::u16string units;
    for (char32_t c : text) {
      if (c >= 0x10000) {
        units += static_cast<char16_t>(0xD7C0 + (c >> 10));
        units += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
      } else {
        units += static_cast<char16_t>(c);
      }
    }
    out.push_back(units);
  }
  return out;
}

void Finish(benchmark::State& state, std::size_t perIteration) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * perIteration));
}

// ----------------------------------------------------------------- ours

using Prepare = bool (*)(QelWideString* mapped, QelWideString* prepared, const QelWideString* input);

bool PrepareNode(QelWideString* mapped, QelWideString* prepared, const QelWideString* input) {
  return QelStringPrepNodeMap(mapped, input) && QelStringPrepNormalize(prepared, mapped) &&
         QelStringPrepNodeCheck(prepared, QelStringPrepLocalpartForbidden);
}

bool PrepareResource(QelWideString* mapped, QelWideString* prepared, const QelWideString* input) {
  return QelStringPrepResourceMap(mapped, input) && QelStringPrepNormalize(prepared, mapped) &&
         QelStringPrepResourceCheck(prepared, nullptr);
}

bool NormalizeOnly(QelWideString*, QelWideString* prepared, const QelWideString* input) {
  return QelStringPrepNormalize(prepared, input);
}

void RunOurs(benchmark::State& state, const std::vector<std::u32string>& list, Prepare prepare) {
  std::vector<Wide> inputs(list.begin(), list.end());
  Wide mapped, prepared;
  for (auto _ : state) {
    for (const Wide& input : inputs) {
      if (!prepare(&mapped.s, &prepared.s, &input.s)) state.SkipWithError("refused");
      benchmark::DoNotOptimize(prepared.s.buffer);
    }
  }
  Finish(state, list.size());
}

void NodePrep_Qel(benchmark::State& state) {
  RunOurs(state, Localparts(static_cast<Parts>(state.range(0))), PrepareNode);
}
BENCHMARK(NodePrep_Qel)->DenseRange(kAscii, kNonAscii);

void ResourcePrep_Qel(benchmark::State& state) {
  RunOurs(state, Resourceparts(static_cast<Parts>(state.range(0))), PrepareResource);
}
BENCHMARK(ResourcePrep_Qel)->DenseRange(kAscii, kNonAscii);

void Nfc_Qel(benchmark::State& state) { RunOurs(state, Localparts(static_cast<Parts>(state.range(0))), NormalizeOnly); }
BENCHMARK(Nfc_Qel)->DenseRange(kAscii, kNonAscii);

// ------------------------------------------------------------------ ICU

void RunIcuPrep(benchmark::State& state, const std::vector<std::u32string>& list, UStringPrepProfileType type) {
  UErrorCode status = U_ZERO_ERROR;
  UStringPrepProfile* profile = usprep_openByType(type, &status);
  if (U_FAILURE(status)) {
    state.SkipWithError("no profile");
    return;
  }
  const std::vector<std::u16string> inputs = Utf16(list);
  UChar out[256];
  for (auto _ : state) {
    for (const std::u16string& input : inputs) {
      status = U_ZERO_ERROR;
      usprep_prepare(profile, reinterpret_cast<const UChar*>(input.data()), static_cast<int32_t>(input.size()), out,
                     256, USPREP_DEFAULT, nullptr, &status);
      if (U_FAILURE(status)) state.SkipWithError("refused");
      benchmark::DoNotOptimize(out[0]);
    }
  }
  usprep_close(profile);
  Finish(state, list.size());
}

void NodePrep_IcuUsprep(benchmark::State& state) {
  RunIcuPrep(state, Localparts(static_cast<Parts>(state.range(0))), USPREP_RFC3920_NODEPREP);
}
BENCHMARK(NodePrep_IcuUsprep)->DenseRange(kAscii, kNonAscii);

void ResourcePrep_IcuUsprep(benchmark::State& state) {
  RunIcuPrep(state, Resourceparts(static_cast<Parts>(state.range(0))), USPREP_RFC3920_RESOURCEPREP);
}
BENCHMARK(ResourcePrep_IcuUsprep)->DenseRange(kAscii, kNonAscii);

void Nfc_Icu(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  const std::vector<std::u16string> inputs = Utf16(Localparts(static_cast<Parts>(state.range(0))));
  UChar out[256];
  for (auto _ : state) {
    for (const std::u16string& input : inputs) {
      status = U_ZERO_ERROR;
      unorm2_normalize(nfc, reinterpret_cast<const UChar*>(input.data()), static_cast<int32_t>(input.size()), out, 256,
                       &status);
      benchmark::DoNotOptimize(out[0]);
    }
  }
  Finish(state, inputs.size());
}
BENCHMARK(Nfc_Icu)->DenseRange(kAscii, kNonAscii);

}  // namespace
