// Ordered sets and maps beside std::set and std::map: building from 1000
// keys, finding every key, walking in order and erasing every key. Each pair
// of benchmarks does the same work; compare the times side by side.
#include "Os/QelOrderedStringMap.h"
#include "Os/QelOrderedStringSet.h"
#include "Os/QelPointerSet.h"
#include "QelBenchmarkHeap.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kKeys = 1000;

std::vector<std::string> TextKeys() {
  std::vector<std::string> keys;
  std::mt19937 random(1);
  for (int i = 0; i < kKeys; ++i) keys.push_back("participant-" + std::to_string(random() % 1000000));
  return keys;
}

std::vector<void*> PointerKeys() {
  std::vector<void*> keys;
  std::mt19937_64 random(2);
  for (int i = 0; i < kKeys; ++i) keys.push_back(reinterpret_cast<void*>((random() % (1u << 30)) * 16));
  return keys;
}

// The text keys as QelStrings, released with the fixture.
struct QelKeys {
  std::vector<QelString> keys;
  QelKeys() {
    for (const std::string& text : TextKeys()) {
      QelString key;
      QelStringConstructCStrLen(&key, text.data(), text.size(), QelBenchmarkHeap());
      keys.push_back(key);
    }
  }
  ~QelKeys() {
    for (QelString& key : keys) QelStringDestruct(&key);
  }
};

void StringSetInsert_Qel(benchmark::State& state) {
  QelKeys keys;
  for (auto _ : state) {
    QelOrderedSet_QelString set;
    QelOrderedSet_QelStringConstruct(&set, QelBenchmarkHeap());
    for (const QelString& key : keys.keys) QelOrderedSet_QelStringInsert(&set, &key);
    benchmark::DoNotOptimize(set.header.left);
    QelOrderedSet_QelStringDestruct(&set);
  }
}
BENCHMARK(StringSetInsert_Qel);

void StringSetInsert_Std(benchmark::State& state) {
  const auto keys = TextKeys();
  for (auto _ : state) {
    std::set<std::string> set;
    for (const std::string& key : keys) set.insert(key);
    benchmark::DoNotOptimize(set.begin());
  }
}
BENCHMARK(StringSetInsert_Std);

void StringSetFind_Qel(benchmark::State& state) {
  QelKeys keys;
  QelOrderedSet_QelString set;
  QelOrderedSet_QelStringConstruct(&set, QelBenchmarkHeap());
  for (const QelString& key : keys.keys) QelOrderedSet_QelStringInsert(&set, &key);
  for (auto _ : state) {
    for (const QelString& key : keys.keys) benchmark::DoNotOptimize(QelOrderedSet_QelStringFind(&set, &key));
  }
  QelOrderedSet_QelStringDestruct(&set);
}
BENCHMARK(StringSetFind_Qel);

void StringSetFind_Std(benchmark::State& state) {
  const auto keys = TextKeys();
  const std::set<std::string> set(keys.begin(), keys.end());
  for (auto _ : state) {
    for (const std::string& key : keys) benchmark::DoNotOptimize(set.find(key));
  }
}
BENCHMARK(StringSetFind_Std);

void StringSetWalk_Qel(benchmark::State& state) {
  QelKeys keys;
  QelOrderedSet_QelString set;
  QelOrderedSet_QelStringConstruct(&set, QelBenchmarkHeap());
  for (const QelString& key : keys.keys) QelOrderedSet_QelStringInsert(&set, &key);
  for (auto _ : state) {
    QelSizeT length = 0;
    for (QelOrderedSetNode_QelString* node = QelOrderedSet_QelStringBegin(&set);
         node != QelOrderedSet_QelStringEnd(&set); node = QelOrderedSet_QelStringNext(node)) {
      length += node->key.length;
    }
    benchmark::DoNotOptimize(length);
  }
  QelOrderedSet_QelStringDestruct(&set);
}
BENCHMARK(StringSetWalk_Qel);

