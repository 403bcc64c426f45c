#include "Os/Tests/QelPropertiesTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

struct QelPropertyJsonTestObject {
  int unused;
};
QEL_SHAREDPTR_DECLARE(QelPropertyJsonTestObject)

namespace {

using qel::test::Bag;
using qel::test::CountingAllocator;
using qel::test::ForEachRefusalAfterSetUp;
using qel::test::Json;
using qel::test::Refusals;
using qel::test::RefusingAllocator;
using qel::test::Text;
using qel::test::Value;
using Shared = QelSharedPtr_QelPropertyJsonTestObject;

std::string Address(const void* pointer) { return std::to_string(reinterpret_cast<std::uintptr_t>(pointer)); }

void DeleteObject(QelPropertyJsonTestObject* object, QelAllocator* allocator) {
  QelAllocatorDeallocate(allocator, object, sizeof *object);
}

TEST(QelPropertiesJson, EveryKindOfValue) {
  CountingAllocator allocator;
  auto* object =
      static_cast<QelPropertyJsonTestObject*>(QelAllocatorAllocate(allocator, sizeof(QelPropertyJsonTestObject)));
  Shared shared;
  ASSERT_NE(QelSharedPtr_QelPropertyJsonTestObjectConstruct(&shared, object, &DeleteObject, allocator), nullptr);
  QelWeakPtr_QelPropertyJsonTestObject weak;
  QelWeakPtr_QelPropertyJsonTestObjectConstructFromSharedPtr(&weak, &shared);
  Bag bag(allocator);
  ASSERT_TRUE(QelPropertiesSetInt(bag, "a", 5, true));
  ASSERT_TRUE(QelPropertiesSetBool(bag, "b", true, true));
  QelVector_QelPropertyValue vector;
  QelVector_QelPropertyValueConstructDefault(&vector, allocator);
  for (int i = 1; i <= 2; ++i) {
    Value element;
    element.Built(QelPropertyValueConstructUint16(element, static_cast<QelUint16>(i), true));
    QelVector_QelPropertyValuePushBack(&vector, element);
  }
  QelVector_QelPropertyValue empty;
  QelVector_QelPropertyValueConstructDefault(&empty, allocator);
  int target;

  struct Case {
    std::function<QelPropertyValue*(QelPropertyValue*)> build;
    std::string json;
  };
  const Case cases[] = {
      {[](auto* v) { return QelPropertyValueConstructBool(v, true, true); }, R"({"type":"bool","value":true})"},
      {[](auto* v) { return QelPropertyValueConstructBool(v, false, true); }, R"({"type":"bool","value":false})"},
      {[](auto* v) { return QelPropertyValueConstructInt(v, INT32_MIN, true); },
       R"({"type":"int","value":-2147483648})"},
      {[](auto* v) { return QelPropertyValueConstructInt16(v, -3, true); }, R"({"type":"int16","value":-3})"},
      {[](auto* v) { return QelPropertyValueConstructInt64(v, INT64_MIN, true); },
       R"({"type":"int64","value":-9223372036854775808})"},
      {[](auto* v) { return QelPropertyValueConstructUint(v, UINT32_MAX, true); },
       R"({"type":"uint","value":4294967295})"},
      {[](auto* v) { return QelPropertyValueConstructUint16(v, 65535, true); }, R"({"type":"uint16","value":65535})"},
      {[](auto* v) { return QelPropertyValueConstructSizeT(v, SIZE_MAX, true); },
       R"({"type":"size_t","value":18446744073709551615})"},
      {[](auto* v) { return QelPropertyValueConstructFloat32(v, 0.1f, true); },
       R"({"type":"float32","value":0.100000})"},
      {[](auto* v) { return QelPropertyValueConstructFloat64(v, -2.5, true); },
       R"({"type":"float64","value":-2.500000})"},
      {[](auto* v) { return QelPropertyValueConstructTime(v, 1500000000, true); },
       R"({"type":"time","value":1500000000})"},
      {[&](auto* v) { return QelPropertyValueConstructPtr(v, &target, true); },
       R"({"type":"ptr","value":")" + Address(&target) + R"("})"},
      {[&](auto* v) { return QelPropertyValueConstructStringCStr(v, "plain text", true, allocator); },
       R"({"type":"string","value":"plain text"})"},
      {[&](auto* v) { return QelPropertyValueConstructProperties(v, bag, true); },
       R"({"type":"properties","value":{"a":{"type":"int","value":5},"b":{"type":"bool","value":true}}})"},
      {[&](auto* v) { return QelPropertyValueConstructVector(v, &vector, true); },
       R"({"type":"vector","value":[{"type":"uint16","value":1},{"type":"uint16","value":2}]})"},
      {[&](auto* v) { return QelPropertyValueConstructVector(v, &empty, true); }, R"({"type":"vector","value":[]})"},
      {[&](auto* v) { return QelPropertyValueConstructSharedPtr(v, &shared, true); },
       R"({"type":"shared_ptr","value":")" + Address(object) + R"("})"},
      {[&](auto* v) { return QelPropertyValueConstructWeakPtr(v, &weak, true); },
       R"({"type":"weak_ptr","value":")" + Address(object) + R"("})"},
  };
  for (const Case& c : cases) {
    Value value;
    ASSERT_TRUE(value.Built(c.build(value)));
    EXPECT_EQ(Json(value), c.json);
  }

  // Once the object is gone, a weak pointer reads as 0.
  Value held;
  ASSERT_TRUE(held.Built(QelPropertyValueConstructWeakPtr(held, &weak, true)));
  QelSharedPtr_QelPropertyJsonTestObjectDestruct(&shared);
  EXPECT_EQ(Json(held), R"({"type":"weak_ptr","value":"0"})");
  QelWeakPtr_QelPropertyJsonTestObjectDestruct(&weak);
  QelVector_QelPropertyValueDestruct(&vector);
  QelVector_QelPropertyValueDestruct(&empty);
}

TEST(QelPropertiesJson, NumbersJsonCannotExpressAreNull) {
  const double infinity = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double number : {infinity, -infinity, nan}) {
    Value wide, narrow;
    wide.Built(QelPropertyValueConstructFloat64(wide, number, true));
    narrow.Built(QelPropertyValueConstructFloat32(narrow, static_cast<float>(number), true));
    EXPECT_EQ(Json(wide), R"({"type":"float64","value":null})");
    EXPECT_EQ(Json(narrow), R"({"type":"float32","value":null})");
  }
}

