#include "Os/QelNameSet.h"
#include "Os/QelNamedHandlerMap.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;

using HandlerMap = QelUnordered_QelString__QelNamedHandler;

// What a handler saw when it was called.
struct Call {
  std::string name;
  QelUint first = 0, second = 0;
  void* userData = nullptr;
  void* context = nullptr;
};

Call lastCall;

QelBool Record(const char* name, QelUint first, QelUint second, void* userData, void* context) {
  lastCall = {name, first, second, userData, context};
  return true;
}

QelBool Decline(const char*, QelUint, QelUint, void*, void*) { return false; }

struct Handlers {
  HandlerMap map{};
  explicit Handlers(QelAllocator* allocator) {
    EXPECT_NE(QelUnordered_QelString__QelNamedHandlerConstructDefault(&map, allocator, allocator), nullptr);
  }
  ~Handlers() { QelUnordered_QelString__QelNamedHandlerDestruct(&map); }
};

std::vector<std::string> Names(HandlerMap* map, QelAllocator* allocator) {
  QelVector_QelString names;
  QelVector_QelStringConstructDefault(&names, allocator);
  EXPECT_TRUE(QelNamedHandlerMapGetNames(map, &names));
  std::vector<std::string> result;
  for (const QelString* name = names.begin; name != names.end; ++name) result.emplace_back(QelStringCStr(name));
  QelVector_QelStringDestruct(&names);
  std::sort(result.begin(), result.end());
  return result;
}

TEST(QelNamedHandlerMap, AddKeepsTheFirstHandler) {
  CountingAllocator allocator;
  Handlers handlers(allocator);
  EXPECT_EQ(QelUnordered_QelString__QelNamedHandlerBucketCount(&handlers.map), 2u);
  int one, two;
  EXPECT_EQ(QelNamedHandlerMapAdd(&handlers.map, "mute", &Record, &one), 0);
  EXPECT_EQ(QelNamedHandlerMapAdd(&handlers.map, "mute", &Decline, &two), 1);
  EXPECT_TRUE(QelNamedHandlerMapInvoke(&handlers.map, "mute", 7, 9, &two));
  EXPECT_EQ(lastCall.name, "mute");
  EXPECT_EQ(lastCall.first, 7u);
  EXPECT_EQ(lastCall.second, 9u);
  EXPECT_EQ(lastCall.userData, &one);
  EXPECT_EQ(lastCall.context, &two);
  const QelNamedHandler& handler = QelUnordered_QelString__QelNamedHandlerBegin(&handlers.map)->element.second;
  EXPECT_STREQ(QelStringCStr(&handler.name), "mute");
  EXPECT_EQ(handler.allocator, allocator.get());
}

TEST(QelNamedHandlerMap, ReplaceOnlyWhatIsPresent) {
  CountingAllocator allocator;
  Handlers handlers(allocator);
  int data;
  QelNamedHandlerMapAdd(&handlers.map, "hold", &Record, nullptr);
  EXPECT_EQ(QelNamedHandlerMapReplace(&handlers.map, "hold", &Decline, &data), 0);
  EXPECT_FALSE(QelNamedHandlerMapInvoke(&handlers.map, "hold", 0, 0, nullptr)) << "the new callback answers";
  EXPECT_EQ(QelNamedHandlerMapReplace(&handlers.map, "absent", &Record, nullptr), 2);
  EXPECT_EQ(Names(&handlers.map, allocator), std::vector<std::string>{"hold"});
}

TEST(QelNamedHandlerMap, InvokeRemoveAndNames) {
  CountingAllocator allocator;
  Handlers handlers(allocator);
  QelNamedHandlerMapAdd(&handlers.map, "silent", nullptr, nullptr);
  QelNamedHandlerMapAdd(&handlers.map, "loud", &Record, nullptr);
  QelNamedHandlerMapAdd(&handlers.map, "other", &Record, nullptr);
  EXPECT_TRUE(QelNamedHandlerMapInvoke(&handlers.map, "silent", 0, 0, nullptr)) << "no callback: true";
  EXPECT_FALSE(QelNamedHandlerMapInvoke(&handlers.map, "nobody", 0, 0, nullptr));
  EXPECT_EQ(Names(&handlers.map, allocator), (std::vector<std::string>{"loud", "other", "silent"}));
  EXPECT_EQ(QelNamedHandlerMapRemove(&handlers.map, "loud"), 0);
  EXPECT_EQ(QelNamedHandlerMapRemove(&handlers.map, "loud"), 2);
  EXPECT_FALSE(QelNamedHandlerMapInvoke(&handlers.map, "loud", 0, 0, nullptr));
}

TEST(QelNamedHandlerMap, RefusedAllocationsReportFailure) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    HandlerMap map;
    if (QelUnordered_QelString__QelNamedHandlerConstructDefault(&map, allocator, allocator) == nullptr) return;
    const QelInt added = QelNamedHandlerMapAdd(&map, "name", &Record, nullptr);
    EXPECT_TRUE(added == 0 || added == 2);
    EXPECT_EQ(QelUnordered_QelString__QelNamedHandlerSize(&map), added == 0 ? 1u : 0u);
    const QelInt replaced = QelNamedHandlerMapReplace(&map, "name", &Decline, nullptr);
    if (added == 0 && replaced == 2) {
      EXPECT_TRUE(QelNamedHandlerMapInvoke(&map, "name", 0, 0, nullptr)) << "a failed replace keeps the old handler";
    }
    QelUnordered_QelString__QelNamedHandlerDestruct(&map);
  });
}

TEST(QelNameSet, AddContainsReplaceRemove) {
  CountingAllocator allocator;
  QelUnordered_QelString__QelVoidPtr set;
  ASSERT_NE(QelNameSetConstruct(&set, allocator, allocator), nullptr);
  EXPECT_EQ(QelNameSetAdd(&set, "audio"), 0);
  EXPECT_EQ(QelNameSetAdd(&set, "audio"), 1);
  EXPECT_TRUE(QelNameSetContains(&set, "audio"));
  EXPECT_FALSE(QelNameSetContains(&set, "video"));
  EXPECT_EQ(QelNameSetReplace(&set, "audio"), 0);
  EXPECT_EQ(QelNameSetReplace(&set, "video"), 2);
  EXPECT_FALSE(QelNameSetContains(&set, "video"));
  EXPECT_EQ(QelNameSetRemove(&set, "video"), 2);
  EXPECT_EQ(QelUnordered_QelString__QelVoidPtrSize(&set), 1u);
  EXPECT_EQ(QelNameSetRemove(&set, "audio"), 0);
  EXPECT_FALSE(QelNameSetContains(&set, "audio"));
  QelNameSetDestruct(&set);
}

TEST(QelNameSet, RefusedAllocationsReportFailure) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    QelUnordered_QelString__QelVoidPtr set;
    if (QelNameSetConstruct(&set, allocator, allocator) == nullptr) return;
    const QelInt added = QelNameSetAdd(&set, "name");
    EXPECT_TRUE(added == 0 || added == 2);
    if (added == 0 && QelNameSetReplace(&set, "name") == 2) {
      EXPECT_EQ(QelUnordered_QelString__QelVoidPtrSize(&set), 1u) << "a failed replace keeps the name";
    }
    QelNameSetDestruct(&set);
  });
}

}  // namespace
