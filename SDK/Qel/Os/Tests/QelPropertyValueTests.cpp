#include "Os/Tests/QelPropertiesTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// A pointee type of the tests' own, counting its deletions.
struct QelPropertyTestObject {
  int* deletions;
};
QEL_SHAREDPTR_DECLARE(QelPropertyTestObject)

namespace {

using qel::test::Bag;
using qel::test::CountingAllocator;
using qel::test::ForEachRefusalAfterSetUp;
using qel::test::Json;
using qel::test::Refusals;
using qel::test::RefusingAllocator;
using qel::test::Text;
using qel::test::Value;
using PropertyValueShared = QelSharedPtr_QelPropertyTestObject;
using Weak = QelWeakPtr_QelPropertyTestObject;

void DeleteObject(QelPropertyTestObject* object, QelAllocator* allocator) {
  ++*object->deletions;
  QelAllocatorDeallocate(allocator, object, sizeof *object);
}

PropertyValueShared MakeObject(QelAllocator* allocator, int* deletions) {
  auto* object = static_cast<QelPropertyTestObject*>(QelAllocatorAllocate(allocator, sizeof(QelPropertyTestObject)));
  object->deletions = deletions;
  PropertyValueShared pointer;
  EXPECT_NE(QelSharedPtr_QelPropertyTestObjectConstruct(&pointer, object, &DeleteObject, allocator), nullptr);
  return pointer;
}

QelInt Uses(const PropertyValueShared& p) { return QelSharedPtrRefCountGetUseCount(p.ref); }
QelInt Weaks(const PropertyValueShared& p) { return __atomic_load_n(&p.ref->weakCount, __ATOMIC_SEQ_CST); }

// One value of every kind, indexed by kind, with the objects they copy.
struct EveryKind {
  CountingAllocator allocator;
  int deletions = 0;
  PropertyValueShared object = MakeObject(allocator, &deletions);
  Weak weak;
  Bag bag{allocator};
  QelString string;
  QelVector_QelPropertyValue vector;
  Value values[16];

