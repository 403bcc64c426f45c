// The kernel table: which variant kind a processor description allows, that
// descriptions of other architectures and masked features fall back to the
// plain variants, and the report's records.
#include "Os/QelMallocAllocator.h"
#include "Os/QelProcessor.h"
#include "Video/QelVideoCommonOptimizedFunctions.h"
#include "Video/QelVideoKernelSelection.h"
#include "Video/Tests/QelVideoTestLog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::video::test::LogCapture;

constexpr QelUint Bit(QelProcessorX86Feature feature) { return 1u << feature; }

// A processor description with the given architecture and x86 features.
class Processor {
 public:
  Processor(QelProcessorArchitecture architecture, std::initializer_list<QelProcessorX86Feature> features) {
    QelProcessorInfoConstructDefault(&info_, QelAllocatorGetDefault());
    QelProcessorInfoSetArchitecture(&info_, architecture);
    for (QelProcessorX86Feature feature : features) QelProcessorInfoSetX86Feature(&info_, feature, true);
  }
  ~Processor() { QelProcessorInfoDestruct(&info_); }
  const QelProcessorInfo* get() const { return &info_; }

 private:
  QelProcessorInfo info_;
};

const QelProcessorX86Feature kEvery[] = {QEL_PROCESSORX86FEATURE_Sse, QEL_PROCESSORX86FEATURE_Sse2,
                                         QEL_PROCESSORX86FEATURE_Ssse3, QEL_PROCESSORX86FEATURE_Sse41,
                                         QEL_PROCESSORX86FEATURE_Avx2};

TEST(VideoKernelSelection, KindsAllowedByTheirFlagOnX86Only) {
  struct Case {
    const char* name;
    QelProcessorArchitecture architecture;
    std::initializer_list<QelProcessorX86Feature> features;
    const char* allowed;  // one letter per kind after C: SSE, SSE2i, SSE2, SSSE3i, SSSE3, SSE4_1i, AVX2i
  } cases[] = {
      {"unknown architecture", QEL_PROCESSORARCHITECTURE_Unknown, {}, "-------"},
      {"SSE only", QEL_PROCESSORARCHITECTURE_X86, {QEL_PROCESSORX86FEATURE_Sse}, "y------"},
      {"SSE and SSE2",
       QEL_PROCESSORARCHITECTURE_X86_64,
       {QEL_PROCESSORX86FEATURE_Sse, QEL_PROCESSORX86FEATURE_Sse2},
       "yyy----"},
      {"SSSE3 as well",
       QEL_PROCESSORARCHITECTURE_X86_64,
       {QEL_PROCESSORX86FEATURE_Sse, QEL_PROCESSORX86FEATURE_Sse2, QEL_PROCESSORX86FEATURE_Ssse3},
       "yyyyy--"},
      {"AVX2 without SSE2", QEL_PROCESSORARCHITECTURE_X86, {QEL_PROCESSORX86FEATURE_Avx2}, "------y"},
      {"SSE4.1 only", QEL_PROCESSORARCHITECTURE_X86, {QEL_PROCESSORX86FEATURE_Sse41}, "-----y-"},
  };
  for (const Case& c : cases) {
    Processor processor(c.architecture, c.features);
    const QelVideoKernelFeatures features = QelVideoKernelFeaturesFromProcessor(processor.get(), ~0u);
    EXPECT_TRUE(QelVideoKernelFeaturesAllow(&features, QEL_VIDEOKERNELVARIANTKIND_C)) << c.name;
    for (int kind = QEL_VIDEOKERNELVARIANTKIND_Sse; kind <= QEL_VIDEOKERNELVARIANTKIND_Avx2i; ++kind) {
      EXPECT_EQ(c.allowed[kind - 1] == 'y',
                QelVideoKernelFeaturesAllow(&features, static_cast<QelVideoKernelVariantKind>(kind)))
          << c.name << ": " << QelVideoKernelVariantKindGetName(static_cast<QelVideoKernelVariantKind>(kind));
    }
  }
}

TEST(VideoKernelSelection, OtherArchitecturesIgnoreTheirFlags) {
  for (QelProcessorArchitecture architecture :
       {QEL_PROCESSORARCHITECTURE_Unknown, static_cast<QelProcessorArchitecture>(3), QEL_PROCESSORARCHITECTURE_Arm,
        QEL_PROCESSORARCHITECTURE_Arm64}) {
    // The flags are set while the description is x86, then the kind changes.
    Processor processor(QEL_PROCESSORARCHITECTURE_X86, {});
    QelProcessorInfo* info = const_cast<QelProcessorInfo*>(processor.get());
    for (QelProcessorX86Feature feature : kEvery) QelProcessorInfoSetX86Feature(info, feature, true);
    info->architecture = architecture;
    const QelVideoKernelFeatures features = QelVideoKernelFeaturesFromProcessor(info, ~0u);
    for (int kind = QEL_VIDEOKERNELVARIANTKIND_Sse; kind <= QEL_VIDEOKERNELVARIANTKIND_Avx2i; ++kind) {
      EXPECT_FALSE(QelVideoKernelFeaturesAllow(&features, static_cast<QelVideoKernelVariantKind>(kind)))
          << architecture << " " << kind;
    }
  }
}

