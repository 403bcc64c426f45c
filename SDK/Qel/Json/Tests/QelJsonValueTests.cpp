// The value's builder, accessors, copies and their failure paths.
#include "Json/Tests/QelJsonTestSupport.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;
using qel::test::Written;

// A record with every kind of value, built bottom-up.
bool BuildSample(QelJson* sample, QelAllocator* allocator) {
  QelJson inner;
  QelJson list;
  if (QelJsonConstructObject(sample, allocator) == nullptr) return false;
  bool built = QelJsonConstructObject(&inner, allocator) != nullptr;
  built = built && QelJsonObjectSetString(&inner, "name", "camera \"one\"");
  built = built && QelJsonObjectSetUint64(&inner, "id", 17);
  bool listBuilt = QelJsonConstructArray(&list, allocator) != nullptr;
  built = built && listBuilt && QelJsonArrayAppendString(&list, "a") && QelJsonArrayAppend(&list, &inner);
  built = built && QelJsonObjectSet(sample, "list", &list) && QelJsonObjectSet(sample, "inner", &inner);
  built = built && QelJsonObjectSetBool(sample, "flag", true) && QelJsonObjectSetNull(sample, "none");
  built = built && QelJsonObjectSetFloat64(sample, "rate", 0.5) && QelJsonObjectSetInt64(sample, "delta", -5);
  built = built && QelJsonObjectSetFormat(sample, "text", "%s-%d", "x", 3);
  if (listBuilt) QelJsonDestruct(&list);
  QelJsonDestruct(&inner);
  if (!built) QelJsonDestruct(sample);
  return built;
}

TEST(QelJsonValue, KindsAndTheirTests) {
  CountingAllocator allocator;
  QelString text;
  QelStringConstructCStr(&text, "12", allocator);
  QelJson values[7];
  QelJsonConstructObject(&values[0], allocator);
  QelJsonConstructArray(&values[1], allocator);
  QelJsonConstructString(&values[2], &text, allocator);
  QelJsonConstructNumber(&values[3], &text, allocator);
  QelJsonConstructTrue(&values[4], allocator);
  QelJsonConstructFalse(&values[5], allocator);
  QelJsonConstructNull(&values[6], allocator);
  const char* written[] = {"{}", "[]", "\"12\"", "12", "true", "false", "null"};
  for (QelJsonType i = 0; i < 7; ++i) {
    QelJson* v = &values[i];
    SCOPED_TRACE(written[i]);
    EXPECT_EQ(Written(v), written[i]);
    EXPECT_EQ(QelJsonGetType(v), i);
    EXPECT_EQ(QelJsonGetAllocator(v), allocator.get());
    EXPECT_EQ(QelJsonIsObject(v), i == QEL_JSONTYPE_Object);
    EXPECT_EQ(QelJsonIsArray(v), i == QEL_JSONTYPE_Array);
    EXPECT_EQ(QelJsonIsString(v), i == QEL_JSONTYPE_String);
    EXPECT_EQ(QelJsonIsNumber(v), i == QEL_JSONTYPE_Number);
    EXPECT_EQ(QelJsonIsBool(v), i == QEL_JSONTYPE_True || i == QEL_JSONTYPE_False);
    EXPECT_EQ(QelJsonIsNull(v), i == QEL_JSONTYPE_Null);
    EXPECT_EQ(QelJsonGetBool(v), i == QEL_JSONTYPE_True);
    EXPECT_EQ(QelJsonGetString(v) != nullptr, i == QEL_JSONTYPE_String);
    EXPECT_EQ(QelJsonGetInt64(v), i == QEL_JSONTYPE_Number ? 12 : 0);
    EXPECT_EQ(QelJsonArrayGetSize(v), 0u);
    EXPECT_EQ(QelJsonArrayGetAt(v, 0), nullptr);
    EXPECT_EQ(QelJsonObjectGet(v, "a"), nullptr);
    EXPECT_EQ(QelJsonObjectSetNull(v, "a"), i == QEL_JSONTYPE_Object);
    EXPECT_EQ(QelJsonArrayAppendString(v, "a"), i == QEL_JSONTYPE_Array);
    QelJsonDestruct(v);
  }
  QelStringDestruct(&text);
}