  EveryKind() {
    QelWeakPtr_QelPropertyTestObjectConstructFromSharedPtr(&weak, &object);
    QelStringConstructCStr(&string, "text", allocator);
    QelVector_QelPropertyValueConstructDefault(&vector, allocator);
    EXPECT_TRUE(QelPropertiesSetInt(bag, "n", 1, true));
    Build(QEL_PROPERTYVALUETYPE_Bool, QelPropertyValueConstructBool(values[0], true, true));
    Build(QEL_PROPERTYVALUETYPE_Int, QelPropertyValueConstructInt(values[1], -5, true));
    Build(QEL_PROPERTYVALUETYPE_Int16, QelPropertyValueConstructInt16(values[2], -3, true));
    Build(QEL_PROPERTYVALUETYPE_Int64, QelPropertyValueConstructInt64(values[3], INT64_MIN, true));
    Build(QEL_PROPERTYVALUETYPE_Uint, QelPropertyValueConstructUint(values[4], UINT32_MAX, true));
    Build(QEL_PROPERTYVALUETYPE_Uint16, QelPropertyValueConstructUint16(values[5], 65535, true));
    Build(QEL_PROPERTYVALUETYPE_SizeT, QelPropertyValueConstructSizeT(values[6], SIZE_MAX, true));
    Build(QEL_PROPERTYVALUETYPE_Float32, QelPropertyValueConstructFloat32(values[7], 1.5f, true));
    Build(QEL_PROPERTYVALUETYPE_Float64, QelPropertyValueConstructFloat64(values[8], -2.25, true));
    Build(QEL_PROPERTYVALUETYPE_Time, QelPropertyValueConstructTime(values[9], 1000000007, true));
    Build(QEL_PROPERTYVALUETYPE_Ptr, QelPropertyValueConstructPtr(values[10], &deletions, true));
    Build(QEL_PROPERTYVALUETYPE_String, QelPropertyValueConstructString(values[11], &string, true));
    Build(QEL_PROPERTYVALUETYPE_Properties, QelPropertyValueConstructProperties(values[12], bag, true));
    Build(QEL_PROPERTYVALUETYPE_Vector, QelPropertyValueConstructVector(values[13], &vector, true));
    Build(QEL_PROPERTYVALUETYPE_WeakPtr, QelPropertyValueConstructWeakPtr(values[14], &weak, true));
    Build(QEL_PROPERTYVALUETYPE_SharedPtr, QelPropertyValueConstructSharedPtr(values[15], &object, true));
  }
  // The values go after the body, with the bag and the allocator still there.
  ~EveryKind() {
    QelVector_QelPropertyValueDestruct(&vector);
    QelStringDestruct(&string);
    QelWeakPtr_QelPropertyTestObjectDestruct(&weak);
    QelSharedPtr_QelPropertyTestObjectDestruct(&object);
  }
  void Build(QelPropertyValueType kind, QelPropertyValue* result) {
    ASSERT_TRUE(values[kind].Built(result)) << kind;
    EXPECT_EQ(QelPropertyValueGetType(values[kind]), kind);
  }
};

// Whether the pointer getter of each kind answers for a value.
const std::function<bool(QelPropertyValue*)> kPointerGetters[16] = {
    [](QelPropertyValue* v) { return QelPropertyValueGetBoolPtr(v) != nullptr; },
    [](QelPropertyValue* v) { return QelPropertyValueGetIntPtr(v) != nullptr; },
    [](QelPropertyValue* v) { return QelPropertyValueGetInt16Ptr(v) != nullptr; },
    [](QelPropertyValue* v) { return QelPropertyValueGetInt64Ptr(v) != nullptr; },
    [](QelPropertyValue* v) { return QelPropertyValueGetUintPtr(v) != nullptr; },
    [](QelPropertyValue* v) { return QelPropertyValueGetUint16Ptr(v) != nullptr; },
    [](QelPropertyValue* v) { return QelPropertyValueGetSizeTPtr(v) != nullptr; },
    [](QelPropertyValue* v) { return QelPropertyValueGetFloat32Ptr(v) != nullptr; },
    [](QelPropertyValue* v) { return QelPropertyValueGetFloat64Ptr(v) != nullptr; },
    [](QelPropertyValue* v) { return QelPropertyValueGetTimePtr(v) != nullptr; },
    [](QelPropertyValue* v) { return QelPropertyValueGetPtrPtr(v) != nullptr; },
    [](QelPropertyValue* v) { return QelPropertyValueGetString(v) != nullptr; },
    [](QelPropertyValue* v) { return QelPropertyValueGetProperties(v) != nullptr; },
    [](QelPropertyValue* v) { return QelPropertyValueGetVector(v) != nullptr; },
    [](QelPropertyValue* v) { return QelPropertyValueGetWeakPtr(v) != nullptr; },
    [](QelPropertyValue* v) { return QelPropertyValueGetSharedPtr(v) != nullptr; },
};

// Copy-out getters of the scalar kinds: true when the getter answers. One
// that does not must leave its output untouched.
template <class T>
bool CopiedOut(T* (*getter)(const QelPropertyValue*, T*), const QelPropertyValue* value) {
  unsigned char sentinel[sizeof(T)];
  std::memset(sentinel, 0xA5, sizeof sentinel);
  T output;
  std::memcpy(&output, sentinel, sizeof output);
  const T* result = getter(value, &output);
  if (result == nullptr) {
    EXPECT_EQ(std::memcmp(&output, sentinel, sizeof output), 0) << "a getter of another kind wrote its output";
  } else {
    EXPECT_EQ(result, &output);
  }
  return result != nullptr;
}

const std::function<bool(const QelPropertyValue*)> kCopyGetters[11] = {
    [](const QelPropertyValue* v) { return CopiedOut(&QelPropertyValueGetBool, v); },
    [](const QelPropertyValue* v) { return CopiedOut(&QelPropertyValueGetInt, v); },
    [](const QelPropertyValue* v) { return CopiedOut(&QelPropertyValueGetInt16, v); },
    [](const QelPropertyValue* v) { return CopiedOut(&QelPropertyValueGetInt64, v); },
    [](const QelPropertyValue* v) { return CopiedOut(&QelPropertyValueGetUint, v); },
    [](const QelPropertyValue* v) { return CopiedOut(&QelPropertyValueGetUint16, v); },
    [](const QelPropertyValue* v) { return CopiedOut(&QelPropertyValueGetSizeT, v); },
    [](const QelPropertyValue* v) { return CopiedOut(&QelPropertyValueGetFloat32, v); },
    [](const QelPropertyValue* v) { return CopiedOut(&QelPropertyValueGetFloat64, v); },
    [](const QelPropertyValue* v) { return CopiedOut(&QelPropertyValueGetTime, v); },
    [](const QelPropertyValue* v) { return CopiedOut(&QelPropertyValueGetPtr, v); },
};

TEST(QelPropertyValue, EachGetterAnswersOnlyForItsOwnKind) {
  EveryKind every;
  for (int kind = 0; kind < 16; ++kind) {
    for (int getter = 0; getter < 16; ++getter) {
      EXPECT_EQ(kPointerGetters[getter](every.values[kind]), getter == kind) << kind << " " << getter;
    }
    for (int getter = 0; getter < 11; ++getter) {
      EXPECT_EQ(kCopyGetters[getter](every.values[kind]), getter == kind) << kind << " " << getter;
    }
  }
}

TEST(QelPropertyValue, ScalarsComeBackAsStored) {
  EveryKind every;
  QelInt64 int64;
  QelSizeT size;
  QelFloat32 float32;
  QelVoidPtr pointer;
  QelUint16 uint16;
  EXPECT_EQ(*QelPropertyValueGetInt64(every.values[3], &int64), INT64_MIN);
  EXPECT_EQ(*QelPropertyValueGetUint16(every.values[5], &uint16), 65535);
  EXPECT_EQ(*QelPropertyValueGetSizeT(every.values[6], &size), SIZE_MAX);
  EXPECT_EQ(*QelPropertyValueGetFloat32(every.values[7], &float32), 1.5f);
  EXPECT_EQ(*QelPropertyValueGetPtr(every.values[10], &pointer), &every.deletions);
  // The pointer getters point into the value itself.
  QelPropertyValue* value = every.values[9];
  QelTime* time = QelPropertyValueGetTimePtr(value);
  EXPECT_EQ(*time, 1000000007);
  EXPECT_EQ(reinterpret_cast<char*>(time), reinterpret_cast<char*>(&value->value));
  EXPECT_TRUE(QelPropertyValueIsWritable(value));
}

TEST(QelPropertyValue, CopiesAreDeepAndKeepTheFlag) {
  EveryKind every;
  for (int kind = 0; kind < 16; ++kind) {
    Value copy;
    ASSERT_TRUE(copy.Built(QelPropertyValueConstructCopy(copy, every.values[kind])));
    EXPECT_EQ(QelPropertyValueGetType(copy), kind);
    EXPECT_EQ(Json(copy), Json(every.values[kind]));
    EXPECT_EQ(QelPropertyValueEqual(copy, every.values[kind]), kind != QEL_PROPERTYVALUETYPE_Properties) << kind;
  }
  Value readOnly;
  ASSERT_TRUE(readOnly.Built(QelPropertyValueConstructString(readOnly, &every.string, false)));
  Value copy;
  ASSERT_TRUE(copy.Built(QelPropertyValueConstructCopy(copy, readOnly)));
  EXPECT_FALSE(QelPropertyValueIsWritable(copy));
  EXPECT_NE(QelPropertyValueGetString(copy)->buffer, QelPropertyValueGetString(readOnly)->buffer);
  // The held bag is a bag of its own, bound to the copied bag's allocator.
  QelProperties* held = QelPropertyValueGetProperties(every.values[12]);
  EXPECT_NE(held, every.bag.get());
  EXPECT_EQ(QelPropertiesGetAllocator(held), every.allocator.get());
  EXPECT_TRUE(every.allocator.owns(held));
}

TEST(QelPropertyValue, EqualityPerKind) {
  CountingAllocator allocator;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::function<QelPropertyValue*(QelPropertyValue*)> a, b;
    bool equal;
  };
  const Case cases[] = {
      {"NaN float64", [&](auto* v) { return QelPropertyValueConstructFloat64(v, nan, true); },
       [&](auto* v) { return QelPropertyValueConstructFloat64(v, nan, true); }, false},
      {"float32 0 and -0", [](auto* v) { return QelPropertyValueConstructFloat32(v, 0.0f, true); },
       [](auto* v) { return QelPropertyValueConstructFloat32(v, -0.0f, false); }, true},
      {"int and uint", [](auto* v) { return QelPropertyValueConstructInt(v, 1, true); },
       [](auto* v) { return QelPropertyValueConstructUint(v, 1, true); }, false},
      {"strings", [&](auto* v) { return QelPropertyValueConstructStringCStr(v, "ab", true, allocator); },
       [&](auto* v) { return QelPropertyValueConstructStringCStr(v, "ab", false, allocator); }, true},
      {"string prefix", [&](auto* v) { return QelPropertyValueConstructStringCStr(v, "ab", true, allocator); },
       [&](auto* v) { return QelPropertyValueConstructStringCStr(v, "a", true, allocator); }, false},
      {"time", [](auto* v) { return QelPropertyValueConstructTime(v, 7, true); },
       [](auto* v) { return QelPropertyValueConstructTime(v, 8, true); }, false},
  };
  for (const Case& c : cases) {
    Value a, b;
    ASSERT_TRUE(a.Built(c.a(a)));
    ASSERT_TRUE(b.Built(c.b(b)));
    EXPECT_EQ(QelPropertyValueEqual(a, b), c.equal) << c.what;
  }
}