TEST(VideoKernelSelection, MaskedFeaturesReadAsAbsent) {
  Processor processor(QEL_PROCESSORARCHITECTURE_X86_64,
                      {QEL_PROCESSORX86FEATURE_Sse, QEL_PROCESSORX86FEATURE_Sse2, QEL_PROCESSORX86FEATURE_Avx2});
  const QelVideoKernelFeatures all = QelVideoKernelFeaturesFromProcessor(processor.get(), QEL_VIDEOKERNELFEATURES_All);
  EXPECT_TRUE(all.sse && all.sse2 && all.avx2 && !all.ssse3 && !all.sse41);
  const QelVideoKernelFeatures sseOnly =
      QelVideoKernelFeaturesFromProcessor(processor.get(), Bit(QEL_PROCESSORX86FEATURE_Sse));
  EXPECT_TRUE(sseOnly.x86 && sseOnly.sse);
  EXPECT_FALSE(sseOnly.sse2 || sseOnly.avx2);
  EXPECT_TRUE(QelVideoKernelFeaturesAllow(&sseOnly, QEL_VIDEOKERNELVARIANTKIND_Sse));
  EXPECT_FALSE(QelVideoKernelFeaturesAllow(&sseOnly, QEL_VIDEOKERNELVARIANTKIND_Sse2i));
}

TEST(VideoKernelTable, FilledSlotsHoldAVariantOfTheirKernel) {
  for (QelUint mask : {0u, Bit(QEL_PROCESSORX86FEATURE_Sse), QEL_VIDEOKERNELFEATURES_All}) {
    Processor processor(QEL_PROCESSORARCHITECTURE_X86_64, {QEL_PROCESSORX86FEATURE_Sse, QEL_PROCESSORX86FEATURE_Sse2});
    QelVideoCommonOptimizedFunctionsJumpTablesInitMasked(processor.get(), mask);
#define QEL_TEST_SLOT_(name, type, bracket) \
  EXPECT_LE(0, QelVideoCommonOptimizedFunctionsGetVariant(#name)) << #name << " mask " << mask;
    QEL_VIDEO_SLOT_KERNELS(QEL_TEST_SLOT_)
#undef QEL_TEST_SLOT_
  }
  Processor other(QEL_PROCESSORARCHITECTURE_Arm, {});
  QelVideoCommonOptimizedFunctionsJumpTablesInit(other.get());
  EXPECT_EQ(QEL_VIDEOKERNELVARIANTKIND_C, QelVideoCommonOptimizedFunctionsGetVariant("QelSad8x8_"));
  EXPECT_EQ(-1, QelVideoCommonOptimizedFunctionsGetVariant("QelSadWxH_"));  // called directly
  // Through the slot, the kernel computes what its plain variant does.
  const std::vector<QelUint8> a(64, 9), b(64, 2);
  EXPECT_EQ(64u * 7u, QelVideoCommonOptimizedFunctions.QelSad8x8_(a.data(), 8, b.data(), 8));
}

TEST(VideoKernelTable, ReportListsEveryKernelInNameOrder) {
  LogCapture log({"QelVideoCommon"});
  Processor processor(QEL_PROCESSORARCHITECTURE_X86_64, {QEL_PROCESSORX86FEATURE_Sse, QEL_PROCESSORX86FEATURE_Sse2});
  QelVideoCommonOptimizedFunctionsJumpTablesInit(processor.get());
  QelVideoCommonOptimizedFunctionsJumpTablesGetInfo(QelLogCategoryFind("QelVideoCommon"));
  QelSizeT kernels = 0;
#define QEL_TEST_COUNT_SLOT_(name, type, bracket) ++kernels;
#define QEL_TEST_COUNT_DIRECT_(name, bracket) ++kernels;
  QEL_VIDEO_SLOT_KERNELS(QEL_TEST_COUNT_SLOT_)
  QEL_VIDEO_DIRECT_KERNELS(QEL_TEST_COUNT_DIRECT_)
#undef QEL_TEST_COUNT_SLOT_
#undef QEL_TEST_COUNT_DIRECT_
  ASSERT_EQ(kernels + 1, log.records.size());
  EXPECT_EQ("*** QelVideoCommonOptimizedFunctions:", log.records[0].message);
  for (const auto& record : log.records) {
    EXPECT_EQ(QEL_LOGLEVEL_Info, record.level);
    EXPECT_EQ("QelVideoCommonOptimizedFunctionsAuto_", record.file);
    EXPECT_EQ("QelVideoCommonOptimizedFunctionsJumpTablesGetInfo", record.function);
  }
  for (QelSizeT i = 2; i < log.records.size(); ++i) {
    EXPECT_LT(log.records[i - 1].message, log.records[i].message);
  }
  auto find = [&](const std::string& prefix) {
    for (const auto& record : log.records) {
      if (record.message.rfind(prefix, 0) == 0) return record.message;
    }
    return std::string();
  };
  EXPECT_EQ("QelAdd16x16_: C (function pointer)  [C Neoni,Neon SSE2i,SSE2]", find("QelAdd16x16_:"));
  EXPECT_EQ("QelSadWxH_: C (direct call) [C Neoni,Neon]", find("QelSadWxH_:"));
  EXPECT_EQ("QelCopy16x16_: C (function pointer)  [C Neoni,Neon SSE2i,SSE2]", find("QelCopy16x16_:"));
}

}  // namespace
