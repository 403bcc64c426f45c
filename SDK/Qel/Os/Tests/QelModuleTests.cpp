#include "Os/QelIntegerMath.h"
#include "Os/QelModule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the recording entries were called, in order, and which one fails.
std::vector<std::string> calls;
int failing = -1;

template <int N>
QelBool Up() {
  calls.push_back("up" + std::to_string(N));
  return N != failing;
}

template <int N>
void Down() {
  calls.push_back("down" + std::to_string(N));
}

constexpr QelModuleTableEntry kTable[] = {
    {&Up<0>, &Down<0>}, {&Up<1>, &Down<1>}, {&Up<2>, &Down<2>}, {&Up<3>, &Down<3>}};

class QelModules : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    failing = -1;
  }
};

TEST_F(QelModules, FirstStartRunsTheTableLaterStartsOnlyCount) {
  QelInt useCount = 0;
  ASSERT_TRUE(QelModuleInitialize(kTable, 4, &useCount));
  ASSERT_TRUE(QelModuleInitialize(kTable, 4, &useCount));
  EXPECT_EQ(useCount, 2);
  EXPECT_EQ(calls, (std::vector<std::string>{"up0", "up1", "up2", "up3"}));
  calls.clear();
  QelModuleUninitialize(kTable, 4, &useCount);
  EXPECT_TRUE(calls.empty());
  QelModuleUninitialize(kTable, 4, &useCount);
  EXPECT_EQ(calls, (std::vector<std::string>{"down3", "down2", "down1", "down0"}));
  EXPECT_EQ(useCount, 0);
}

TEST_F(QelModules, AFailingEntryUndoesTheEarlierOnesInReverse) {
  QelInt useCount = 0;
  failing = 2;
  EXPECT_FALSE(QelModuleInitialize(kTable, 4, &useCount));
  EXPECT_EQ(calls, (std::vector<std::string>{"up0", "up1", "up2", "down1", "down0"}));
  EXPECT_EQ(useCount, 0);
  // The next start tries again from the first entry.
  calls.clear();
  failing = -1;
  EXPECT_TRUE(QelModuleInitialize(kTable, 4, &useCount));
  EXPECT_EQ(calls.front(), "up0");
  EXPECT_EQ(useCount, 1);
  QelModuleUninitialize(kTable, 4, &useCount);
}

TEST_F(QelModules, AFailingFirstEntryUndoesNothing) {
  failing = 0;
  EXPECT_FALSE(QelModuleCallInitializers_(kTable, 4));
  EXPECT_EQ(calls, (std::vector<std::string>{"up0"}));
}

TEST_F(QelModules, NullFunctionsAreSkipped) {
  const QelModuleTableEntry table[] = {{nullptr, &Down<0>}, {&Up<1>, nullptr}, {nullptr, nullptr}, {&Up<3>, &Down<3>}};
  failing = 3;
  EXPECT_FALSE(QelModuleCallInitializers_(table, 4));
  EXPECT_EQ(calls, (std::vector<std::string>{"up1", "up3", "down0"}));
  calls.clear();
  QelModuleCallUninitializers_(table, 4);
  EXPECT_EQ(calls, (std::vector<std::string>{"down3", "down0"}));
}

TEST_F(QelModules, AnEmptyTableStartsAndCounts) {
  QelInt useCount = 0;
  EXPECT_TRUE(QelModuleInitialize(nullptr, 0, &useCount));
  EXPECT_EQ(useCount, 1);
  QelModuleUninitialize(nullptr, 0, &useCount);
  EXPECT_EQ(useCount, 0);
}

// An unbalanced extra stop leaves the count negative: the next start runs the
// table again, and the stop that follows brings it to 0 without tearing down.
TEST_F(QelModules, AnExtraStopMakesTheNextStartRunTheTable) {
  QelInt useCount = 0;
  QelModuleUninitialize(kTable, 4, &useCount);
  EXPECT_EQ(useCount, -1);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(QelModuleInitialize(kTable, 4, &useCount));
  EXPECT_EQ(calls.size(), 4u);
  EXPECT_EQ(useCount, 0);
}

TEST(QelIntegerMath, DivisorsAndMultiples) {
  const struct {
    QelUint a, b, divisor, multiple;
  } cases[] = {
      {4, 6, 2, 12},
      {48000, 44100, 300, 7056000},
      // The product exceeds 32 bits, the multiple does not.
      {192000, 44100, 300, 28224000},
      {7, 7, 7, 7},
      {1, 4294967295u, 1, 4294967295u},
      {17, 19, 1, 323},
      // Multiples beyond 32 bits are not representable.
      {4294967291u, 4294967279u, 1, 0},
      {0, 5, 5, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QelGreatestCommonDivisor(c.a, c.b), c.divisor) << c.a << " " << c.b;
    EXPECT_EQ(QelGreatestCommonDivisor(c.b, c.a), c.divisor) << c.a << " " << c.b;
    EXPECT_EQ(QelLeastCommonMultiple(c.a, c.b), c.multiple) << c.a << " " << c.b;
  }
}

TEST(QelIntegerMath, SwapExchangesTwoValues) {
  QelInt a = -1, b = 2147483647;
  QelSwapInt(&a, &b);
  EXPECT_EQ(a, 2147483647);
  EXPECT_EQ(b, -1);
}

}  // namespace