TEST(QelPropertyValue, ValuesHoldingBagsAreNeverEqual) {
  CountingAllocator allocator;
  Bag bag(allocator);
  Value a;
  ASSERT_TRUE(a.Built(QelPropertyValueConstructProperties(a, bag, true)));
  EXPECT_FALSE(QelPropertyValueEqual(a, a));
  EXPECT_FALSE(QelPropertiesEqual(bag, bag));
}

TEST(QelPropertyValue, VectorsCompareElementByElement) {
  CountingAllocator allocator;
  QelVector_QelPropertyValue one, other;
  QelVector_QelPropertyValueConstructDefault(&one, allocator);
  QelVector_QelPropertyValueConstructDefault(&other, allocator);
  Value element;
  element.Built(QelPropertyValueConstructInt(element, 4, true));
  QelVector_QelPropertyValuePushBack(&one, element);
  Value a, b;
  ASSERT_TRUE(a.Built(QelPropertyValueConstructVector(a, &one, true)));
  ASSERT_TRUE(b.Built(QelPropertyValueConstructVector(b, &other, true)));
  EXPECT_FALSE(QelPropertyValueEqual(a, b));
  QelVector_QelPropertyValuePushBack(QelPropertyValueGetVector(b), element);
  EXPECT_TRUE(QelPropertyValueEqual(a, b));
  QelVector_QelPropertyValueDestruct(&one);
  QelVector_QelPropertyValueDestruct(&other);
}

