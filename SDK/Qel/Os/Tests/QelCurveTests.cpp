#include "Os/QelCurve.h"
#include "Os/QelTransition.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kTolerance = 1e-12;

class QelCurves : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QelCurvesInitialize()); }
  void TearDown() override { QelCurvesUninitialize(); }
};

TEST_F(QelCurves, SharedCurvesFollowTheirTables) {
  const struct {
    const QelCurve* curve;
    double t, value;
  } cases[] = {
      {QelCurveGetLinear(), -0.5, 0},          {QelCurveGetLinear(), 0.3, 0.3},
      {QelCurveGetLinear(), 1.5, 1},           {QelCurveGetTrapezoid(), 0.125, 1.0 / 24},
      {QelCurveGetTrapezoid(), 0.25, 1.0 / 6}, {QelCurveGetTrapezoid(), 0.5, 0.5},
      {QelCurveGetTrapezoid(), 0.75, 5.0 / 6}, {QelCurveGetTrapezoid(), -1, 0},
      {QelCurveGetTrapezoid(), 2, 1},          {QelCurveGetSCurve(), 0, 0},
      {QelCurveGetSCurve(), 0.5, 0.5},         {QelCurveGetSCurve(), 1, 1},
      {QelCurveGetSCurve(), -0.1, 0},          {QelCurveGetSCurve(), 1.1, 1},
  };
  for (const auto& c : cases) EXPECT_NEAR(QelCurveEvaluate(c.curve, c.t), c.value, kTolerance) << c.t;
}

// Both non-linear kinds are continuous, rising, symmetric, and run at their
// constant middle speed between the accelerating ends.
TEST_F(QelCurves, EasedCurvesAreContinuousRisingAndSymmetric) {
  QelCurve trapezoid, sCurve;
  ASSERT_NE(QelCurveConstructTrapezoid(&trapezoid, 0.2), nullptr);
  ASSERT_NE(QelCurveConstructSCurve(&sCurve, 0.4, 0.1), nullptr);
  const struct {
    const QelCurve* curve;
    double middleSpeed;
    double middleFrom;
  } kinds[] = {{QelCurveGetTrapezoid(), 4.0 / 3, 0.25},
               {QelCurveGetSCurve(), 1.6, 0.375},
               {&trapezoid, 1.25, 0.2},
               {&sCurve, 1 / 0.6, 0.4}};
  for (const auto& kind : kinds) {
    double previous = 0;
    for (int i = 0; i <= 1000; ++i) {
      const double t = i / 1000.0;
      const double value = QelCurveEvaluate(kind.curve, t);
      EXPECT_GE(value, previous - kTolerance) << t;
      EXPECT_LT(value - previous, 0.003) << t;  // no jump
      EXPECT_NEAR(value + QelCurveEvaluate(kind.curve, 1 - t), 1, 1e-9) << t;
      previous = value;
    }
    const double a = kind.middleFrom + 0.01, b = 0.49;
    EXPECT_NEAR((QelCurveEvaluate(kind.curve, b) - QelCurveEvaluate(kind.curve, a)) / (b - a), kind.middleSpeed, 1e-9);
  }
}

TEST_F(QelCurves, ParametersOutsideTheirRangeAreRefused) {
  QelCurve curve;
  for (double s : {0.0, -0.1, 0.5, 0.7}) EXPECT_EQ(QelCurveConstructTrapezoid(&curve, s), nullptr) << s;
  const struct { double a, b; } refused[] = {{0.3, 0.15}, {0.5, 0.1}, {0.4, 0.0}, {0.4, 0.2}};
  for (const auto& c : refused) EXPECT_EQ(QelCurveConstructSCurve(&curve, c.a, c.b), nullptr) << c.a << " " << c.b;
  EXPECT_EQ(QelCurveConstructSCurveDefault(&curve), &curve);
  EXPECT_NEAR(QelCurveEvaluate(&curve, 0.25), QelCurveEvaluate(QelCurveGetSCurve(), 0.25), kTolerance);
}

