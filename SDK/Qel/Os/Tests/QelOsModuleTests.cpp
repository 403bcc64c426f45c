#include "Os/Private/QelOsPrivate.h"
#include "Os/QelModule.h"
#include "Os/QelOs.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

// Whether the modules of the layer are up, as each shows it.
struct LayerState {
  bool defaultAllocator, timerResolution, poolAllocator, exitCallbacks, log;
};

void NoExit(QelThread*, void*) {}

LayerState Observe() {
  const bool exitCallbacks = QelThreadAddExitCallback(&NoExit, nullptr);
  if (exitCallbacks) QelThreadRemoveExitCallback(&NoExit, nullptr);
  return {QelAllocatorGetDefault()->allocate != nullptr, QelOsIsTimerResolutionRequested_() != 0,
          QelPoolAllocatorIsInitialized() != 0, exitCallbacks, QelLogCategoryFind("QelUnknown") >= 0};
}

void ExpectUp(bool up) {
  const LayerState state = Observe();
  EXPECT_EQ(state.defaultAllocator, up);
  EXPECT_EQ(state.timerResolution, up);
  EXPECT_EQ(state.poolAllocator, up);
  EXPECT_EQ(state.exitCallbacks, up);
  EXPECT_EQ(state.log, up);
}

TEST(QelOsLayer, StartsOnceAndStopsWithTheLastStop) {
  ExpectUp(false);
  ASSERT_TRUE(QelOsInitialize());
  ExpectUp(true);
  EXPECT_EQ(QelVersionGetCurrent(), 0x04010C08u);
  EXPECT_NE(QelCurveGetSCurve()->evaluate, nullptr);
  EXPECT_GE(QelLogCategoryFind("QelTimer"), 0);
  EXPECT_GE(QelLogCategoryFind("QelFifo"), 0);
  EXPECT_GE(QelProcessorGetInfo()->logicalCores, 1u);
  ASSERT_TRUE(QelOsInitialize());
  QelOsUninitialize();
  ExpectUp(true);
  QelOsUninitialize();
  ExpectUp(false);
  EXPECT_EQ(QelVersionGetCurrent(), 0x04010C08u);  // kept after the stop
}

// Two modules that both list the layer: it starts with the first and stops
// with the last.
QelInt firstUses = 0, secondUses = 0;
constexpr QelModuleTableEntry kFirst[] = {{&QelUtilsInitialize, &QelUtilsUninitialize},
                                          {&QelOsInitialize, &QelOsUninitialize}};
constexpr QelModuleTableEntry kSecond[] = {{&QelUtilsInitialize, &QelUtilsUninitialize},
                                           {&QelOsInitialize, &QelOsUninitialize}};

TEST(QelOsLayer, ModulesThatListTheLayerShareIt) {
  ASSERT_TRUE(QelModuleInitialize(kFirst, std::size(kFirst), &firstUses));
  const QelInt category = QelLogRegisterCategory("SharedLayerProbe", "a category of this test");
  ASSERT_TRUE(QelModuleInitialize(kSecond, std::size(kSecond), &secondUses));
  EXPECT_EQ(QelLogCategoryFind("SharedLayerProbe"), category);  // the same log: not restarted
  QelModuleUninitialize(kFirst, std::size(kFirst), &firstUses);
  ExpectUp(true);
  QelModuleUninitialize(kSecond, std::size(kSecond), &secondUses);
  ExpectUp(false);
}

// The pool allocator's module refuses a second start: the layer's start
// fails at its twelfth entry and undoes the eleven before it.
TEST(QelOsLayer, AFailingInnerModuleUndoesTheOnesBefore) {
  ASSERT_TRUE(QelLogInitialize());
  ASSERT_TRUE(QelPoolAllocatorInitialize());
  EXPECT_FALSE(QelOsInitialize());
  const LayerState state = Observe();
  EXPECT_FALSE(state.defaultAllocator);
  EXPECT_FALSE(state.timerResolution);
  EXPECT_FALSE(state.exitCallbacks);
  EXPECT_TRUE(state.log);  // this test's own start
  EXPECT_EQ(QelProcessorGetInfo()->cores.begin, nullptr);
  QelPoolAllocatorUninitialize();
  QelLogUninitialize();
  ExpectUp(false);
  ASSERT_TRUE(QelOsInitialize());
  ExpectUp(true);
  QelOsUninitialize();
}

