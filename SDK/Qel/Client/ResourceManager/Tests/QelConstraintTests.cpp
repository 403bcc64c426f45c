#include "Client/ResourceManager/Private/QelResourceManagerLog.h"
#include "Client/ResourceManager/QelConstraint.h"
#include "Client/ResourceManager/QelConstraintClassRegistry.h"
#include "Client/ResourceManager/QelResourceManagerModule.h"
#include "Client/ResourceManager/QelVideoSink.h"
#include "Client/ResourceManager/Tests/QelResourceManagerTestSupport.h"

#include "Os/QelLog.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::ResourceManagerModuleTest;

class ConstraintClassTest : public ResourceManagerModuleTest {};

struct ClassCase {
  const char* name;
  QelUint id;
  void (*store)(QelConstraint*);
  const char* text;
};

const ClassCase kClassCases[] = {
    {QEL_MIN_WIDTH_CONSTRAINT, 1, [](QelConstraint* c) { QelConstraintSetUint32Value(c, 320); }, "minWidth: 320"},
    {QEL_MAX_WIDTH_CONSTRAINT, 2, [](QelConstraint* c) { QelConstraintSetUint32Value(c, 640); }, "maxWidth: 640"},
    {QEL_MIN_HEIGHT_CONSTRAINT, 3, [](QelConstraint* c) { QelConstraintSetUint32Value(c, 180); }, "minHeight: 180"},
    {QEL_MAX_HEIGHT_CONSTRAINT, 4, [](QelConstraint* c) { QelConstraintSetUint32Value(c, 360); }, "maxHeight: 360"},
    {QEL_MIN_FRAME_INTERVAL_CONSTRAINT, 5, [](QelConstraint* c) { QelConstraintSetInt64Value(c, 33333333); },
     "minFrameInterval: 33333333 (30.00 fps)"},
    {QEL_MAX_FRAME_INTERVAL_CONSTRAINT, 6, [](QelConstraint* c) { QelConstraintSetInt64Value(c, 66666666); },
     "maxFrameInterval: 66666666 (15.00 fps)"},
    {QEL_DECODE_PIXEL_RATE_CONSTRAINT, 7, [](QelConstraint* c) { QelConstraintSetUint64Value(c, 1ull << 40); },
     "unhandled constraint class \"QelDecodePixelRateConstraint\""},
    {QEL_PREFERENCE_CONSTRAINT, 8, [](QelConstraint* c) { QelConstraintSetFloat32Value(c, 0.75f); }, "pref: 0.750000"},
    {QEL_BITRATE_CONSTRAINT, 9, [](QelConstraint* c) { QelConstraintSetUint64Value(c, 5000000); },
     "unhandled constraint class \"QelBitrateConstraint\""},
};

std::string SinkText(QelVideoSinkConstraints* record) {
  QelString text;
  QelStringConstructDefault(&text, record->allocator);
  EXPECT_TRUE(QelConstraintListToString(record, &text));
  std::string result = QelStringCStr(&text);
  QelStringDestruct(&text);
  return result;
}

TEST_F(ConstraintClassTest, TheNineClassesCreateCompareAndPrint) {
  qel::test::CountingAllocator allocator;
  for (const ClassCase& c : kClassCases) {
    SCOPED_TRACE(c.name);
    const QelString* name = QelConstraintClassRegistryGetClassName(Registry(), c.id);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(QelStringCStr(name), c.name);
    int owner = 0;
    QelSharedPtr_QelConstraint* holder = QelConstraintClassRegistryCreateConstraint(Registry(), c.name, &owner);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->object->classId, c.id);
    EXPECT_EQ(holder->object->instanceNumber, 0u);
    EXPECT_EQ(QelConstraintPtrGetOwner(holder), &owner);
    EXPECT_EQ(QelConstraintPtrGetUint64Value(holder), 0u);
    EXPECT_EQ(QelConstraintNotify(holder), 0);
    c.store(holder->object);

    qel::test::SinkRecord sink(allocator, QEL_VIDEOSINKKIND_Source, "src1", 0xFFFFFFFFu);
    ASSERT_TRUE(QelVector_QelSharedPtr_QelConstraintPushBack(&sink.get()->constraints, holder));
    EXPECT_EQ(SinkText(sink.get()), std::string("src1: ") + c.text);

    QelSharedPtr_QelConstraint copy;
    QelSharedPtr_QelConstraintConstructCopy(&copy, holder);
    EXPECT_TRUE(QelSharedPtr_QelConstraintEqual(&copy, holder));
    QelSharedPtr_QelConstraintDestruct(&copy);
    QelConstraintClassRegistryDestroyConstraint(Registry(), holder);
  }
}