TEST(QelPropertyValue, ReadOnlyValuesRefuseAssignmentAndCanStillBeDestroyed) {
  CountingAllocator allocator;
  Value target, source;
  ASSERT_TRUE(target.Built(QelPropertyValueConstructStringCStr(target, "kept", false, allocator)));
  ASSERT_TRUE(source.Built(QelPropertyValueConstructInt(source, 3, true)));
  EXPECT_EQ(QelPropertyValueAssign(target, source), nullptr);
  EXPECT_EQ(Text(QelPropertyValueGetString(target)), "kept");
}

TEST(QelPropertyValue, AssignmentChangesKindAndKeepsTheTargetsFlag) {
  CountingAllocator allocator;
  Value target, string, vector, otherVector;
  ASSERT_TRUE(target.Built(QelPropertyValueConstructInt(target, 1, true)));
  ASSERT_TRUE(string.Built(QelPropertyValueConstructStringCStr(string, "s", false, allocator)));
  ASSERT_EQ(QelPropertyValueAssign(target, string), target.get());
  EXPECT_EQ(QelPropertyValueGetType(target), QEL_PROPERTYVALUETYPE_String);
  EXPECT_TRUE(QelPropertyValueIsWritable(target));
  EXPECT_EQ(Text(QelPropertyValueGetString(target)), "s");

  // A vector over the string destroys the string (the allocator would notice
  // a leak); a vector over a vector replaces the elements.
  QelVector_QelPropertyValue elements;
  QelVector_QelPropertyValueConstructN(&elements, 2, string, allocator);
  ASSERT_TRUE(vector.Built(QelPropertyValueConstructVector(vector, &elements, true)));
  QelVector_QelPropertyValueResize(&elements, 1, string);
  ASSERT_TRUE(otherVector.Built(QelPropertyValueConstructVector(otherVector, &elements, true)));
  QelVector_QelPropertyValueDestruct(&elements);
  ASSERT_EQ(QelPropertyValueAssign(target, vector), target.get());
  EXPECT_EQ(QelVector_QelPropertyValueSize(QelPropertyValueGetVector(target)), 2u);
  ASSERT_EQ(QelPropertyValueAssign(target, otherVector), target.get());
  EXPECT_EQ(Json(target), Json(otherVector));
}

