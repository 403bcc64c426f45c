#include "Os/Tests/QelOsTestRuntime.h"
#include "Os/Tests/QelPropertiesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using qel::test::Bag;
using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::ForEachRefusalAfterSetUp;
using qel::test::Json;
using qel::test::Refusals;
using qel::test::RefusingAllocator;
using qel::test::Text;
using qel::test::Value;

// A value in short: ints and strings as themselves, bags as their JSON, "-"
// for none.
std::string Short(const QelPropertyValue* value) {
  if (value == nullptr) return "-";
  switch (value->type) {
    case QEL_PROPERTYVALUETYPE_Int: return std::to_string(value->value.int32);
    case QEL_PROPERTYVALUETYPE_String: return "'" + Text(&value->value.string) + "'";
    case QEL_PROPERTYVALUETYPE_Properties: return Json(value->value.properties);
    default: return Json(value);
  }
}

std::string IntJson(int n) { return "{\"type\":\"int\",\"value\":" + std::to_string(n) + "}"; }
std::string BagJson(const std::string& inside) { return "{\"type\":\"properties\",\"value\":{" + inside + "}}"; }

std::vector<std::string> Names(QelProperties* bag) {
  CountingAllocator allocator;
  QelVector_QelString names;
  QelVector_QelStringConstructDefault(&names, allocator);
  EXPECT_TRUE(QelPropertiesGetNames(bag, &names));
  std::vector<std::string> result;
  for (const QelString* name = names.begin; name != names.end; ++name) result.push_back(Text(name));
  QelVector_QelStringDestruct(&names);
  return result;
}

// Records the calls of the listeners it registers as "<event> <bag> <name> <a> <b>",
// the bag given as "=" when it is the registered one and "~" when it is another.
class Recorder {
 public:
  std::vector<std::string> calls;

  // Registers a listener for one name, or for all names when `name` is null.
  void Listen(QelProperties* bag, QelPropertiesEvent event, const char* name = nullptr) {
    QelPropertiesListener listener;
    ASSERT_NE(QelPropertiesListenerConstructCStr(&listener, event, name, &Record, this, QelPropertiesGetAllocator(bag)),
              nullptr);
    ASSERT_TRUE(QelPropertiesAddListener(bag, &listener));
    QelPropertiesListenerDestruct(&listener);
    bags_.push_back(bag);
  }

  std::vector<std::string> Take() { return std::exchange(calls, {}); }

 private:
  static QelBool Record(const QelPropertiesListener* listener, QelProperties* bag, const QelString* name,
                        const QelPropertyValue* a, const QelPropertyValue* b) {
    auto* self = static_cast<Recorder*>(QelPropertiesListenerGetData(listener));
    const bool registered = std::find(self->bags_.begin(), self->bags_.end(), bag) != self->bags_.end();
    self->calls.push_back(
        std::string(QelPropertiesListenerGetEvent(listener) == QEL_PROPERTIESEVENT_Before ? "Before " : "After ") +
        (registered ? "= " : "~ ") + Text(name) + " " + Short(a) + " " + Short(b));
    return true;
  }
  std::vector<QelProperties*> bags_;
};

// -------------------------------------------------------------- names

TEST(QelProperties, MalformedNamesFailEveryOperation) {
  CountingAllocator allocator;
  Bag bag(allocator);
  Value value;
  value.Built(QelPropertyValueConstructInt(value, 1, true));
  for (const char* name : {"", ".a", "a.", "a..b", ".", "a.b."}) {
    EXPECT_FALSE(QelPropertiesSetValue(bag, name, value)) << name;
    EXPECT_FALSE(QelPropertiesAddValue(bag, name, value)) << name;
    EXPECT_EQ(QelPropertiesGetValue(bag, name), nullptr) << name;
    EXPECT_FALSE(QelPropertiesRemoveValue(bag, name)) << name;
  }
  EXPECT_EQ(Json(bag), "{}");
}

// Each name is set, read back, and leaves one top-level entry.
TEST(QelProperties, NamesAndTheEntriesTheyMake) {
  struct Case {
    const char* name;
    const char* topName;
    const char* json;  // of the whole bag
  };
  const Case cases[] = {
      {"a", "a", "{\"a\":{\"type\":\"int\",\"value\":7}}"},
      {"a.b", "a", "{\"a\":{\"type\":\"properties\",\"value\":{\"b\":{\"type\":\"int\",\"value\":7}}}}"},
      {"a\\.b", "a\\.b", "{\"a\\\\.b\":{\"type\":\"int\",\"value\":7}}"},
      {"a\\\\.b", "a\\\\.b", "{\"a\\\\\\\\.b\":{\"type\":\"int\",\"value\":7}}"},  // no escape for the backslash
      {"x\\y", "x\\y", "{\"x\\\\y\":{\"type\":\"int\",\"value\":7}}"},
      {"a.b\\.c", "a", "{\"a\":{\"type\":\"properties\",\"value\":{\"b\\\\.c\":{\"type\":\"int\",\"value\":7}}}}"},
      {"list[1]", "list[1]", "{\"list[1]\":{\"type\":\"int\",\"value\":7}}"},  // indexes are for reading
  };
  for (const Case& c : cases) {
    CountingAllocator allocator;
    Bag bag(allocator);
    ASSERT_TRUE(QelPropertiesSetInt(bag, c.name, 7, true)) << c.name;
    EXPECT_EQ(Names(bag), std::vector<std::string>{c.topName}) << c.name;
    EXPECT_EQ(Json(bag), c.json) << c.name;
    if (std::string(c.name) != "list[1]") {
      ASSERT_NE(QelPropertiesGetInt(bag, c.name), nullptr) << c.name;
      EXPECT_EQ(*QelPropertiesGetInt(bag, c.name), 7);
    }
    EXPECT_TRUE(QelPropertiesRemoveValue(bag, c.name)) << c.name;
  }
}