// Strings and names come out as valid JSON strings; other text is unchanged.
TEST(QelPropertiesJson, StringsAndNamesAreEscaped) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  const Case cases[] = {
      {"a\"b", R"(a\"b)"},
      {"back\\slash", R"(back\\slash)"},
      {"line\nfeed\r\ttab", R"(line\nfeed\r\ttab)"},
      {"\b\f", R"(\b\f)"},
      {"\x01\x1f", R"(\u0001\u001f)"},
      {std::string("nul\0byte", 8), R"(nul\u0000byte)"},
      {"caf\xC3\xA9 \x7F/", "caf\xC3\xA9 \x7F/"},
      {"", ""},
  };
  CountingAllocator allocator;
  for (const Case& c : cases) {
    QelString text;
    QelStringConstructCStrLen(&text, c.text.data(), c.text.size(), allocator);
    Value value;
    ASSERT_TRUE(value.Built(QelPropertyValueConstructString(value, &text, true)));
    EXPECT_EQ(Json(value), R"({"type":"string","value":")" + c.escaped + R"("})");
    QelStringDestruct(&text);
  }
  Bag bag(allocator);
  ASSERT_TRUE(QelPropertiesSetInt(bag, "a\\.b", 1, true));
  ASSERT_TRUE(QelPropertiesSetInt(bag, "say \"hi\"\n", 2, true));
  EXPECT_EQ(Json(bag), R"({"a\\.b":{"type":"int","value":1},"say \"hi\"\n":{"type":"int","value":2}})");
}

TEST(QelPropertiesJson, BagsWriteTheirEntriesInNameOrder) {
  CountingAllocator allocator;
  Bag bag(allocator);
  EXPECT_EQ(Json(bag), "{}");
  ASSERT_TRUE(QelPropertiesSetBool(bag, "b", true, true));
  ASSERT_TRUE(QelPropertiesSetInt(bag, "a", 5, true));
  EXPECT_EQ(Json(bag), R"({"a":{"type":"int","value":5},"b":{"type":"bool","value":true}})");
  ASSERT_TRUE(QelPropertiesSetInt(bag, "n.m", 1, true));
  EXPECT_EQ(Json(QelPropertiesGetValue(bag, "n")), R"({"type":"properties","value":{"m":{"type":"int","value":1}}})");
}

// A value written at a depth counts towards the nesting limit of the bags it holds.
TEST(QelPropertiesJson, DepthCountsTowardsTheNestingLimit) {
  CountingAllocator allocator;
  Bag bag(allocator);
  Value value;
  ASSERT_TRUE(value.Built(QelPropertyValueConstructProperties(value, bag, true)));
  for (QelUint depth : {61u, 62u}) {
    QelString text;
    QelStringConstructDefault(&text, allocator);
    EXPECT_EQ(QelPropertyValueToJson(value, &text, depth) != nullptr, depth == 61) << depth;
    QelStringDestruct(&text);
  }
}

TEST(QelPropertiesJson, FailuresLeaveTheOutputUnchanged) {
  ForEachRefusalAfterSetUp([](RefusingAllocator& allocator, Refusals& refusals) {
    Bag bag(allocator);
    ASSERT_TRUE(QelPropertiesSetStringCStr(bag, "s", "a \"quoted\" text", true));
    ASSERT_TRUE(QelPropertiesSetInt(bag, "n.m", 1, true));
    QelString output;
    QelStringConstructCStr(&output, "before", allocator);
    refusals.Arm();
    if (QelPropertiesToJson(bag, &output) == nullptr) {
      EXPECT_EQ(Text(&output), "before");
    } else {
      EXPECT_EQ(Text(&output), R"({"n":{"type":"properties","value":{"m":{"type":"int","value":1}}},)"
                               R"("s":{"type":"string","value":"a \"quoted\" text"}})");
    }
    QelStringDestruct(&output);
  });
}

}  // namespace
