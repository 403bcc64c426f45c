// The energy ranker: the energy table and average, effective speech, ranking
// with its margin, timeouts and removals.
#include "Rtp/Tests/QelRateTestSupport.h"

#include "Rtp/QelEnergyRanker.h"

#include <array>

namespace {

using namespace qel::test;

class EnergyRankerTest : public RateTest {
 protected:
  CountingAllocator allocator;
  QelEnergyRanker ranker{};
  std::array<QelEnergyRankerCandidate, 4> candidates{};  // A, B, C, D

  void SetUp() override {
    RateTest::SetUp();
    ASSERT_NE(nullptr, QelEnergyRankerConstruct(&ranker, allocator));
    const char* names[] = {"A", "B", "C", "D"};
    for (QelUint i = 0; i < candidates.size(); ++i) {
      ASSERT_NE(nullptr, QelEnergyRankerCandidateConstruct(&candidates[i], &ranker, allocator));
      QelEnergyRankerCandidateSetName(&candidates[i], names[i]);
    }
  }
  void TearDown() override {
    for (QelEnergyRankerCandidate& candidate : candidates) QelEnergyRankerCandidateDestruct(&candidate);
    QelEnergyRankerDestruct(&ranker);
    allocator.ExpectNoLeaks();
    RateTest::TearDown();
  }
  QelEnergyRankerCandidate& C(char name) { return candidates[name - 'A']; }
  // Gives the candidate an averaged energy directly, then runs its update step.
  bool Rank(char name, QelUint64 energy, QelUint8 speech = 1) {
    QelEnergyRankerCandidate& candidate = C(name);
    candidate.energy = energy;
    candidate.speech = speech;
    const QelInt before = candidate.rank;
    QelEnergyRankerUpdateCandidate(&ranker, &candidate);
    return candidate.rank != before;
  }
  std::vector<QelInt> Ranks() {
    std::vector<QelInt> ranks;
    for (const QelEnergyRankerCandidate& candidate : candidates) ranks.push_back(candidate.rank);
    return ranks;
  }
};

TEST_F(EnergyRankerTest, EnergyTable) {
  EXPECT_EQ(1u, QelEnergyRankerGetLinearEnergy(-96));
  EXPECT_EQ(1u, QelEnergyRankerGetLinearEnergy(-120));
  EXPECT_EQ(100000u, QelEnergyRankerGetLinearEnergy(-46));
  EXPECT_EQ(3162277660u, QelEnergyRankerGetLinearEnergy(-1));
  EXPECT_EQ(3162277660u, QelEnergyRankerGetLinearEnergy(0));
}

TEST_F(EnergyRankerTest, AverageGivesTheNewSampleOneTenth) {
  QelEnergyRankerCandidate& a = C('A');
  const QelUint64 expected[] = {10000, 19000, 27100, 34390};
  for (QelUint64 energy : expected) {
    QelEnergyRankerCandidateSetEnergy(&a, -46, 0);
    EXPECT_EQ(energy, a.energy);
  }
}

TEST_F(EnergyRankerTest, ConstantSpeechFlagCountsAsSpeakingUntilItChanges) {
  QelEnergyRankerCandidate& a = C('A');
  QelEnergyRankerCandidateSetEnergy(&a, -46, 0);
  QelEnergyRankerCandidateSetEnergy(&a, -46, 0);
  EXPECT_EQ(1u, QelEnergyRankerCandidateGetSpeech(&a));
  QelEnergyRankerCandidateSetEnergy(&a, -46, 1);
  EXPECT_EQ(1u, QelEnergyRankerCandidateGetSpeech(&a));
  QelEnergyRankerCandidateSetEnergy(&a, -46, 0);  // now the real flag: the average restarts
  EXPECT_EQ(0u, QelEnergyRankerCandidateGetSpeech(&a));
  EXPECT_EQ(10000u, a.energy);
}

TEST_F(EnergyRankerTest, ResetReadsLargestUntilTheNextUpdate) {
  QelEnergyRankerCandidate& a = C('A');
  QelEnergyRankerCandidateSetEnergy(&a, -46, 1);
  QelEnergyRankerCandidateResetEnergy(&a);
  EXPECT_EQ(~QelUint64{0}, QelEnergyRankerCandidateGetEnergy(&a));
  QelEnergyRankerCandidateSetEnergy(&a, -46, 1);
  EXPECT_EQ(10000u, QelEnergyRankerCandidateGetEnergy(&a));
}

TEST_F(EnergyRankerTest, OvertakingNeedsOneAndAHalfTimesTheEnergy) {
  Rank('A', 100);
  EXPECT_EQ(1, C('A').rank);
  Rank('B', 140);
  EXPECT_EQ(2, C('B').rank);  // 140 / 3 * 2 = 92 < 100
  C('B').rank = -1;
  QelEnergyRankerRemoveCandidate(&ranker, &C('B'));
  Rank('B', 150);
  EXPECT_EQ(1, C('B').rank);  // 150 / 3 * 2 = 100
  EXPECT_EQ(2, C('A').rank);
}

TEST_F(EnergyRankerTest, QuietCandidateIsNeverListed) {
  Rank('A', 19);
  EXPECT_EQ(-1, C('A').rank);
}

TEST_F(EnergyRankerTest, SpeakingBeatsSilentWhateverTheEnergy) {
  Rank('A', 1000000, 0);
  Rank('B', 30, 1);
  EXPECT_EQ((std::vector<QelInt>{2, 1, -1, -1}), Ranks());
  Rank('C', 5000000, 0);  // silent: never passes the speaking B
  EXPECT_EQ(2, C('C').rank);
}

TEST_F(EnergyRankerTest, NewCandidatePushesOthersDownAndOut) {
  Rank('A', 10000);
  Rank('B', 1000);
  Rank('C', 100);
  ASSERT_EQ((std::vector<QelInt>{1, 2, 3, -1}), Ranks());
  EXPECT_TRUE(Rank('D', 5000));  // passes C and B, not A
  EXPECT_EQ((std::vector<QelInt>{1, 3, -1, 2}), Ranks());
  QelUint listed = 0;
  for (auto* node = QelList_QelEnergyRankerCandidatePtrBegin(&ranker.ranked);
       node != QelList_QelEnergyRankerCandidatePtrEnd(&ranker.ranked);
       node = QelList_QelEnergyRankerCandidatePtrNext(node)) {
    listed++;
  }
  EXPECT_EQ(3u, listed);
}

TEST_F(EnergyRankerTest, ListedCandidateMovesUp) {
  Rank('A', 10000);
  Rank('B', 1000);
  Rank('C', 100);
  EXPECT_TRUE(Rank('C', 2000));
  EXPECT_EQ((std::vector<QelInt>{1, 3, 2, -1}), Ranks());
}

TEST_F(EnergyRankerTest, StaleCandidateLosesItsEnergy) {
  Rank('A', 10000);
  C('A').lastUpdate = 0;
  C('B').lastUpdate = 3 * kS;
  Rank('B', 100);
  EXPECT_EQ(2, C('B').rank);  // compared with A's energy from before
  EXPECT_EQ(0u, C('A').energy);
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Info,
                     "Degrading Energy due to timeout for candidate A in ranker 0x* with energy -96 and rank 1"));
  Rank('B', 100);
  EXPECT_EQ(1, C('B').rank);
}