std::string Dotted(int parts) {
  std::string name = "p0";
  for (int i = 1; i < parts; ++i) name += ".p" + std::to_string(i);
  return name;
}

TEST(QelProperties, NamesReachSixtyThreeLevels) {
  CountingAllocator allocator;
  Bag bag(allocator);
  EXPECT_TRUE(QelPropertiesSetInt(bag, Dotted(63).c_str(), 63, true));
  ASSERT_NE(QelPropertiesGetInt(bag, Dotted(63).c_str()), nullptr);
  EXPECT_EQ(*QelPropertiesGetInt(bag, Dotted(63).c_str()), 63);
  EXPECT_FALSE(QelPropertiesSetInt(bag, Dotted(64).c_str(), 64, true));
  EXPECT_FALSE(QelPropertiesAddInt(bag, (Dotted(63) + ".x").c_str(), 64, true));
  EXPECT_NE(QelPropertiesGetProperties(bag, Dotted(62).c_str()), nullptr);
  EXPECT_EQ(QelPropertiesGetValue(bag, (Dotted(62) + ".p62.x").c_str()), nullptr);
  EXPECT_TRUE(QelPropertiesRemoveValue(bag, Dotted(63).c_str()));
  EXPECT_EQ(QelPropertiesGetValue(bag, Dotted(63).c_str()), nullptr);
}