TEST(QelJsonValue, NumbersConvertAsTheirTextSays) {
  struct Case {
    const char* text;
    QelInt64 asInt64;
    QelUint64 asUint64;
    double asFloat64;
  };
  const Case cases[] = {
      {"1e3", 1, 1, 1000.0},
      {"1.5", 1, 1, 1.5},
      {"-1", -1, 18446744073709551615u, -1.0},
      {"-0", 0, 0, -0.0},
      {"9223372036854775807", INT64_MAX, 9223372036854775807u, 9223372036854775807.0},
      {"9223372036854775808", INT64_MAX, 9223372036854775808u, 9223372036854775808.0},
      {"-9223372036854775808", INT64_MIN, 9223372036854775808u, -9223372036854775808.0},
      {"-9223372036854775809", INT64_MIN, 9223372036854775807u, -9223372036854775809.0},
      {"18446744073709551616", INT64_MAX, UINT64_MAX, 18446744073709551616.0},
      {"1e400", 1, 1, std::numeric_limits<double>::infinity()},
      {"abc", 0, 0, 0.0},
  };
  CountingAllocator allocator;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QelString text;
    QelStringConstructCStr(&text, c.text, allocator);
    QelJson number;
    ASSERT_NE(QelJsonConstructNumber(&number, &text, allocator), nullptr);
    EXPECT_EQ(QelJsonGetInt64(&number), c.asInt64);
    EXPECT_EQ(QelJsonGetUint64(&number), c.asUint64);
    EXPECT_EQ(QelJsonGetFloat64(&number), c.asFloat64);
    QelJsonDestruct(&number);
    QelStringDestruct(&text);
  }
}

TEST(QelJsonValue, TypedSettersStoreTheirText) {
  CountingAllocator allocator;
  QelJson object;
  ASSERT_NE(QelJsonConstructObject(&object, allocator), nullptr);
  struct Case {
    bool (*set)(QelJson*);
    std::string written;
  };
  const Case cases[] = {
      {[](QelJson* o) { return QelJsonObjectSetInt64(o, "v", -5); }, "-5"},
      {[](QelJson* o) { return QelJsonObjectSetInt64(o, "v", INT64_MIN); }, "-9223372036854775808"},
      {[](QelJson* o) { return QelJsonObjectSetUint64(o, "v", UINT64_MAX); }, "18446744073709551615"},
      {[](QelJson* o) { return QelJsonObjectSetFloat64(o, "v", 0.5); }, "0.500000"},
      {[](QelJson* o) { return QelJsonObjectSetFloat64(o, "v", -1234.25); }, "-1234.250000"},
      {[](QelJson* o) { return QelJsonObjectSetFloat64(o, "v", 1e22); }, "1" + std::string(22, '0') + ".000000"},
      {[](QelJson* o) { return QelJsonObjectSetFloat64(o, "v", std::nan("")); }, "null"},
      {[](QelJson* o) { return QelJsonObjectSetFloat64(o, "v", -HUGE_VAL); }, "null"},
      {[](QelJson* o) { return QelJsonObjectSetBool(o, "v", true); }, "true"},
      {[](QelJson* o) { return QelJsonObjectSetBool(o, "v", false); }, "false"},
      {[](QelJson* o) { return QelJsonObjectSetNull(o, "v"); }, "null"},
      {[](QelJson* o) { return QelJsonObjectSetString(o, "v", "a\"b"); }, R"("a\"b")"},
      {[](QelJson* o) { return QelJsonObjectSetFormat(o, "v", "%05.1f|%s", 2.25, "x"); }, R"("002.2|x")"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.set(&object));
    EXPECT_EQ(Written(&object), "{\"v\":" + c.written + "}");
  }
  QelJsonDestruct(&object);
}

