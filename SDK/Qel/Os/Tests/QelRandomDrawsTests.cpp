#include "Os/QelRandomDraws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Replays a list of 32-bit values and counts the fills.
struct ScriptedGenerator {
  QelRandomGenerator generator;
  std::vector<QelUint> values;
  size_t next = 0;

  explicit ScriptedGenerator(std::vector<QelUint> script) : values(std::move(script)) {
    static const QelRandomGeneratorTable kTable = {&Fill};
    generator.table = &kTable;
  }
  static QelBool Fill(QelRandomGenerator* generator, void* buffer, QelSizeT byteCount) {
    auto* self = reinterpret_cast<ScriptedGenerator*>(generator);
    EXPECT_EQ(byteCount, sizeof(QelUint));
    const QelUint value = self->values.at(self->next++ % self->values.size());
    std::memcpy(buffer, &value, sizeof value);
    return true;
  }
};

TEST(QelRandomDraws, BelowTwoDrawsNothing) {
  ScriptedGenerator scripted({7});
  EXPECT_EQ(QelRandomGeneratorGetUint32Below(&scripted.generator, 0), 0u);
  EXPECT_EQ(QelRandomGeneratorGetUint32Below(&scripted.generator, 1), 0u);
  EXPECT_EQ(scripted.next, 0u);
}

TEST(QelRandomDraws, BelowRejectsTheBiasedTailAndDividesByTheLimit) {
  struct Case {
    QelUint n;
    std::vector<QelUint> draws;
    QelUint expected;
    size_t drawsUsed;
  } cases[] = {
      {2, {4294967293u}, 1, 1},
      {2, {2147483646u}, 0, 1},
      {2, {2147483647u}, 1, 1},
      {2, {4294967294u, 4294967295u, 5}, 0, 3},  // the two top values are rejected
      {3, {4294967295u, 4294967294u}, 2, 2},     // accept = 4294967295: only the top value is rejected
      {10, {4294967290u, 429496729u}, 1, 2},
  };
  for (const Case& c : cases) {
    ScriptedGenerator scripted(c.draws);
    EXPECT_EQ(QelRandomGeneratorGetUint32Below(&scripted.generator, c.n), c.expected) << c.n;
    EXPECT_EQ(scripted.next, c.drawsUsed) << c.n;
  }
}

TEST(QelRandomDraws, UniformStaysInsideTheOpenInterval) {
  ScriptedGenerator zero({0});
  EXPECT_EQ(QelRandomGeneratorGetUniform(&zero.generator), std::ldexp(1.0, -33));
  ScriptedGenerator top({4294967295u});
  EXPECT_EQ(QelRandomGeneratorGetUniform(&top.generator), 4294967295.5 / 4294967296.0);
  EXPECT_LT(QelRandomGeneratorGetUniform(&top.generator), 1.0);
}

TEST(QelRandomDraws, ExponentialScalesMinusLogOfOneMinusTheDraw) {
  ScriptedGenerator zero({0});
  EXPECT_EQ(QelRandomGeneratorGetExponential(&zero.generator, 5.0), 0.0);
  ScriptedGenerator half({2147483648u});
  EXPECT_DOUBLE_EQ(QelRandomGeneratorGetExponential(&half.generator, 3.0), 3.0 * std::log(2.0));
  ScriptedGenerator top({4294967295u});
  EXPECT_DOUBLE_EQ(QelRandomGeneratorGetExponential(&top.generator, 1.0), 32.0 * std::log(2.0));
}

}  // namespace