TEST(QelProperties, IndexesReadVectorElements) {
  CountingAllocator allocator;
  Bag bag(allocator), first(allocator);
  ASSERT_TRUE(QelPropertiesSetInt(first, "c", 5, true));
  QelVector_QelPropertyValue list;
  QelVector_QelPropertyValueConstructDefault(&list, allocator);
  Value element;
  element.Built(QelPropertyValueConstructProperties(element, first, true));
  QelVector_QelPropertyValuePushBack(&list, element);
  for (int n : {11, 12}) {
    Value number;
    number.Built(QelPropertyValueConstructInt(number, n, true));
    QelVector_QelPropertyValuePushBack(&list, number);
  }
  ASSERT_TRUE(QelPropertiesSetVector(bag, "list", &list, true));
  ASSERT_TRUE(QelPropertiesSetInt(bag, "n", 1, true));
  QelVector_QelPropertyValueDestruct(&list);

  struct Case {
    const char* name;
    std::string json;  // "<null>" when the look-up fails
  };
  const Case cases[] = {
      {"list[1]", IntJson(11)},
      {"list[2]", IntJson(12)},
      {"list[01]", IntJson(11)},
      {"list[0].c", IntJson(5)},
      {"list[3]", "<null>"},
      {"list[]", "<null>"},
      {"list[x]", "<null>"},
      {"list[1]x", "<null>"},
      {"list[1", "<null>"},
      {"list[0].", "<null>"},
      {"list[1].c", "<null>"},
      {"list[0][0]", "<null>"},
      {"n[0]", "<null>"},
      {"[0]", "<null>"},
      {"list[4294967289]", "<null>"},
      {"list[4294967290]", "<null>"},
      {"list[99999999999]", "<null>"},
      {"list\\[1]", "<null>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Json(QelPropertiesGetValue(bag, c.name)), c.json) << c.name;
}

TEST(QelProperties, NamesAreListedInByteOrder) {
  CountingAllocator allocator;
  Bag bag(allocator);
  for (const char* name : {"ab", "a", "B", "a.inner", "\xC3\xA9"})
    ASSERT_TRUE(QelPropertiesSetBool(bag, name, true, true));
  QelVector_QelString names;
  QelVector_QelStringConstructDefault(&names, allocator);
  QelVector_QelStringAppendCStr(&names, "kept", false);
  ASSERT_TRUE(QelPropertiesGetNames(bag, &names));
  std::vector<std::string> listed;
  for (const QelString* name = names.begin; name != names.end; ++name) listed.push_back(Text(name));
  EXPECT_EQ(listed, (std::vector<std::string>{"kept", "B", "a", "ab", "\xC3\xA9"}));
  QelVector_QelStringDestruct(&names);
}

// ------------------------------------------------- set, add and remove

TEST(QelProperties, AddCreatesNestedBagsAndRefusesExistingNames) {
  CountingAllocator allocator;
  Bag bag(allocator);
  EXPECT_TRUE(QelPropertiesAddInt(bag, "a.b", 1, true));
  const QelPropertyValue* a = QelPropertiesGetValue(bag, "a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(QelPropertyValueGetType(a), QEL_PROPERTYVALUETYPE_Properties);
  EXPECT_TRUE(QelPropertyValueIsWritable(a));
  EXPECT_FALSE(QelPropertiesAddInt(bag, "a.b", 2, true));
  EXPECT_EQ(*QelPropertiesGetInt(bag, "a.b"), 1);
  EXPECT_TRUE(QelPropertiesSetInt(bag, "a.b", 3, true));
  EXPECT_EQ(*QelPropertiesGetInt(bag, "a.b"), 3);
  EXPECT_TRUE(QelPropertiesAddInt(bag, "a.c", 4, true));
  EXPECT_EQ(Json(bag), "{\"a\":" + BagJson("\"b\":" + IntJson(3) + ",\"c\":" + IntJson(4)) + "}");
}

TEST(QelProperties, SettingThroughAWritableValueMakesItABag) {
  CountingAllocator allocator;
  Bag bag(allocator);
  ASSERT_TRUE(QelPropertiesSetInt(bag, "a", 1, true));
  EXPECT_TRUE(QelPropertiesSetInt(bag, "a.b", 2, true));
  EXPECT_EQ(Json(bag), "{\"a\":" + BagJson("\"b\":" + IntJson(2)) + "}");
}

TEST(QelProperties, ReadOnlyValuesCanBeRemovedButNotReplaced) {
  CountingAllocator allocator;
  Bag bag(allocator);
  ASSERT_TRUE(QelPropertiesAddInt(bag, "a", 1, false));
  ASSERT_TRUE(QelPropertiesAddInt(bag, "n.x", 1, false));
  EXPECT_FALSE(QelPropertiesSetInt(bag, "a", 2, true));
  EXPECT_FALSE(QelPropertiesSetInt(bag, "a.b", 2, true));
  EXPECT_FALSE(QelPropertiesSetInt(bag, "n.x", 2, true));
  EXPECT_FALSE(QelPropertiesSetInt(bag, "n.x.y", 2, true));
  EXPECT_TRUE(QelPropertiesSetInt(bag, "n.y", 2, true));  // the bag holding "x" is writable
  EXPECT_EQ(*QelPropertiesGetInt(bag, "a"), 1);
  EXPECT_TRUE(QelPropertiesRemoveValue(bag, "a"));
  EXPECT_TRUE(QelPropertiesRemoveValue(bag, "n.x"));
  EXPECT_EQ(Json(bag), "{\"n\":" + BagJson("\"y\":" + IntJson(2)) + "}");
}

TEST(QelProperties, AReplacementKeepsTheStoredFlag) {
  CountingAllocator allocator;
  Bag bag(allocator);
  ASSERT_TRUE(QelPropertiesSetInt(bag, "a", 1, true));
  EXPECT_TRUE(QelPropertiesSetStringCStr(bag, "a", "text", false));
  EXPECT_EQ(Text(QelPropertiesGetString(bag, "a")), "text");
  EXPECT_EQ(QelPropertiesGetInt(bag, "a"), nullptr);
  EXPECT_TRUE(QelPropertyValueIsWritable(QelPropertiesGetValue(bag, "a")));
  EXPECT_TRUE(QelPropertiesSetInt(bag, "a", 2, true));
  EXPECT_EQ(*QelPropertiesGetType(bag, "a"), QEL_PROPERTYVALUETYPE_Int);
}

TEST(QelProperties, RemovingTheLastNestedEntryLeavesTheNestedBag) {
  CountingAllocator allocator;
  Bag bag(allocator);
  ASSERT_TRUE(QelPropertiesSetInt(bag, "a.b", 1, true));
  EXPECT_TRUE(QelPropertiesRemoveValue(bag, "a.b"));
  EXPECT_FALSE(QelPropertiesRemoveValue(bag, "a.b"));
  EXPECT_FALSE(QelPropertiesRemoveValue(bag, "a.b.c"));
  EXPECT_EQ(Json(bag), "{\"a\":" + BagJson("") + "}");
}

TEST(QelProperties, TypedFormsStoreAndReadEveryKind) {
  CountingAllocator allocator;
  Bag bag(allocator), inner(allocator);
  QelString string, name;
  QelStringConstructCStr(&string, "s", allocator);
  QelStringConstructCStr(&name, "by.string", allocator);
  QelVector_QelPropertyValue vector;
  QelVector_QelPropertyValueConstructDefault(&vector, allocator);
  int target = 0;
  ASSERT_TRUE(QelPropertiesAddBool(bag, "bool", true, true));
  ASSERT_TRUE(QelPropertiesAddInt16(bag, "int16", -3, true));
  ASSERT_TRUE(QelPropertiesAddInt64(bag, "int64", -4, true));
  ASSERT_TRUE(QelPropertiesAddUint(bag, "uint", 5, true));
  ASSERT_TRUE(QelPropertiesAddUint16(bag, "uint16", 6, true));
  ASSERT_TRUE(QelPropertiesAddSizeT(bag, "size", 7, true));
  ASSERT_TRUE(QelPropertiesAddFloat32(bag, "f32", 0.5f, true));
  ASSERT_TRUE(QelPropertiesAddFloat64(bag, "f64", 0.25, true));
  ASSERT_TRUE(QelPropertiesAddTime(bag, "time", 9, true));
  ASSERT_TRUE(QelPropertiesAddPtr(bag, "ptr", &target, true));
  ASSERT_TRUE(QelPropertiesAddString(bag, "string", &string, true));
  ASSERT_TRUE(QelPropertiesAddProperties(bag, "bag", inner, true));
  ASSERT_TRUE(QelPropertiesAddVector(bag, "vector", &vector, true));
  ASSERT_TRUE(QelPropertiesSetStringCStrStr(bag, &name, "t", true));
  EXPECT_TRUE(*QelPropertiesGetBool(bag, "bool"));
  EXPECT_EQ(*QelPropertiesGetInt16(bag, "int16"), -3);
  EXPECT_EQ(*QelPropertiesGetInt64(bag, "int64"), -4);
  EXPECT_EQ(*QelPropertiesGetUint(bag, "uint"), 5u);
  EXPECT_EQ(*QelPropertiesGetUint16(bag, "uint16"), 6);
  EXPECT_EQ(*QelPropertiesGetSizeT(bag, "size"), 7u);
  EXPECT_EQ(*QelPropertiesGetFloat32(bag, "f32"), 0.5f);
  EXPECT_EQ(*QelPropertiesGetFloat64(bag, "f64"), 0.25);
  EXPECT_EQ(*QelPropertiesGetTime(bag, "time"), 9);
  EXPECT_EQ(*QelPropertiesGetPtr(bag, "ptr"), &target);
  EXPECT_TRUE(QelStringEqual(QelPropertiesGetString(bag, "string"), &string));
  EXPECT_NE(QelPropertiesGetProperties(bag, "bag"), inner.get());
  EXPECT_EQ(QelVector_QelPropertyValueSize(QelPropertiesGetVector(bag, "vector")), 0u);
  EXPECT_EQ(Text(QelPropertiesGetStringStr(bag, &name)), "t");
  EXPECT_EQ(QelPropertiesGetFloat32(bag, "f64"), nullptr);
  EXPECT_EQ(QelPropertiesGetBool(bag, "missing"), nullptr);
  EXPECT_FALSE(QelPropertiesAddBoolStr(bag, &name, false, true));
  QelVector_QelPropertyValueDestruct(&vector);
  QelStringDestruct(&string);
  QelStringDestruct(&name);
}

// ------------------------------------------------------------ listeners

TEST(QelProperties, ListenersHearEveryChangeAtTheirLevel) {
  CountingAllocator allocator;
  Recorder recorder;
  Bag bag(allocator);
  recorder.Listen(bag, QEL_PROPERTIESEVENT_Before);
  recorder.Listen(bag, QEL_PROPERTIESEVENT_After);
  ASSERT_TRUE(QelPropertiesSetInt(bag, "a", 1, true));
  ASSERT_TRUE(QelPropertiesSetInt(bag, "a", 2, true));
  ASSERT_TRUE(QelPropertiesRemoveValue(bag, "a"));
  EXPECT_FALSE(QelPropertiesRemoveValue(bag, "a"));
  EXPECT_EQ(recorder.Take(), (std::vector<std::string>{
                                 "Before = a - 1", "After = a - 1",  // a new name
                                 "Before = a 1 2", "After = a 2 2",  // a replacement
                                 "Before = a 2 -", "After = a - -",  // a removal
                             }));
  // A nested name: the first part is added, then replaced under the whole name.
  ASSERT_TRUE(QelPropertiesSetInt(bag, "n.x", 1, true));
  ASSERT_TRUE(QelPropertiesSetInt(bag, "n.y", 2, true));
  EXPECT_EQ(recorder.Take(),
            (std::vector<std::string>{
                "Before = n - {\"x\":" + IntJson(1) + "}",
                "After = n - {\"x\":" + IntJson(1) + "}",
                "Before = n.y {\"x\":" + IntJson(1) + "} {\"x\":" + IntJson(1) + ",\"y\":" + IntJson(2) + "}",
                "After = n.y {\"x\":" + IntJson(1) + ",\"y\":" + IntJson(2) + "} {\"x\":" + IntJson(1) +
                    ",\"y\":" + IntJson(2) + "}",
            }));
  // Removal inside the nested bag is not a change at this level.
  ASSERT_TRUE(QelPropertiesRemoveValue(bag, "n.x"));
  EXPECT_TRUE(recorder.Take().empty());
}

TEST(QelProperties, NamedListenersHearOnlyTheirName) {
  CountingAllocator allocator;
  Recorder recorder;
  Bag bag(allocator);
  recorder.Listen(bag, QEL_PROPERTIESEVENT_After, "b");
  ASSERT_TRUE(QelPropertiesSetInt(bag, "a", 1, true));
  ASSERT_TRUE(QelPropertiesSetInt(bag, "b", 2, true));
  ASSERT_TRUE(QelPropertiesSetInt(bag, "ab", 3, true));
  EXPECT_EQ(recorder.Take(), std::vector<std::string>{"After = b - 2"});
}

// A nested bag's listeners hear a change made through the outer bag, called
// with the copy that the change is made in.
TEST(QelProperties, NestedListenersHearChangesMadeThroughTheOuterBag) {
  CountingAllocator allocator;
  Recorder recorder;
  Bag bag(allocator);
  ASSERT_TRUE(QelPropertiesSetInt(bag, "n.x", 1, true));
  recorder.Listen(QelPropertiesGetProperties(bag, "n"), QEL_PROPERTIESEVENT_After);
  ASSERT_TRUE(QelPropertiesSetInt(bag, "n.x", 2, true));
  ASSERT_TRUE(QelPropertiesSetInt(bag, "n.x", 3, true));  // the listener came back with the copy
  EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"After ~ x 2 2", "After ~ x 3 3"}));
  ASSERT_TRUE(QelPropertiesRemoveValue(bag, "n.x"));
  EXPECT_EQ(recorder.Take(), std::vector<std::string>{"After = x - -"});
}