void StringSetWalk_Std(benchmark::State& state) {
  const auto keys = TextKeys();
  const std::set<std::string> set(keys.begin(), keys.end());
  for (auto _ : state) {
    std::size_t length = 0;
    for (const std::string& key : set) length += key.size();
    benchmark::DoNotOptimize(length);
  }
}
BENCHMARK(StringSetWalk_Std);

void StringMapInsertErase_Qel(benchmark::State& state) {
  QelKeys keys;
  for (auto _ : state) {
    QelOrderedMap_QelString__QelVoidPtr map;
    QelOrderedMap_QelString__QelVoidPtrConstruct(&map, QelBenchmarkHeap());
    for (QelString& key : keys.keys) {
      const QelPair_QelString__QelVoidPtr entry{key, &key};
      QelOrderedMap_QelString__QelVoidPtrInsert(&map, &entry);
    }
    for (const QelString& key : keys.keys) QelOrderedMap_QelString__QelVoidPtrEraseKey(&map, &key);
    benchmark::DoNotOptimize(map.header.left);
    QelOrderedMap_QelString__QelVoidPtrDestruct(&map);
  }
}
BENCHMARK(StringMapInsertErase_Qel);

void StringMapInsertErase_Std(benchmark::State& state) {
  const auto keys = TextKeys();
  for (auto _ : state) {
    std::map<std::string, const void*> map;
    for (const std::string& key : keys) map.emplace(key, &key);
    for (const std::string& key : keys) map.erase(key);
    benchmark::DoNotOptimize(map.begin());
  }
}
BENCHMARK(StringMapInsertErase_Std);

void StringMapFind_Qel(benchmark::State& state) {
  QelKeys keys;
  QelOrderedMap_QelString__QelVoidPtr map;
  QelOrderedMap_QelString__QelVoidPtrConstruct(&map, QelBenchmarkHeap());
  for (QelString& key : keys.keys) {
    const QelPair_QelString__QelVoidPtr entry{key, &key};
    QelOrderedMap_QelString__QelVoidPtrInsert(&map, &entry);
  }
  for (auto _ : state) {
    for (const QelString& key : keys.keys)
      benchmark::DoNotOptimize(QelOrderedMap_QelString__QelVoidPtrFind(&map, &key));
  }
  QelOrderedMap_QelString__QelVoidPtrDestruct(&map);
}
BENCHMARK(StringMapFind_Qel);

void StringMapFind_Std(benchmark::State& state) {
  const auto keys = TextKeys();
  std::map<std::string, const void*> map;
  for (const std::string& key : keys) map.emplace(key, &key);
  for (auto _ : state) {
    for (const std::string& key : keys) benchmark::DoNotOptimize(map.find(key));
  }
}
BENCHMARK(StringMapFind_Std);

void PointerSetInsertFindErase_Qel(benchmark::State& state) {
  const auto keys = PointerKeys();
  for (auto _ : state) {
    QelOrderedSet_QelVoidPtr set;
    QelOrderedSet_QelVoidPtrConstruct(&set, QelBenchmarkHeap());
    for (void* const& key : keys) QelOrderedSet_QelVoidPtrInsert(&set, &key);
    for (void* const& key : keys) benchmark::DoNotOptimize(QelOrderedSet_QelVoidPtrContains(&set, &key));
    for (void* const& key : keys) QelOrderedSet_QelVoidPtrEraseKey(&set, &key);
    QelOrderedSet_QelVoidPtrDestruct(&set);
  }
}
BENCHMARK(PointerSetInsertFindErase_Qel);

void PointerSetInsertFindErase_Std(benchmark::State& state) {
  const auto keys = PointerKeys();
  for (auto _ : state) {
    std::set<void*> set;
    for (void* key : keys) set.insert(key);
    for (void* key : keys) benchmark::DoNotOptimize(set.count(key));
    for (void* key : keys) set.erase(key);
  }
}
BENCHMARK(PointerSetInsertFindErase_Std);

}  // namespace