TEST_F(EnergyRankerTest, RemovalMovesLowerRanksUpAndTheyReportIt) {
  Rank('A', 10000);
  Rank('B', 1000);
  Rank('C', 100);
  QelEnergyRankerRemoveCandidate(&ranker, &C('A'));
  EXPECT_EQ((std::vector<QelInt>{1, 1, 2, -1}), Ranks());  // A's own rank field is left as it was
  QelBool changed = false;
  C('B').energy = 1000;
  QelEnergyRankerCandidateUpdate(&C('B'), -96, 1, &changed);
  EXPECT_TRUE(changed);
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Info,
                     "Updating candidate B in ranker 0x* and rank 1 due to removal of a higher ranked candidate "));
  QelEnergyRankerCandidateUpdate(&C('B'), -96, 1, &changed);
  EXPECT_FALSE(changed);
}

TEST_F(EnergyRankerTest, UpdateReportsRankChanges) {
  QelBool changed = false;
  for (QelUint i = 0; i < 3; ++i) QelEnergyRankerCandidateUpdate(&C('A'), -46, 1, &changed);
  EXPECT_FALSE(changed);
  EXPECT_EQ(1, C('A').rank);
  EXPECT_TRUE(
      Logged(QEL_LOGLEVEL_Info,
             "Updating candidate A in ranker 0x* from rank -1 to 1 with energy 10000(linear average) -46(dBFS) "));
}

TEST_F(EnergyRankerTest, DestroyingTheRankerDetachesListedCandidates) {
  Rank('A', 10000);
  QelEnergyRanker other;
  ASSERT_NE(nullptr, QelEnergyRankerConstructCopy(&other, &ranker));
  QelEnergyRankerCandidateSetRanker(&C('A'), &other);
  EXPECT_EQ(-1, C('A').rank);
  Rank('B', 100);
  QelEnergyRankerCandidateSetRanker(&C('A'), &ranker);
  QelEnergyRankerDestruct(&other);
  QelEnergyRankerCandidate copy;
  ASSERT_NE(nullptr, QelEnergyRankerCandidateConstructCopy(&copy, &C('B')));
  EXPECT_EQ(-1, copy.rank);
  EXPECT_STREQ("B", QelStringCStr(&copy.name));
  QelEnergyRankerCandidateDestruct(&copy);
}

}  // namespace
