#include "Os/QelNameSet.h"

#include "Os/QelTemporaryString.h"

namespace {

using Set = QelUnordered_QelString__QelVoidPtr;

constexpr QelInt kNameSetDone = 0;
constexpr QelInt kNameSetPresent = 1;
constexpr QelInt kNameSetNotDone = 2;

template <class Result, class Use>
Result WithName(Set* set, const char* name, Result failed, Use use) {
  return qel::WithTemporaryString(name, set->nodes.allocator, failed, use);
}

bool Contains(Set* set, const QelString* key) {
  return QelUnordered_QelString__QelVoidPtrFind(set, key) != QelUnordered_QelString__QelVoidPtrEnd(set);
}

}  // namespace

Set* QelNameSetConstruct(Set* set, QelAllocator* bucketAllocator, QelAllocator* nodeAllocator) {
  return QelUnordered_QelString__QelVoidPtrConstruct(set, &QelStringHash, 0, bucketAllocator, nodeAllocator);
}

void QelNameSetDestruct(Set* set) { QelUnordered_QelString__QelVoidPtrDestruct(set); }

QelBool QelNameSetContains(Set* set, const char* name) {
  return WithName(set, name, false, [&](const QelString* key) { return Contains(set, key); });
}

QelInt QelNameSetAdd(Set* set, const char* name) {
  return WithName(set, name, kNameSetNotDone, [&](const QelString* key) {
    const QelPair_QelString__QelVoidPtr entry{*key, nullptr};
    const auto result = QelUnordered_QelString__QelVoidPtrInsert(set, &entry);
    return result.second ? kNameSetDone : (result.first != nullptr ? kNameSetPresent : kNameSetNotDone);
  });
}

// Erasing and inserting the name again would leave the same set, or lose the
// name when the insertion fails: a present name is left as it is.
QelInt QelNameSetReplace(Set* set, const char* name) {
  return WithName(set, name, kNameSetNotDone,
                  [&](const QelString* key) { return Contains(set, key) ? kNameSetDone : kNameSetNotDone; });
}

QelInt QelNameSetRemove(Set* set, const char* name) {
  return WithName(set, name, kNameSetNotDone, [&](const QelString* key) {
    return QelUnordered_QelString__QelVoidPtrEraseKey(set, key) != 0 ? kNameSetDone : kNameSetNotDone;
  });
}