// The source may live inside the payload it replaces.
TEST(QelPropertyValue, AnElementOfTheTargetsOwnVectorCanBeAssignedToIt) {
  CountingAllocator allocator;
  Value inner, outer;
  QelVector_QelPropertyValue elements;
  Value text;
  ASSERT_TRUE(text.Built(QelPropertyValueConstructStringCStr(text, "deep", true, allocator)));
  QelVector_QelPropertyValueConstructN(&elements, 1, text, allocator);
  ASSERT_TRUE(inner.Built(QelPropertyValueConstructVector(inner, &elements, true)));
  QelVector_QelPropertyValueDestruct(&elements);
  QelVector_QelPropertyValueConstructN(&elements, 1, inner, allocator);
  ASSERT_TRUE(outer.Built(QelPropertyValueConstructVector(outer, &elements, true)));
  QelVector_QelPropertyValueDestruct(&elements);

  ASSERT_EQ(QelPropertyValueAssign(outer, QelVector_QelPropertyValueAt(QelPropertyValueGetVector(outer), 0)),
            outer.get());
  EXPECT_EQ(Json(outer), Json(inner));
  ASSERT_EQ(QelPropertyValueAssign(outer, QelVector_QelPropertyValueAt(QelPropertyValueGetVector(outer), 0)),
            outer.get());
  EXPECT_EQ(Json(outer), Json(text));
}

// Vectors shift their elements by assignment: read-only elements move too,
// with their flags.
TEST(QelPropertyValue, VectorsOfReadOnlyValuesInsertAndErase) {
  CountingAllocator allocator;
  QelVector_QelPropertyValue vector;
  QelVector_QelPropertyValueConstructDefault(&vector, allocator);
  for (int i = 0; i < 4; ++i) {
    Value element;
    element.Built(QelPropertyValueConstructStringCStr(element, std::to_string(i).c_str(), i % 2 == 0, allocator));
    ASSERT_TRUE(QelVector_QelPropertyValuePushBack(&vector, element));
  }
  Value front;
  front.Built(QelPropertyValueConstructInt(front, 9, false));
  ASSERT_NE(QelVector_QelPropertyValueInsert(&vector, vector.begin, front), nullptr);
  ASSERT_NE(QelVector_QelPropertyValueErase(&vector, vector.begin + 2), nullptr);
  std::string seen;
  for (const QelPropertyValue* v = vector.begin; v != vector.end; ++v) {
    seen += Json(v) + (QelPropertyValueIsWritable(v) ? "w " : "r ");
  }
  EXPECT_EQ(seen,
            "{\"type\":\"int\",\"value\":9}r {\"type\":\"string\",\"value\":\"0\"}w "
            "{\"type\":\"string\",\"value\":\"2\"}w {\"type\":\"string\",\"value\":\"3\"}r ");
  QelVector_QelPropertyValueDestruct(&vector);
}

