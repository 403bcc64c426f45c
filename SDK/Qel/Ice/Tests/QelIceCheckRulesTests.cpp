// Pair priorities, the nomination delay, role conflicts and foundation rules.
#include "Ice/Private/QelIceCheckRules.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

namespace {

using qel::ice::RoleConflict;

TEST(IceCheckRulesTest, PairPriorityFollowsTheControllingSide) {
  struct Case {
    QelBool controlling;
    QelUint local, remote;
    QelUint64 expected;
  } cases[] = {
      // G = local when controlling.
      {1, 2130706431, 1694498815, (QelUint64{1694498815} << 32) + 2 * QelUint64{2130706431} + 1},
      {0, 2130706431, 1694498815, (QelUint64{1694498815} << 32) + 2 * QelUint64{2130706431} + 0},
      {1, 5, 5, (QelUint64{5} << 32) + 10},
      {0, 0, 7, 14 + 1},
      {1, 0xFFFFFFFF, 0xFFFFFFFF, (QelUint64{0xFFFFFFFF} << 32) + 2 * QelUint64{0xFFFFFFFF}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qel::ice::PairPriority(c.controlling, c.local, c.remote), c.expected)
        << c.controlling << " " << c.local << " " << c.remote;
  }
}

TEST(IceCheckRulesTest, BothAgentsComputeTheSamePairPriority) {
  EXPECT_EQ(qel::ice::PairPriority(1, 100, 200), qel::ice::PairPriority(0, 200, 100));
  EXPECT_EQ(qel::ice::PairPriority(0, 100, 200), qel::ice::PairPriority(1, 200, 100));
}

TEST(IceCheckRulesTest, NominationDelayIsTwiceTheLongestRoundTripAndAtLeast400Ms) {
  const QelTime ms = 1000000;
  EXPECT_EQ(qel::ice::NominationDelay(0, 20 * ms), 400 * ms);
  EXPECT_EQ(qel::ice::NominationDelay(200 * ms, 20 * ms), 400 * ms);
  EXPECT_EQ(qel::ice::NominationDelay(201 * ms, 20 * ms), 402 * ms);
  EXPECT_EQ(qel::ice::NominationDelay(10 * ms, 300 * ms), 600 * ms);
}

TEST(IceCheckRulesTest, RoleConflicts) {
  struct Case {
    QelBool controlling, known, claimed, claimsControlling;
    QelUint64 own, peer;
    RoleConflict expected;
  } cases[] = {
      {1, 1, 1, 1, 10, 9, RoleConflict::Refuse},   // both controlling, ours greater
      {1, 1, 1, 1, 10, 10, RoleConflict::Refuse},  // equal refuses too
      {1, 1, 1, 1, 9, 10, RoleConflict::Switch},
      {0, 1, 1, 0, 10, 9, RoleConflict::Refuse},  // both controlled: same rule
      {0, 1, 1, 0, 9, 10, RoleConflict::Switch},
      {1, 1, 1, 0, 1, 2, RoleConflict::None},                                      // roles differ
      {1, 0, 1, 1, 1, 2, RoleConflict::None},                                      // remote state unknown
      {1, 1, 0, 1, 1, 2, RoleConflict::None},                                      // no role claimed
      {1, 1, 1, 1, 0xFFFFFFFFFFFFFFFF, 0x7FFFFFFFFFFFFFFF, RoleConflict::Refuse},  // unsigned
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qel::ice::ResolveRoleConflict(c.controlling, c.known, c.claimed, c.claimsControlling, c.own, c.peer),
              c.expected);
  }
}

TEST(IceCheckRulesTest, FoundationRules) {
  qel::test::CountingAllocator allocator;
  QelString bang, plain, empty, plainToo;
  QelStringConstructCStr(&bang, "!3", allocator);
  QelStringConstructCStr(&plain, "H0", allocator);
  QelStringConstructCStr(&plainToo, "H0", allocator);
  QelStringConstructDefault(&empty, allocator);
  EXPECT_TRUE(qel::ice::FoundationIsUnfrozen(&bang));
  EXPECT_FALSE(qel::ice::FoundationIsUnfrozen(&plain));
  EXPECT_FALSE(qel::ice::FoundationIsUnfrozen(&empty));
  EXPECT_TRUE(qel::ice::SameFoundations(&plain, &bang, &plainToo, &bang));
  EXPECT_FALSE(qel::ice::SameFoundations(&plain, &bang, &plainToo, &plain));
  for (QelString* s : {&bang, &plain, &empty, &plainToo}) QelStringDestruct(s);
}

}  // namespace