TEST_F(ConstraintClassTest, InstanceNumbersCountPerClass) {
  QelSharedPtr_QelConstraint* first =
      QelConstraintClassRegistryCreateConstraint(Registry(), QEL_MAX_WIDTH_CONSTRAINT, nullptr);
  QelSharedPtr_QelConstraint* second =
      QelConstraintClassRegistryCreateConstraint(Registry(), QEL_MAX_WIDTH_CONSTRAINT, nullptr);
  QelSharedPtr_QelConstraint* other =
      QelConstraintClassRegistryCreateConstraint(Registry(), QEL_MIN_WIDTH_CONSTRAINT, nullptr);
  ASSERT_TRUE(first && second && other);
  EXPECT_EQ(first->object->instanceNumber, 0u);
  EXPECT_EQ(second->object->instanceNumber, 1u);
  EXPECT_EQ(other->object->instanceNumber, 0u);
  EXPECT_EQ(QelConstraintClassRegistryCreateConstraint(Registry(), "QelNoSuchConstraint", nullptr), nullptr);
  for (QelSharedPtr_QelConstraint* holder : {first, second, other}) {
    QelConstraintClassRegistryDestroyConstraint(Registry(), holder);
  }
}

TEST_F(ConstraintClassTest, ChangeOperationRunsOnNotifyingSetters) {
  QelSharedPtr_QelConstraint* holder =
      QelConstraintClassRegistryCreateConstraint(Registry(), QEL_BITRATE_CONSTRAINT, nullptr);
  ASSERT_NE(holder, nullptr);
  static int calls;
  calls = 0;
  holder->object->change = [](QelSharedPtr_QelConstraint* c) {
    return static_cast<QelInt>(++calls + c->object->value.uint64);
  };
  QelConstraintPtrSetUint64Value(holder, 40, false);
  EXPECT_EQ(calls, 0);
  QelConstraintPtrSetUint64Value(holder, 50, true);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(QelConstraintNotify(holder), 52);
  QelConstraintClassRegistryDestroyConstraint(Registry(), holder);
}

TEST(ConstraintClassRegistry, RegistrationRules) {
  qel::test::CountingAllocator allocator;
  QelConstraintClassRegistry registry;
  ASSERT_NE(QelConstraintClassRegistryConstruct(&registry, allocator), nullptr);
  EXPECT_EQ(QelConstraintClassRegistryRegister(&registry, "A", QelConstraintCreate, QelConstraintDestroy), 1u);
  EXPECT_EQ(QelConstraintClassRegistryRegister(&registry, "B", QelConstraintCreate, QelConstraintDestroy), 2u);
  // A taken name keeps its first registration.
  EXPECT_EQ(QelConstraintClassRegistryRegister(&registry, "A", nullptr, nullptr), 0u);
  QelSharedPtr_QelConstraint* holder = QelConstraintClassRegistryCreateConstraint(&registry, "A", nullptr);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->object->classId, 1u);
  QelConstraintClassRegistryDestroyConstraint(&registry, holder);
  EXPECT_TRUE(QelConstraintClassRegistryUnregister(&registry, "unknown"));
  EXPECT_TRUE(QelConstraintClassRegistryUnregister(&registry, "A"));
  EXPECT_EQ(QelConstraintClassRegistryGetClassName(&registry, 1), nullptr);
  // Ids are never reused.
  EXPECT_EQ(QelConstraintClassRegistryRegister(&registry, "A", QelConstraintCreate, QelConstraintDestroy), 3u);
  QelConstraintClassRegistryDestruct(&registry);
}

TEST(ConstraintClassRegistry, OutOfMemoryRegistersNothing) {
  qel::test::ForEachRefusal([](qel::test::RefusingAllocator& allocator) {
    QelConstraintClassRegistry registry;
    if (QelConstraintClassRegistryConstruct(&registry, allocator) == nullptr) return;
    const QelUint id = QelConstraintClassRegistryRegister(&registry, "A", QelConstraintCreate, QelConstraintDestroy);
    if (id == 0) {
      EXPECT_EQ(QelConstraintClassRegistryCreateConstraint(&registry, "A", nullptr), nullptr);
    } else {
      QelSharedPtr_QelConstraint* holder = QelConstraintClassRegistryCreateConstraint(&registry, "A", nullptr);
      if (holder != nullptr) QelConstraintClassRegistryDestroyConstraint(&registry, holder);
    }
    QelConstraintClassRegistryDestruct(&registry);
  });
}

TEST_F(ConstraintClassTest, PreferenceIsTheLargestButAtLeastOneHalf) {
  const struct {
    std::initializer_list<QelFloat32> preferences;
    QelFloat32 expected;
  } cases[] = {{{}, 0.5f}, {{0.2f, 0.4f}, 0.5f}, {{0.2f, 0.9f}, 0.9f}, {{0.7f, 0.6f}, 0.7f}};
  qel::test::CountingAllocator allocator;
  for (const auto& c : cases) {
    qel::test::SinkRecord sink(allocator, QEL_VIDEOSINKKIND_Source, "s", 0xFFFFFFFFu, c.preferences);
    EXPECT_EQ(QelConstraintListGetPreference(sink.get()), c.expected);
  }
}