TEST(QelPropertyValue, SharedAndWeakPointersHoldOneReferenceEach) {
  CountingAllocator allocator;
  int deletions = 0;
  PropertyValueShared object = MakeObject(allocator, &deletions);
  {
    Value shared, copy;
    ASSERT_TRUE(shared.Built(QelPropertyValueConstructSharedPtr(shared, &object, true)));
    EXPECT_EQ(Uses(object), 2);
    ASSERT_TRUE(copy.Built(QelPropertyValueConstructCopy(copy, shared)));
    EXPECT_EQ(Uses(object), 3);
    EXPECT_TRUE(QelPropertyValueEqual(shared, copy));
    QelPropertyValueDestruct(copy);
    copy.Built(nullptr);
    EXPECT_EQ(Uses(object), 2);

    // Read back through the caller's own type.
    PropertyValueShared out = MakeObject(allocator, &deletions);
    ASSERT_EQ(QelPropertyValueCopySharedPtr(shared, &out), &out);
    EXPECT_EQ(deletions, 1);  // the record's old object
    EXPECT_EQ(out.object, object.object);
    EXPECT_EQ(Uses(object), 3);
    EXPECT_EQ(static_cast<PropertyValueShared*>(QelPropertyValueGetSharedPtr(shared))->object, object.object);
    QelSharedPtr_QelPropertyTestObjectDestruct(&out);

    Weak weak;
    QelWeakPtr_QelPropertyTestObjectConstructFromSharedPtr(&weak, &object);
    Value held;
    ASSERT_TRUE(held.Built(QelPropertyValueConstructWeakPtr(held, &weak, true)));
    EXPECT_EQ(Weaks(object), 3);  // the users' unit, `weak` and the value's
    Weak other = {};
    ASSERT_EQ(QelPropertyValueCopyWeakPtr(held, &other), &other);
    EXPECT_EQ(Weaks(object), 4);
    QelWeakPtr_QelPropertyTestObjectDestruct(&other);
    QelWeakPtr_QelPropertyTestObjectDestruct(&weak);
  }
  EXPECT_EQ(Uses(object), 1);
  QelSharedPtr_QelPropertyTestObjectDestruct(&object);
  EXPECT_EQ(deletions, 2);
}

TEST(QelPropertyValue, CopyGettersAssignIntoTheCallersObjects) {
  CountingAllocator allocator;
  EveryKind every;
  QelString string;
  QelStringConstructCStr(&string, "old", allocator);
  ASSERT_EQ(QelPropertyValueCopyString(every.values[11], &string), &string);
  EXPECT_EQ(Text(&string), "text");
  EXPECT_EQ(string.allocator, allocator.get());
  EXPECT_EQ(QelPropertyValueCopyString(every.values[1], &string), nullptr);
  QelStringDestruct(&string);

  QelVector_QelPropertyValue vector;
  QelVector_QelPropertyValueConstructN(&vector, 3, every.values[0], allocator);
  ASSERT_EQ(QelPropertyValueCopyVector(every.values[13], &vector), &vector);
  EXPECT_EQ(QelVector_QelPropertyValueSize(&vector), 0u);
  QelVector_QelPropertyValueDestruct(&vector);

  Bag bag(allocator);
  ASSERT_TRUE(QelPropertiesSetBool(bag, "old", true, true));
  ASSERT_EQ(QelPropertyValueCopyProperties(every.values[12], bag), bag.get());
  EXPECT_EQ(Json(bag), "{\"n\":{\"type\":\"int\",\"value\":1}}");
}

