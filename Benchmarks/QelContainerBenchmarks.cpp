// Strings, vectors and hash maps beside their standard-library counterparts.
// Each pair of benchmarks does the same work; compare the times side by side.
#include "Os/QelBasicVectors.h"
#include "Os/QelString.h"
#include "Os/QelStringMap.h"
#include "QelBenchmarkHeap.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

QelAllocator* Heap() { return QelBenchmarkHeap(); }

constexpr int kAppends = 1000;

void StringAppend_Qel(benchmark::State& state) {
  for (auto _ : state) {
    QelString s;
    QelStringConstructDefault(&s, Heap());
    for (int i = 0; i < kAppends; ++i) QelStringAppendCStrLen(&s, "token,", 6);
    benchmark::DoNotOptimize(s.buffer);
    QelStringDestruct(&s);
  }
}
BENCHMARK(StringAppend_Qel);

void StringAppend_Std(benchmark::State& state) {
  for (auto _ : state) {
    std::string s;
    for (int i = 0; i < kAppends; ++i) s.append("token,", 6);
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(StringAppend_Std);

void StringAppendChar_Qel(benchmark::State& state) {
  for (auto _ : state) {
    QelString s;
    QelStringConstructDefault(&s, Heap());
    for (int i = 0; i < kAppends; ++i) QelStringAppendChar(&s, 'x');
    benchmark::DoNotOptimize(s.buffer);
    QelStringDestruct(&s);
  }
}
BENCHMARK(StringAppendChar_Qel);

void StringAppendChar_Std(benchmark::State& state) {
  for (auto _ : state) {
    std::string s;
    for (int i = 0; i < kAppends; ++i) s.push_back('x');
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(StringAppendChar_Std);

std::string Haystack() { return std::string(4000, 'a') + "needle" + std::string(100, 'b'); }

void StringFind_Qel(benchmark::State& state) {
  const std::string text = Haystack();
  QelString s;
  QelStringConstructCStrLen(&s, text.data(), text.size(), Heap());
  for (auto _ : state) benchmark::DoNotOptimize(QelStringFindCStrLen(&s, "needle", 6));
  QelStringDestruct(&s);
}
BENCHMARK(StringFind_Qel);

void StringFind_Std(benchmark::State& state) {
  const std::string text = Haystack();
  for (auto _ : state) benchmark::DoNotOptimize(text.find("needle", 0, 6));
}
BENCHMARK(StringFind_Std);

void StringCompare_Qel(benchmark::State& state) {
  const std::string text(256, 'q');
  QelString a, b;
  QelStringConstructCStrLen(&a, text.data(), text.size(), Heap());
  QelStringConstructCStrLen(&b, text.data(), text.size(), Heap());
  for (auto _ : state) benchmark::DoNotOptimize(QelStringCompare(&a, &b));
  QelStringDestruct(&a);
  QelStringDestruct(&b);
}
BENCHMARK(StringCompare_Qel);

void StringCompare_Std(benchmark::State& state) {
  const std::string a(256, 'q'), b(256, 'q');
  for (auto _ : state) benchmark::DoNotOptimize(a.compare(b));
}
BENCHMARK(StringCompare_Std);

constexpr int kElements = 10000;

void VectorPushBack_Qel(benchmark::State& state) {
  for (auto _ : state) {
    QelVector_QelInt v;
    QelVector_QelIntConstructDefault(&v, Heap());
    for (int i = 0; i < kElements; ++i) QelVector_QelIntPushBack(&v, &i);
    benchmark::DoNotOptimize(v.begin);
    QelVector_QelIntDestruct(&v);
  }
}
BENCHMARK(VectorPushBack_Qel);

void VectorPushBack_Std(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<int> v;
    for (int i = 0; i < kElements; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(VectorPushBack_Std);

void VectorInsertFront_Qel(benchmark::State& state) {
  for (auto _ : state) {
    QelVector_QelInt v;
    QelVector_QelIntConstructDefault(&v, Heap());
    for (int i = 0; i < 1000; ++i) QelVector_QelIntInsert(&v, v.begin, &i);
    benchmark::DoNotOptimize(v.begin);
    QelVector_QelIntDestruct(&v);
  }
}
BENCHMARK(VectorInsertFront_Qel);

void VectorInsertFront_Std(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<int> v;
    for (int i = 0; i < 1000; ++i) v.insert(v.begin(), i);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(VectorInsertFront_Std);

std::vector<std::string> MapKeys() {
  std::vector<std::string> keys;
  for (int i = 0; i < 1000; ++i) keys.push_back("participant-" + std::to_string(i * 7919));
  return keys;
}

void MapInsertFind_Qel(benchmark::State& state) {
  const auto keys = MapKeys();
  std::vector<QelString> qkeys(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    QelStringConstructCStrLen(&qkeys[i], keys[i].data(), keys[i].size(), Heap());
  for (auto _ : state) {
    QelUnordered_QelString__QelVoidPtr map;
    QelUnordered_QelString__QelVoidPtrConstruct(&map, &QelStringHash, 0, Heap(), Heap());
    for (QelString& key : qkeys) {
      QelPair_QelString__QelVoidPtr element{key, &key};
      QelUnordered_QelString__QelVoidPtrInsert(&map, &element);
    }
    for (QelString& key : qkeys) benchmark::DoNotOptimize(QelUnordered_QelString__QelVoidPtrFind(&map, &key));
    QelUnordered_QelString__QelVoidPtrDestruct(&map);
  }
  for (QelString& key : qkeys) QelStringDestruct(&key);
}
BENCHMARK(MapInsertFind_Qel);

void MapInsertFind_Std(benchmark::State& state) {
  const auto keys = MapKeys();
  for (auto _ : state) {
    std::unordered_map<std::string, const void*> map;
    for (const std::string& key : keys) map.emplace(key, &key);
    for (const std::string& key : keys) benchmark::DoNotOptimize(map.find(key));
  }
}
BENCHMARK(MapInsertFind_Std);

void MapFind_Qel(benchmark::State& state) {
  const auto keys = MapKeys();
  std::vector<QelString> qkeys(keys.size());
  QelUnordered_QelString__QelVoidPtr map;
  QelUnordered_QelString__QelVoidPtrConstruct(&map, &QelStringHash, 0, Heap(), Heap());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    QelStringConstructCStrLen(&qkeys[i], keys[i].data(), keys[i].size(), Heap());
    QelPair_QelString__QelVoidPtr element{qkeys[i], nullptr};
    QelUnordered_QelString__QelVoidPtrInsert(&map, &element);
  }
  for (auto _ : state) {
    for (QelString& key : qkeys) benchmark::DoNotOptimize(QelUnordered_QelString__QelVoidPtrFind(&map, &key));
  }
  QelUnordered_QelString__QelVoidPtrDestruct(&map);
  for (QelString& key : qkeys) QelStringDestruct(&key);
}
BENCHMARK(MapFind_Qel);

void MapFind_Std(benchmark::State& state) {
  const auto keys = MapKeys();
  std::unordered_map<std::string, const void*> map;
  for (const std::string& key : keys) map.emplace(key, nullptr);
  for (auto _ : state) {
    for (const std::string& key : keys) benchmark::DoNotOptimize(map.find(key));
  }
}
BENCHMARK(MapFind_Std);

}  // namespace