TEST(QelJsonValue, SettersAndAppendersStoreIndependentCopies) {
  CountingAllocator allocator;
  QelJson sample;
  ASSERT_TRUE(BuildSample(&sample, allocator));
  const std::string before = Written(&sample);
  EXPECT_EQ(before, R"({"list":["a",{"name":"camera \"one\"","id":17}],"inner":{"name":"camera \"one\"","id":17},)"
                    R"("delta":-5,"flag":true,"none":null,"rate":0.500000,"text":"x-3"})");

  QelJson copy;
  ASSERT_NE(QelJsonConstructCopy(&copy, &sample), nullptr);
  EXPECT_EQ(Written(&copy), before);
  QelJson* inner = QelJsonObjectGet(&copy, "inner");
  ASSERT_NE(inner, nullptr);
  ASSERT_TRUE(QelJsonObjectSetString(inner, "name", "changed"));
  ASSERT_TRUE(QelJsonArrayAppendString(QelJsonObjectGet(&copy, "list"), "b"));
  EXPECT_EQ(Written(&sample), before);

  QelString key;
  QelStringConstructCStr(&key, "delta", allocator);
  EXPECT_EQ(QelJsonObjectGetByKey(&sample, &key), QelJsonObjectGet(&sample, "delta"));
  EXPECT_EQ(QelJsonGetInt64(QelJsonObjectGetByKey(&sample, &key)), -5);
  QelStringDestruct(&key);
  const QelJson* list = QelJsonObjectGet(&sample, "list");
  EXPECT_EQ(QelJsonArrayGetSize(list), 2u);
  EXPECT_STREQ(QelStringCStr(QelJsonGetString(QelJsonArrayGetAt(list, 0))), "a");
  EXPECT_EQ(QelJsonArrayGetAt(list, 2), nullptr);

  ASSERT_NE(QelJsonAssign(&sample, &copy), nullptr);
  EXPECT_EQ(Written(&sample), Written(&copy));
  ASSERT_NE(QelJsonAssign(&sample, &sample), nullptr);
  EXPECT_EQ(Written(&sample), Written(&copy));
  QelJsonDestruct(&copy);
  QelJsonDestruct(&sample);
}

TEST(QelJsonValue, ForEachVisitsMembersInWrittenOrderAndStops) {
  CountingAllocator allocator;
  QelJson object;
  ASSERT_NE(QelJsonConstruct(&object, R"({"x":1,"y":2,"z":3})", allocator), nullptr);
  std::string seen;
  EXPECT_TRUE(QelJsonObjectForEach(
      &object,
      [](const QelString* name, const QelJson*, QelVoidPtr seen) {
        *static_cast<std::string*>(seen) += QelStringCStr(name);
        return QelBool{true};
      },
      &seen));
  EXPECT_EQ(seen, "xyz");
  int calls = 0;
  EXPECT_FALSE(QelJsonObjectForEach(
      &object,
      [](const QelString*, const QelJson*, QelVoidPtr calls) {
        ++*static_cast<int*>(calls);
        return QelBool{false};
      },
      &calls));
  EXPECT_EQ(calls, 1);
  QelJsonDestruct(&object);
}

TEST(QelJsonValue, BuildingUnderRefusedAllocationsLeavesNothingBehind) {
  const std::size_t refusals = ForEachRefusal([](RefusingAllocator& allocator) {
    QelJson sample;
    // A refused rebuild of a member map is no failure: the map keeps its
    // buckets. Every other refusal fails the build.
    if (BuildSample(&sample, allocator)) QelJsonDestruct(&sample);
  });
  EXPECT_GT(refusals, 10u);
}