// Constructions and copies that allocate fail cleanly at every allocation.
TEST(QelPropertyValue, ConstructionsFailWithoutLeaks) {
  const std::function<QelPropertyValue*(QelPropertyValue*, QelAllocator*, const QelPropertyValue*)> builds[] = {
      [](auto* v, auto* allocator, auto*) { return QelPropertyValueConstructStringCStr(v, "text", true, allocator); },
      [](auto* v, auto*, auto* source) { return QelPropertyValueConstructString(v, &source->value.string, true); },
      [](auto* v, auto*, auto* source) { return QelPropertyValueConstructCopy(v, source); },
  };
  for (const auto& build : builds) {
    ForEachRefusalAfterSetUp([&](RefusingAllocator& allocator, Refusals& refusals) {
      Value source;
      ASSERT_TRUE(source.Built(QelPropertyValueConstructStringCStr(source, "source", true, allocator)));
      refusals.Arm();
      Value value;
      if (value.Built(build(value, allocator, source))) {
        EXPECT_EQ(QelPropertyValueGetType(value), QEL_PROPERTYVALUETYPE_String);
      }
    });
  }
  // A bag with entries and a listener, and a vector holding it.
  ForEachRefusalAfterSetUp([](RefusingAllocator& allocator, Refusals& refusals) {
    Bag bag(allocator);
    ASSERT_TRUE(QelPropertiesSetStringCStr(bag, "a.b", "x", true));
    QelPropertiesListener listener;
    QelPropertiesListenerConstructCStr(
        &listener, QEL_PROPERTIESEVENT_After, "a", [](auto...) { return QelBool{true}; }, nullptr, allocator);
    ASSERT_TRUE(QelPropertiesAddListener(bag, &listener));
    QelPropertiesListenerDestruct(&listener);
    Value held;
    ASSERT_TRUE(held.Built(QelPropertyValueConstructProperties(held, bag, true)));
    QelVector_QelPropertyValue vector;
    QelVector_QelPropertyValueConstructN(&vector, 2, held, allocator);
    refusals.Arm();
    Value copy, list, listCopy;
    if (copy.Built(QelPropertyValueConstructProperties(copy, bag, true))) {
      EXPECT_EQ(Json(copy), Json(held));
      EXPECT_EQ(QelVector_QelPropertiesListenerSize(&QelPropertyValueGetProperties(copy)->listeners), 1u);
    }
    if (list.Built(QelPropertyValueConstructVector(list, &vector, true)) &&
        listCopy.Built(QelPropertyValueConstructCopy(listCopy, list))) {
      EXPECT_EQ(Json(list), Json(listCopy));
    }
    QelVector_QelPropertyValueDestruct(&vector);
  });
}

// A failed assignment leaves the target as it was, whatever the kinds.
TEST(QelPropertyValue, FailedAssignmentsLeaveTheTargetAsItWas) {
  const std::function<QelPropertyValue*(QelPropertyValue*, QelAllocator*)> targets[] = {
      [](auto* v, auto*) { return QelPropertyValueConstructInt(v, 5, true); },
      [](auto* v, auto* allocator) { return QelPropertyValueConstructStringCStr(v, "t", true, allocator); },
      [](auto* v, auto* allocator) {
        QelVector_QelPropertyValue empty;
        QelVector_QelPropertyValueConstructDefault(&empty, allocator);
        return QelPropertyValueConstructVector(v, &empty, true);
      },
  };
  for (const auto& target : targets) {
    ForEachRefusalAfterSetUp([&](RefusingAllocator& allocator, Refusals& refusals) {
      Value value, source, element;
      ASSERT_TRUE(value.Built(target(value, allocator)));
      ASSERT_TRUE(element.Built(QelPropertyValueConstructStringCStr(element, "a much longer text", true, allocator)));
      QelVector_QelPropertyValue elements;
      QelVector_QelPropertyValueConstructN(&elements, 3, element, allocator);
      ASSERT_TRUE(source.Built(QelPropertyValueConstructVector(source, &elements, true)));
      QelVector_QelPropertyValueDestruct(&elements);
      const std::string before = Json(value);
      refusals.Arm();
      if (QelPropertyValueAssign(value, source) != nullptr) {
        EXPECT_EQ(Json(value), Json(source));
      } else {
        EXPECT_EQ(Json(value), before);
      }
    });
  }
}

}  // namespace