// Callbacks run with the lock held and may use the same bag.
TEST(QelProperties, CallbacksMayReadTheBagAndChangeItsListeners) {
  CountingAllocator allocator;
  struct State {
    QelPropertiesListener self, added;
    std::vector<std::string> calls;
  } state;
  Bag bag(allocator);
  const auto once = [](const QelPropertiesListener* listener, QelProperties* properties, const QelString* name,
                       const QelPropertyValue*, const QelPropertyValue*) -> QelBool {
    auto* s = static_cast<State*>(QelPropertiesListenerGetData(listener));
    s->calls.push_back("once " + Json(QelPropertiesGetValueStr(properties, name)));
    EXPECT_TRUE(QelPropertiesRemoveListener(properties, &s->self));
    EXPECT_TRUE(QelPropertiesAddListener(properties, &s->added));
    return true;
  };
  const auto always = [](const QelPropertiesListener* listener, QelProperties*, const QelString* name,
                         const QelPropertyValue*, const QelPropertyValue*) -> QelBool {
    static_cast<State*>(QelPropertiesListenerGetData(listener))->calls.push_back("always " + Text(name));
    return true;
  };
  QelPropertiesListenerConstruct(&state.self, QEL_PROPERTIESEVENT_After, nullptr, once, &state);
  QelPropertiesListenerConstruct(&state.added, QEL_PROPERTIESEVENT_After, nullptr, always, &state);
  ASSERT_TRUE(QelPropertiesAddListener(bag, &state.self));
  ASSERT_TRUE(QelPropertiesAddListener(bag, &state.added));
  ASSERT_TRUE(QelPropertiesSetInt(bag, "a", 1, true));
  ASSERT_TRUE(QelPropertiesSetInt(bag, "b", 2, true));
  EXPECT_EQ(state.calls, (std::vector<std::string>{"once " + IntJson(1), "always a", "always b", "always b"}));
  EXPECT_FALSE(QelPropertiesRemoveListener(bag, &state.self));
  QelPropertiesListenerDestruct(&state.self);
  QelPropertiesListenerDestruct(&state.added);
}