TEST(QelJsonValue, FailedSettersLeaveTheTargetUnchanged) {
  CountingAllocator setup;
  QelJson member;
  ASSERT_NE(QelJsonConstruct(&member, R"({"deep":[1,2,{"x":"y"}]})", setup), nullptr);
  // Refuses the n-th allocation of each change, for every n, until the change
  // succeeds: a refused replacement keeps the member's old value and place,
  // a refused append adds nothing.
  for (std::size_t n = 1;; ++n) {
    RefusingAllocator allocator;
    QelJson object;
    QelJson array;
    ASSERT_NE(QelJsonConstructObject(&object, allocator), nullptr);
    ASSERT_TRUE(QelJsonObjectSetInt64(&object, "kept", 1));
    ASSERT_TRUE(QelJsonObjectSetInt64(&object, "m", 2));
    ASSERT_NE(QelJsonConstructArray(&array, allocator), nullptr);
    ASSERT_TRUE(QelJsonArrayAppendString(&array, "kept"));
    const std::string objectBefore = Written(&object);
    const std::string arrayBefore = Written(&array);
    allocator.RefuseRequest(n);
    const bool set = QelJsonObjectSet(&object, "m", &member);
    if (!set) {
      EXPECT_EQ(Written(&object), objectBefore);
    }
    allocator.RefuseRequest(n);
    const bool appended = QelJsonArrayAppend(&array, &member);
    if (!appended) {
      EXPECT_EQ(Written(&array), arrayBefore);
    }
    allocator.RefuseRequest(RefusingAllocator::kNever);
    QelJsonDestruct(&array);
    QelJsonDestruct(&object);
    if (set && appended) break;
  }
  QelJsonDestruct(&member);
}

TEST(QelJsonValue, TakingMovesTheValueInWhereSettingWouldCopyIt) {
  CountingAllocator allocator;
  const char* names[] = {"a", "b", "c", "d", "b", "e"};
  QelJson taken;
  QelJson copied;
  QelJson array;
  ASSERT_NE(QelJsonConstructObject(&taken, allocator), nullptr);
  ASSERT_NE(QelJsonConstructObject(&copied, allocator), nullptr);
  ASSERT_NE(QelJsonConstructArray(&array, allocator), nullptr);
  for (const char* name : names) {
    QelJson member;
    ASSERT_NE(QelJsonConstruct(&member, R"({"deep":[1,"x"]})", allocator), nullptr);
    ASSERT_TRUE(QelJsonObjectSet(&copied, name, &member));
    QelJson* placed = QelJsonObjectSetTake(&taken, name, &member);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed, QelJsonObjectGet(&taken, name));
    EXPECT_TRUE(QelJsonIsNull(&member));
    QelJsonDestruct(&member);
  }
  // Same placement as the copying setter, replacement included.
  EXPECT_EQ(Written(&taken), Written(&copied));
  // A member taken into its own place stays as it is.
  QelJson* own = QelJsonObjectGet(&taken, "c");
  EXPECT_EQ(QelJsonObjectSetTake(&taken, "c", own), own);
  EXPECT_EQ(Written(&taken), Written(&copied));

  QelJson item;
  ASSERT_NE(QelJsonConstruct(&item, R"(["i"])", allocator), nullptr);
  QelJson* appended = QelJsonArrayAppendTake(&array, &item);
  ASSERT_NE(appended, nullptr);
  EXPECT_EQ(appended, QelJsonArrayGetAt(&array, 0));
  EXPECT_TRUE(QelJsonIsNull(&item));
  EXPECT_EQ(Written(&array), R"([["i"]])");

  // Texts taken out of an object outlive it.
  QelJson source;
  ASSERT_NE(QelJsonConstructObject(&source, allocator), nullptr);
  ASSERT_TRUE(QelJsonObjectSetString(&source, "s", "text"));
  ASSERT_TRUE(QelJsonObjectSetUint64(&source, "n", 5));
  QelJson* text = QelJsonObjectGet(&source, "s");
  ASSERT_NE(QelJsonObjectSetTake(&taken, "s", text), nullptr);
  EXPECT_TRUE(QelJsonIsNull(text));
  ASSERT_NE(QelJsonArrayAppendTake(&array, QelJsonObjectGet(&source, "n")), nullptr);
  ASSERT_NE(QelJsonAssign(QelJsonObjectGet(&source, "n"), &array), nullptr);
  QelJsonDestruct(&source);
  EXPECT_STREQ(QelStringCStr(QelJsonGetString(QelJsonObjectGet(&taken, "s"))), "text");
  EXPECT_EQ(Written(&array), R"([["i"],5])");

  // A target of the wrong kind takes nothing.
  ASSERT_NE(QelJsonConstruct(&item, R"(["j"])", allocator), nullptr);
  EXPECT_EQ(QelJsonObjectSetTake(&array, "x", &item), nullptr);
  EXPECT_EQ(QelJsonArrayAppendTake(&taken, &item), nullptr);
  EXPECT_EQ(Written(&item), R"(["j"])");
  QelJsonDestruct(&item);
  QelJsonDestruct(&array);
  QelJsonDestruct(&copied);
  QelJsonDestruct(&taken);
}