TEST(QelOsLayer, TheHostSystemIsNamed) {
  ASSERT_TRUE(QelOsInitialize());
  QelString name, version;
  QelStringConstructDefault(&name, QelAllocatorGetDefault());
  QelStringConstructDefault(&version, QelAllocatorGetDefault());
  ASSERT_EQ(QelOsGetProductName(&name), &name);
  EXPECT_FALSE(QelStringIsEmpty(&name));
  if (QelOsGetProductVersion(&version) != nullptr) {
    QelUint numbers[3] = {99, 99, 99}, expected[3];
    QelOsVersionNumbers_(QelStringCStr(&version), &expected[0], &expected[1], &expected[2]);
    ASSERT_TRUE(QelOsGetProductVersionNumbers(&numbers[0], &numbers[1], &numbers[2]));
    EXPECT_EQ(std::vector<QelUint>(numbers, numbers + 3), std::vector<QelUint>(expected, expected + 3));
    EXPECT_EQ(QelOsGetProductVersionMajor(), expected[0]);
    EXPECT_EQ(QelOsGetProductVersionMinor(), expected[1]);
    EXPECT_EQ(QelOsGetProductVersionBuild(), expected[2]);
  }
  QelStringDestruct(&version);
  QelStringDestruct(&name);
  QelOsUninitialize();
}

TEST(QelOsText, VersionNumbers) {
  const struct {
    const char* text;
    QelUint major, minor, build;
  } cases[] = {{"10.0.14393.0", 10, 0, 14393},
               {"12", 12, 0, 0},
               {"6.1.0-18-amd64", 6, 1, 0},
               {"5.10", 5, 10, 0},
               {"", 0, 0, 0},
               {"22.04", 22, 4, 0}};
  for (const auto& c : cases) {
    QelUint major = 99, minor = 99, build = 99;
    QelOsVersionNumbers_(c.text, &major, &minor, &build);
    EXPECT_EQ(major, c.major) << c.text;
    EXPECT_EQ(minor, c.minor) << c.text;
    EXPECT_EQ(build, c.build) << c.text;
  }
}

TEST(QelOsText, OsReleaseValues) {
  const char text[] =
      "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
      "# a comment\n"
      "NAME=\"Debian \\\"GNU\\\"/Linux\"\n"
      "VERSION_ID='12'\n"
      "ID=debian\n"
      "HOME_URL=\"https://www.debian.org/\"";
  const struct {
    const char* key;
    bool found;
    const char* value;
  } cases[] = {{"NAME", true, "Debian \"GNU\"/Linux"},
               {"PRETTY_NAME", true, "Debian GNU/Linux 12 (bookworm)"},
               {"VERSION_ID", true, "12"},
               {"ID", true, "debian"},
               {"HOME_URL", true, "https://www.debian.org/"},
               {"VERSION", false, ""},
               {"NAM", false, ""}};
  for (const auto& c : cases) {
    qel::test::CountingAllocator allocator;
    QelString value;
    QelStringConstructDefault(&value, allocator);
    EXPECT_EQ(QelOsReleaseValue_(text, c.key, &value), c.found) << c.key;
    EXPECT_STREQ(QelStringCStr(&value), c.value) << c.key;
    QelStringDestruct(&value);
  }
  qel::test::ForEachRefusal([&](qel::test::RefusingAllocator& allocator) {
    QelString value;
    QelStringConstructDefault(&value, allocator);
    if (QelOsReleaseValue_(text, "NAME", &value)) {
      EXPECT_STREQ(QelStringCStr(&value), "Debian \"GNU\"/Linux");
    }
    QelStringDestruct(&value);
  });
}

}  // namespace