TEST(QelProperties, ListenerRecordsCompareAndCopy) {
  CountingAllocator allocator;
  QelPropertiesListener named, all, copy;
  const auto callback = [](auto...) { return QelBool{true}; };
  int data = 0;
  ASSERT_NE(QelPropertiesListenerConstructCStr(&named, QEL_PROPERTIESEVENT_Before, "n", callback, &data, allocator),
            nullptr);
  ASSERT_NE(QelPropertiesListenerConstruct(&all, QEL_PROPERTIESEVENT_Before, nullptr, callback, &data), nullptr);
  EXPECT_EQ(QelPropertiesListenerGetName(&all), nullptr);
  EXPECT_EQ(Text(QelPropertiesListenerGetName(&named)), "n");
  EXPECT_EQ(QelPropertiesListenerGetData(&named), &data);
  EXPECT_FALSE(QelPropertiesListenerEqual(&named, &all));
  ASSERT_NE(QelPropertiesListenerConstructCopy(&copy, &named), nullptr);
  EXPECT_TRUE(QelPropertiesListenerEqual(&copy, &named));
  ASSERT_NE(QelPropertiesListenerAssign(&copy, &all), nullptr);
  EXPECT_TRUE(QelPropertiesListenerEqual(&copy, &all));
  ASSERT_NE(QelPropertiesListenerAssign(&copy, &named), nullptr);
  EXPECT_TRUE(QelPropertiesListenerEqual(&copy, &named));
  copy.event = QEL_PROPERTIESEVENT_After;
  EXPECT_FALSE(QelPropertiesListenerEqual(&copy, &named));
  for (QelPropertiesListener* listener : {&named, &all, &copy}) QelPropertiesListenerDestruct(listener);
}

TEST(QelProperties, DestructionAnnouncesEveryEntryInNameOrder) {
  CountingAllocator allocator;
  Recorder recorder;
  {
    Bag bag(allocator);
    ASSERT_TRUE(QelPropertiesSetInt(bag, "b", 2, false));
    ASSERT_TRUE(QelPropertiesSetInt(bag, "a.x", 1, true));
    ASSERT_TRUE(QelPropertiesSetInt(bag, "a\\.x", 3, true));
    recorder.Listen(bag, QEL_PROPERTIESEVENT_After);
  }
  EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"After = a - -", "After = a\\.x - -", "After = b - -"}));
}