TEST(QelPolynomials, HornersRuleFromTheConstantTermUp) {
  const double coefficients[] = {1, -2, 0, 3};
  EXPECT_DOUBLE_EQ(QelPolynomialEvaluate(coefficients, 3, 2), 1 - 4 + 24);
  EXPECT_DOUBLE_EQ(QelPolynomialEvaluate(coefficients, 1, 5), -9);
  EXPECT_DOUBLE_EQ(QelPolynomialEvaluate(coefficients, 0, 5), 1);
}

TEST_F(QelCurves, TransitionsMoveFromStartToTargetAlongTheirCurve) {
  for (const QelCurve* curve : {QelCurveGetLinear(), QelCurveGetTrapezoid(), QelCurveGetSCurve()}) {
    qel::test::CountingAllocator allocator;
    QelTransition transition;
    const double initial[] = {10, 20}, targets[] = {30, 40};
    ASSERT_NE(QelTransitionConstruct(&transition, initial, 2, curve, allocator), nullptr);
    double values[2];
    EXPECT_TRUE(QelTransitionGetValues(&transition, 0, values));
    EXPECT_EQ(std::vector<double>(values, values + 2), (std::vector<double>{10, 20}));
    QelTransitionStart(&transition, 100, 2, targets);
    const struct {
      double now;
      bool atRest;
      double first, second;
    } samples[] = {
        {99, false, 10, 20}, {100, false, 10, 20}, {101, false, 20, 30}, {102, true, 30, 40}, {500, true, 30, 40}};
    for (const auto& sample : samples) {
      EXPECT_EQ(QelTransitionGetValues(&transition, sample.now, values), sample.atRest) << sample.now;
      EXPECT_NEAR(values[0], sample.first, 1e-9) << sample.now;
      EXPECT_NEAR(values[1], sample.second, 1e-9) << sample.now;
    }
    // A new start begins from the previous targets.
    const double back[] = {0, 0};
    QelTransitionStart(&transition, 200, 2, back);
    QelTransitionGetValues(&transition, 200, values);
    EXPECT_EQ(std::vector<double>(values, values + 2), (std::vector<double>{30, 40}));
    QelTransitionSet(&transition, initial);
    EXPECT_TRUE(QelTransitionGetValues(&transition, 201, values));
    EXPECT_EQ(std::vector<double>(values, values + 2), (std::vector<double>{10, 20}));
    QelTransitionDestruct(&transition);
  }
}

// Without a positive duration the values are at their targets at once.
TEST_F(QelCurves, ATransitionWithoutDurationIsAtItsTargets) {
  for (double duration : {0.0, -1.0}) {
    qel::test::CountingAllocator allocator;
    QelTransition transition;
    ASSERT_NE(QelTransitionConstruct(&transition, nullptr, 1, QelCurveGetSCurve(), allocator), nullptr);
    const double target = 5;
    QelTransitionStart(&transition, 100, duration, &target);
    double value = -1;
    EXPECT_TRUE(QelTransitionGetValues(&transition, 100, &value));
    EXPECT_EQ(value, 5);
    EXPECT_FALSE(std::isnan(value));
    QelTransitionDestruct(&transition);
  }
}

TEST_F(QelCurves, TransitionEntriesComeFromTheAllocator) {
  qel::test::RefusingAllocator refusing(1);
  QelTransition transition;
  EXPECT_EQ(QelTransitionConstruct(&transition, nullptr, 3, QelCurveGetLinear(), refusing), nullptr);
  qel::test::CountingAllocator limited(3 * sizeof(QelTransitionEntry) - 1);
  EXPECT_EQ(QelTransitionConstruct(&transition, nullptr, 3, QelCurveGetLinear(), limited), nullptr);
  EXPECT_EQ(limited.allocations(), 0u);
  qel::test::CountingAllocator allocator;
  ASSERT_NE(QelTransitionConstruct(&transition, nullptr, 3, QelCurveGetLinear(), allocator), nullptr);
  EXPECT_EQ(allocator.liveBytes(), 3 * sizeof(QelTransitionEntry));
  double values[3] = {1, 1, 1};
  QelTransitionGetValues(&transition, 0, values);
  EXPECT_EQ(std::vector<double>(values, values + 3), (std::vector<double>{0, 0, 0}));
  QelTransitionDestruct(&transition);
}

}  // namespace