TEST_F(ConstraintClassTest, TextOfASinkListInOrder) {
  qel::test::CountingAllocator allocator;
  qel::test::SinkRecord sink(allocator, QEL_VIDEOSINKKIND_Source, "src1", 0xFFFFFFFFu);
  EXPECT_EQ(SinkText(sink.get()), "src1: ");
  qel::test::AppendConstraint(&sink.get()->constraints, QEL_MAX_WIDTH_CONSTRAINT,
                              [](QelConstraint* c) { QelConstraintSetUint32Value(c, 640); });
  qel::test::AppendConstraint(&sink.get()->constraints, QEL_MIN_FRAME_INTERVAL_CONSTRAINT,
                              [](QelConstraint* c) { QelConstraintSetInt64Value(c, 33333333); });
  EXPECT_EQ(SinkText(sink.get()), "src1: maxWidth: 640; minFrameInterval: 33333333 (30.00 fps)");
}

// An interval of 0 has no frame rate; the text says 0 rather than dividing by it.
TEST_F(ConstraintClassTest, ZeroIntervalPrintsNoRate) {
  qel::test::CountingAllocator allocator;
  qel::test::SinkRecord sink(allocator, QEL_VIDEOSINKKIND_Source, "s", 0xFFFFFFFFu);
  qel::test::AppendConstraint(&sink.get()->constraints, QEL_MAX_FRAME_INTERVAL_CONSTRAINT, [](QelConstraint*) {});
  EXPECT_EQ(SinkText(sink.get()), "s: maxFrameInterval: 0 (0.00 fps)");
}

TEST_F(ConstraintClassTest, FindByClassCopiesMatchesInOrder) {
  qel::test::CountingAllocator allocator;
  QelVector_QelSharedPtr_QelConstraint list, out;
  QelVector_QelSharedPtr_QelConstraintConstructDefault(&list, allocator);
  QelVector_QelSharedPtr_QelConstraintConstructDefault(&out, allocator);
  qel::test::AppendPreference(&list, 0.1f);
  qel::test::AppendConstraint(&list, QEL_MAX_WIDTH_CONSTRAINT, [](QelConstraint*) {});
  qel::test::AppendPreference(&list, 0.3f);
  QelConstraintListFindByClass(&list, QEL_MIN_HEIGHT_CONSTRAINT, &out);
  EXPECT_EQ(QelVector_QelSharedPtr_QelConstraintSize(&out), 0u);
  QelConstraintListFindByClass(&list, QEL_PREFERENCE_CONSTRAINT, &out);
  ASSERT_EQ(QelVector_QelSharedPtr_QelConstraintSize(&out), 2u);
  EXPECT_EQ(out.begin[0].object, list.begin[0].object);
  EXPECT_EQ(out.begin[1].object, list.begin[2].object);
  QelVector_QelSharedPtr_QelConstraintDestruct(&out);
  QelVector_QelSharedPtr_QelConstraintDestruct(&list);
}

// The registry and its nine classes live from the first start to the last stop.
TEST(ResourceManagerModule, StartsAreCounted) {
  ASSERT_TRUE(QelResourceManagerInitialize());
  QelConstraintClassRegistry* registry = QelConstraintClassRegistryGet();
  ASSERT_NE(registry, nullptr);
  ASSERT_TRUE(QelResourceManagerInitialize());
  EXPECT_EQ(QelConstraintClassRegistryGet(), registry);
  QelResourceManagerUninitialize();
  ASSERT_EQ(QelConstraintClassRegistryGet(), registry);
  const QelString* last = QelConstraintClassRegistryGetClassName(registry, 9);
  ASSERT_NE(last, nullptr);
  EXPECT_STREQ(QelStringCStr(last), QEL_BITRATE_CONSTRAINT);
  QelResourceManagerUninitialize();
  EXPECT_EQ(QelConstraintClassRegistryGet(), nullptr);
}

// The log forgets its categories when its last user stops, so a new start
// registers them again.
TEST(ResourceManagerModule, RestartRegistersTheLogCategoriesAgain) {
  ASSERT_TRUE(QelResourceManagerInitialize());
  QelResourceManagerUninitialize();
  ASSERT_TRUE(QelResourceManagerInitialize());
  EXPECT_GE(QelResourceManagerLogCategory_(), 0);
  EXPECT_EQ(QelResourceManagerLogCategory_(), QelLogCategoryFind("QelResourceManager"));
  EXPECT_EQ(QelResourceManagerUpdatesLogCategory_(), QelLogCategoryFind("QelResourceManagerUpdates"));
  EXPECT_EQ(QelResourceManagerInputsLogCategory_(), QelLogCategoryFind("QelResourceManagerInputs"));
  QelResourceManagerUninitialize();
}

}  // namespace