// A removed bag is no longer reachable through its parent, so it is destroyed
// with the parent's lock released: bags nested deep would otherwise be torn
// down with a lock held per level. Its listeners, which hear its entries go,
// see the parent's lock free, whether the parent is destroyed or the bag
// removed from it.
TEST(QelProperties, ARemovedBagIsDestroyedWithoutItsParentsLock) {
  struct Probe {
    QelProperties* parent = nullptr;
    int heard = 0;
    int heardUnderTheParentsLock = 0;
  };
  const auto hear = [](const QelPropertiesListener* listener, QelProperties*, const QelString*, const QelPropertyValue*,
                       const QelPropertyValue*) -> QelBool {
    auto* probe = static_cast<Probe*>(QelPropertiesListenerGetData(listener));
    if (probe->parent == nullptr) return true;
    ++probe->heard;
    if (QelMutexGetOwner_(&probe->parent->lock) == QelThreadGetCurrentId_()) ++probe->heardUnderTheParentsLock;
    return true;
  };
  CountingAllocator allocator;
  for (const bool destroyParent : {true, false}) {
    SCOPED_TRACE(destroyParent ? "parent destroyed" : "bag removed");
    Probe probe;
    Bag inner(allocator);
    ASSERT_TRUE(QelPropertiesSetInt(inner, "x", 1, true));
    QelPropertiesListener listener;
    ASSERT_NE(
        QelPropertiesListenerConstructCStr(&listener, QEL_PROPERTIESEVENT_After, nullptr, hear, &probe, allocator),
        nullptr);
    ASSERT_TRUE(QelPropertiesAddListener(inner, &listener));
    QelPropertiesListenerDestruct(&listener);
    auto* parent = new Bag(allocator);
    ASSERT_TRUE(QelPropertiesSetProperties(*parent, "a", inner, true));  // a copy, with the listener
    probe.parent = parent->get();
    if (destroyParent) {
      delete parent;
    } else {
      EXPECT_TRUE(QelPropertiesRemoveValue(*parent, "a"));
    }
    EXPECT_EQ(probe.heard, 1);
    EXPECT_EQ(probe.heardUnderTheParentsLock, 0);
    probe.parent = nullptr;
    if (!destroyParent) delete parent;
  }
}

// ------------------------------------------------ copies and merges

TEST(QelProperties, CopiesAreDeepAndCarryTheListeners) {
  CountingAllocator allocator, other;
  Recorder recorder;
  Bag bag(allocator);
  ASSERT_TRUE(QelPropertiesSetInt(bag, "a.b", 1, true));
  recorder.Listen(bag, QEL_PROPERTIESEVENT_After, "c");
  QelProperties copy;
  ASSERT_NE(QelPropertiesConstructCopy(&copy, bag), nullptr);
  EXPECT_EQ(QelPropertiesGetAllocator(&copy), allocator.get());
  ASSERT_TRUE(QelPropertiesSetInt(bag, "a.b", 2, true));
  EXPECT_EQ(*QelPropertiesGetInt(&copy, "a.b"), 1);
  ASSERT_TRUE(QelPropertiesSetInt(&copy, "c", 3, true));
  EXPECT_EQ(recorder.Take(), std::vector<std::string>{"After ~ c - 3"});

  Bag assigned(other);
  ASSERT_TRUE(QelPropertiesSetInt(assigned, "old", 0, true));
  ASSERT_EQ(QelPropertiesAssign(assigned, &copy), assigned.get());
  EXPECT_EQ(QelPropertiesGetAllocator(assigned), other.get());
  EXPECT_EQ(Json(assigned), Json(&copy));
  ASSERT_TRUE(QelPropertiesSetInt(assigned, "c", 4, true));
  EXPECT_EQ(recorder.Take(), std::vector<std::string>{"After ~ c 4 4"});
  QelPropertiesDestruct(&copy);

  // A bag can take the contents of a bag it holds.
  ASSERT_EQ(QelPropertiesAssign(bag, QelPropertiesGetProperties(bag, "a")), bag.get());
  EXPECT_EQ(Json(bag), "{\"b\":" + IntJson(2) + "}");
}