TEST(QelJsonValue, RefusedTakesLeaveTargetAndValueUnchanged) {
  // Refuses the n-th allocation of each take, for every n, until both
  // succeed: a refused take keeps the target as it was and leaves the value
  // with the caller.
  for (std::size_t n = 1;; ++n) {
    RefusingAllocator allocator;
    QelJson object;
    QelJson array;
    QelJson member;
    QelJson item;
    // Growing to three buckets would put "m" in front of "a" (same bucket).
    ASSERT_NE(QelJsonConstruct(&object, R"({"a":1,"m":2})", allocator), nullptr);
    ASSERT_NE(QelJsonConstruct(&array, R"(["kept","kept"])", allocator), nullptr);
    ASSERT_NE(QelJsonConstruct(&member, R"({"deep":[1,2]})", allocator), nullptr);
    ASSERT_NE(QelJsonConstruct(&item, R"([3])", allocator), nullptr);
    QelJson holder;
    ASSERT_NE(QelJsonConstructObject(&holder, allocator), nullptr);
    ASSERT_TRUE(QelJsonObjectSetString(&holder, "t", "text"));
    const std::string objectBefore = Written(&object);
    const std::string arrayBefore = Written(&array);
    allocator.RefuseRequest(n);
    const bool set = QelJsonObjectSetTake(&object, "new", &member) != nullptr;
    allocator.RefuseRequest(n);
    const bool appended = QelJsonArrayAppendTake(&array, &item) != nullptr;
    allocator.RefuseRequest(n);
    QelJson* text = QelJsonObjectGet(&holder, "t");
    const bool textTaken = QelJsonArrayAppendTake(&array, text) != nullptr;
    allocator.RefuseRequest(RefusingAllocator::kNever);
    if (!textTaken) {
      EXPECT_STREQ(QelStringCStr(QelJsonGetString(text)), "text");
    }
    QelJsonDestruct(&holder);
    if (!set) {
      EXPECT_EQ(Written(&object), objectBefore);
      EXPECT_EQ(Written(&member), R"({"deep":[1,2]})");
    }
    if (!appended) {
      EXPECT_EQ(Written(&array), arrayBefore);
      EXPECT_EQ(Written(&item), "[3]");
    }
    QelJsonDestruct(&item);
    QelJsonDestruct(&member);
    QelJsonDestruct(&array);
    QelJsonDestruct(&object);
    if (set && appended && textTaken) {
      EXPECT_GT(n, 1u);
      break;
    }
  }
}

TEST(QelJsonValue, AssignmentThatCannotCopyKeepsTheValue) {
  RefusingAllocator allocator;
  QelJson source;
  QelJson value;
  ASSERT_NE(QelJsonConstruct(&source, R"(["a","b"])", allocator), nullptr);
  ASSERT_NE(QelJsonConstruct(&value, R"({"old":true})", allocator), nullptr);
  allocator.RefuseRequest(2);
  EXPECT_EQ(QelJsonAssign(&value, &source), nullptr);
  EXPECT_EQ(Written(&value), R"({"old":true})");
  QelJsonDestruct(&value);
  QelJsonDestruct(&source);
}

TEST(QelJsonValue, FormattedTextsParse) {
  CountingAllocator allocator;
  QelJson value;
  ASSERT_NE(QelJsonConstructFormat(&value, allocator, R"({"%s":%d})", "n", 4), nullptr);
  EXPECT_EQ(Written(&value), R"({"n":4})");
  QelJsonDestruct(&value);
  EXPECT_EQ(QelJsonConstructFormat(&value, allocator, "%s", "nope"), nullptr);
  EXPECT_TRUE(QelJsonIsNull(&value));
}

}  // namespace
