#include "Client/ResourceManager/QelCpuScore.h"

#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

namespace {

struct ProcessorCase {
  const char* name;
  QelProcessorArchitecture architecture;
  QelProcessorVendor vendor;
  QelUint model;
  bool hyperThreading;
  bool neon;
  QelUint cores;
  QelUint megahertz;
  QelUint major, minor;  // the operating-system version
  QelUint score;
};

class CpuScoreTest : public ::testing::Test {
 protected:
  QelUint Score(const ProcessorCase& c) {
    QelProcessorInfo info;
    EXPECT_NE(QelProcessorInfoConstructDefault(&info, allocator_), nullptr);
    QelProcessorInfoSetArchitecture(&info, c.architecture);
    QelProcessorInfoSetVendor(&info, c.vendor);
    QelProcessorInfoSetModel(&info, c.model);
    QelProcessorInfoSetLogicalCores(&info, c.cores);
    QelProcessorInfoSetSpeed(&info, c.megahertz);
    QelProcessorInfoSetX86Feature(&info, QEL_PROCESSORX86FEATURE_Htt, c.hyperThreading);
    QelProcessorInfoSetArmNeon(&info, c.neon);
    const QelUint score = QelResourceManagerGetCpuScoreForVersion(&info, c.major, c.minor);
    QelProcessorInfoDestruct(&info);
    return score;
  }

  qel::test::CountingAllocator allocator_;
};

constexpr auto kX86 = QEL_PROCESSORARCHITECTURE_X86;
constexpr auto kArm = QEL_PROCESSORARCHITECTURE_Arm;
constexpr auto kIntel = QEL_PROCESSORVENDOR_Intel;

TEST_F(CpuScoreTest, Table) {
  const ProcessorCase cases[] = {
      {"core i with hyper-threading", kX86, kIntel, 21, true, false, 4, 2500, 10, 0, 22500},
      {"the same on version 6.0", kX86, kIntel, 21, true, false, 4, 2500, 6, 0, 18000},
      {"amd", kX86, QEL_PROCESSORVENDOR_Amd, 0, false, false, 2, 3000, 10, 0, 4860},
      {"atom takes the default factor", kX86, kIntel, 18, false, false, 4, 1000, 10, 0, 2400},
      {"core 2", kX86, kIntel, 16, false, false, 2, 2000, 10, 0, 4000},
      {"default class on version 6.0", kX86, QEL_PROCESSORVENDOR_Unknown, 0, false, false, 25, 100, 6, 0, 1200},
      {"arm with neon", kArm, QEL_PROCESSORVENDOR_Arm, 5, false, true, 4, 1000, 10, 0, 4000},
      {"unknown arm model", kArm, QEL_PROCESSORVENDOR_Arm, 0, false, true, 1, 1000, 10, 0, 4000},
      {"model 58 quadruples", kX86, QEL_PROCESSORVENDOR_Apple, 58, false, false, 1, 1000, 10, 0, 2400},
      {"model 57 doubles", kX86, QEL_PROCESSORVENDOR_Apple, 57, false, false, 1, 1000, 10, 0, 1200},
      {"model 60 gets nothing", kX86, QEL_PROCESSORVENDOR_Apple, 60, false, false, 1, 1000, 10, 0, 600},
      {"no cores", kX86, kIntel, 21, true, false, 0, 2500, 10, 0, QEL_CPU_SCORE_DEFAULT},
      {"no speed", kX86, kIntel, 21, true, false, 4, 0, 10, 0, QEL_CPU_SCORE_DEFAULT},
      // Products beyond 32 bits: 45 x 64 x 3500 = 10,080,000, and a result
      // that itself exceeds 32 bits saturates.
      {"64 threads at 3.5 GHz", kX86, kIntel, 21, true, false, 64, 3500, 10, 0, 504000},
      {"beyond 32 bits", kX86, kIntel, 59, true, false, 0x10000, 0x10000, 10, 0, 0xFFFFFFFFu},
  };
  for (const ProcessorCase& c : cases) EXPECT_EQ(Score(c), c.score) << c.name;
}

TEST(CpuScore, ThisMachineScores) {
  qel::test::CountingAllocator allocator;
  QelProcessorInfo info;
  ASSERT_NE(QelProcessorInfoConstruct(&info, allocator), nullptr);
  EXPECT_NE(QelResourceManagerGetCpuScore(&info), 0u);
  QelProcessorInfoDestruct(&info);
}

TEST(CpuScore, PixelRateScaling) {
  EXPECT_EQ(QelResourceManagerScalePixelRate(6000, 2970), 17820000u);
  // 504,000 x 8910 exceeds 32 bits: saturated, not wrapped.
  EXPECT_EQ(QelResourceManagerScalePixelRate(504000, 8910), 0xFFFFFFFFu);
}

}  // namespace