TEST(QelProperties, MergeCombinesNestedBagsAtEveryLevel) {
  CountingAllocator allocator;
  Bag target(allocator), source(allocator), lockedBag(allocator);
  ASSERT_TRUE(QelPropertiesSetInt(lockedBag, "z", 1, true));
  ASSERT_TRUE(QelPropertiesAddProperties(target, "lockedBag", lockedBag, false));
  ASSERT_TRUE(QelPropertiesSetInt(target, "a.y", 1, true));
  ASSERT_TRUE(QelPropertiesSetInt(target, "a.deep.k", 1, true));
  ASSERT_TRUE(QelPropertiesSetInt(target, "kept", 1, true));
  ASSERT_TRUE(QelPropertiesSetInt(target, "locked", 1, false));
  ASSERT_TRUE(QelPropertiesSetInt(target, "number", 1, true));
  ASSERT_TRUE(QelPropertiesSetInt(target, "bagToInt.q", 1, true));

  ASSERT_TRUE(QelPropertiesSetInt(source, "a.x", 2, true));
  ASSERT_TRUE(QelPropertiesSetInt(source, "a.deep.l", 2, true));
  ASSERT_TRUE(QelPropertiesSetInt(source, "locked", 2, true));
  ASSERT_TRUE(QelPropertiesSetInt(source, "lockedBag.w", 2, true));
  ASSERT_TRUE(QelPropertiesSetInt(source, "number.inner", 2, true));
  ASSERT_TRUE(QelPropertiesSetInt(source, "bagToInt", 2, true));
  ASSERT_TRUE(QelPropertiesSetInt(source, "new", 2, true));

  ASSERT_EQ(QelPropertiesMerge(target, source), target.get());
  EXPECT_EQ(Json(target), "{\"a\":" +
                              BagJson("\"deep\":" + BagJson("\"k\":" + IntJson(1) + ",\"l\":" + IntJson(2)) +
                                      ",\"x\":" + IntJson(2) + ",\"y\":" + IntJson(1)) +
                              ",\"bagToInt\":" + IntJson(2) + ",\"kept\":" + IntJson(1) + ",\"locked\":" + IntJson(1) +
                              ",\"lockedBag\":" + BagJson("\"z\":" + IntJson(1)) + ",\"new\":" + IntJson(2) +
                              ",\"number\":" + BagJson("\"inner\":" + IntJson(2)) + "}");
}

// A chain of bags, each held by the one before under "p": `depth` bags in all.
void Chain(QelProperties* top, QelAllocator* allocator, int depth) {
  Bag inner(allocator);
  ASSERT_TRUE(QelPropertiesSetInt(inner, "leaf", 1, true));
  for (int i = 2; i < depth; ++i) {
    Bag outer(allocator);
    ASSERT_TRUE(QelPropertiesSetProperties(outer, "p", inner, true));
    ASSERT_EQ(QelPropertiesAssign(inner, outer), inner.get());
  }
  ASSERT_TRUE(QelPropertiesSetProperties(top, "p", inner, true));
}

TEST(QelProperties, MergeAndJsonRefuseBagsNestedSixtyThreeDeep) {
  CountingAllocator allocator;
  for (int depth : {63, 64}) {
    Bag source(allocator), target(allocator);
    Chain(source, allocator, depth);
    EXPECT_EQ(QelPropertiesMerge(target, source) != nullptr, depth == 63) << depth;
    EXPECT_EQ(Json(source) != "<failed>", depth == 63) << depth;
  }
}

// --------------------------------------------- running out of memory

TEST(QelProperties, ConstructionsFailWithoutLeaks) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    QelProperties bag;
    ASSERT_NE(QelPropertiesConstruct(&bag, allocator), nullptr);
    QelPropertiesDestruct(&bag);
  });
  ForEachRefusalAfterSetUp([](RefusingAllocator& allocator, Refusals& refusals) {
    Recorder recorder;
    Bag bag(allocator);
    ASSERT_TRUE(QelPropertiesSetInt(bag, "a.b", 1, true));
    ASSERT_TRUE(QelPropertiesSetStringCStr(bag, "c", "text", true));
    recorder.Listen(bag, QEL_PROPERTIESEVENT_After, "a");
    refusals.Arm();
    QelProperties copy;
    const bool copied = QelPropertiesConstructCopy(&copy, bag) != nullptr;
    refusals.Disarm();
    if (copied) {
      EXPECT_EQ(Json(&copy), Json(bag));
      QelPropertiesDestruct(&copy);
    }
  });
}

// Every change either happens whole, or fails and leaves the bag as it was;
// listeners hear a change end whenever they heard it begin and it happened.
TEST(QelProperties, ChangesFailWholeWhenMemoryRunsOut) {
  struct Case {
    const char* what;
    std::function<bool(QelProperties*)> change;
    std::size_t calls;  // heard at the top level when the change happens
  };
  const Case cases[] = {
      {"add new nested", [](QelProperties* p) { return QelPropertiesAddInt(p, "n.m.o", 5, true); }, 2},
      {"set through nested", [](QelProperties* p) { return QelPropertiesSetInt(p, "a.b", 5, true); }, 2},
      {"set string over int", [](QelProperties* p) { return QelPropertiesSetStringCStr(p, "i", "text", true); }, 2},
      {"remove nested", [](QelProperties* p) { return QelPropertiesRemoveValue(p, "a.b"); }, 0},
      {"remove", [](QelProperties* p) { return QelPropertiesRemoveValue(p, "i"); }, 2},
  };
  for (const Case& c : cases) {
    ForEachRefusalAfterSetUp([&](RefusingAllocator& allocator, Refusals& refusals) {
      Recorder recorder;
      Bag bag(allocator);
      ASSERT_TRUE(QelPropertiesSetInt(bag, "a.b", 1, true));
      ASSERT_TRUE(QelPropertiesSetInt(bag, "a.c", 1, true));
      ASSERT_TRUE(QelPropertiesSetInt(bag, "i", 1, true));
      recorder.Listen(bag, QEL_PROPERTIESEVENT_Before);
      recorder.Listen(bag, QEL_PROPERTIESEVENT_After);
      const std::string before = Json(bag);
      refusals.Arm();
      const bool changed = c.change(bag);
      refusals.Disarm();
      const std::vector<std::string> calls = recorder.Take();
      if (changed) {
        EXPECT_NE(Json(bag), before) << c.what;
        EXPECT_EQ(calls.size(), c.calls) << c.what;
      } else {
        EXPECT_EQ(Json(bag), before) << c.what;
        EXPECT_LE(calls.size(), 1u) << c.what;
      }
    });
  }
}

TEST(QelProperties, WholeBagOperationsFailCleanly) {
  ForEachRefusalAfterSetUp([](RefusingAllocator& allocator, Refusals& refusals) {
    Recorder recorder;
    Bag bag(allocator), source(allocator);
    ASSERT_TRUE(QelPropertiesSetInt(bag, "old.x", 1, true));
    ASSERT_TRUE(QelPropertiesSetInt(source, "a.b", 2, true));
    ASSERT_TRUE(QelPropertiesSetStringCStr(source, "s", "text", true));
    recorder.Listen(source, QEL_PROPERTIESEVENT_After, "s");
    const std::string before = Json(bag);
    refusals.Arm();
    const bool assigned = QelPropertiesAssign(bag, source) != nullptr;
    refusals.Disarm();
    if (assigned) {
      EXPECT_EQ(Json(bag), Json(source));
    } else {
      EXPECT_EQ(Json(bag), before);
      EXPECT_EQ(QelVector_QelPropertiesListenerSize(&bag.get()->listeners), 0u);
    }
  });
  ForEachRefusalAfterSetUp([](RefusingAllocator& allocator, Refusals& refusals) {
    Bag bag(allocator), source(allocator);
    ASSERT_TRUE(QelPropertiesSetInt(bag, "a.y", 1, true));
    ASSERT_TRUE(QelPropertiesSetInt(source, "a.x", 2, true));
    ASSERT_TRUE(QelPropertiesSetStringCStr(source, "s", "text", true));
    refusals.Arm();
    const bool merged = QelPropertiesMerge(bag, source) != nullptr;
    refusals.Disarm();
    if (merged) {
      EXPECT_EQ(Json(bag), "{\"a\":" + BagJson("\"x\":" + IntJson(2) + ",\"y\":" + IntJson(1)) +
                               ",\"s\":{\"type\":\"string\",\"value\":\"text\"}}");
    }
  });
  ForEachRefusalAfterSetUp([](RefusingAllocator& allocator, Refusals& refusals) {
    Bag bag(allocator);
    ASSERT_TRUE(QelPropertiesSetInt(bag, "a", 1, true));
    ASSERT_TRUE(QelPropertiesSetInt(bag, "b", 1, true));
    ASSERT_TRUE(QelPropertiesSetInt(bag, "c", 1, true));
    QelVector_QelString names;
    QelVector_QelStringConstructDefault(&names, allocator);
    QelString json;
    QelStringConstructCStr(&json, "unchanged", allocator);
    refusals.Arm();
    if (!QelPropertiesGetNames(bag, &names)) {
      EXPECT_EQ(QelVector_QelStringSize(&names), 0u);
    }
    QelVector_QelStringDestruct(&names);
    if (QelPropertiesToJson(bag, &json) == nullptr) {
      EXPECT_EQ(Text(&json), "unchanged");
    }
    QelStringDestruct(&json);
  });
}

// ----------------------------------------------------------- threads

// Threads change their own nested entries and a shared one, read them back,
// and write the whole bag as JSON, all at once; a listener counts the changes.
class QelPropertiesThreads : public qel::test::OsRuntimeTest {};

// The default allocator: the counting one serves one thread at a time.
TEST_F(QelPropertiesThreads, ChangesFromManyThreadsConcurrency) {
  Bag bag(QelAllocatorGetDefault());
  std::atomic<int> changes{0};
  QelPropertiesListener listener;
  QelPropertiesListenerConstruct(
      &listener, QEL_PROPERTIESEVENT_After, nullptr,
      [](const QelPropertiesListener* l, QelProperties*, const QelString*, const QelPropertyValue*,
         const QelPropertyValue*) -> QelBool {
        ++*static_cast<std::atomic<int>*>(QelPropertiesListenerGetData(l));
        return true;
      },
      &changes);
  ASSERT_TRUE(QelPropertiesAddListener(bag, &listener));
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string own = "t" + std::to_string(t) + ".value";
      for (int i = 0; i < kRounds; ++i) {
        if (!QelPropertiesSetInt(bag, own.c_str(), i, true)) ++wrong;
        const QelInt* read = QelPropertiesGetInt(bag, own.c_str());
        if (read == nullptr || *read != i) ++wrong;
        if (!QelPropertiesSetInt(bag, "shared", i, true)) ++wrong;
        if (Json(bag) == "<failed>") ++wrong;
        if (i % 10 == 0 && !QelPropertiesRemoveValue(bag, own.c_str())) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(changes.load(), 2 * kThreads * kRounds);  // every set at the top level; nested removals are not
  EXPECT_EQ(Names(bag).size(), kThreads + 1u);
  QelPropertiesListenerDestruct(&listener);
}

}  // namespace
