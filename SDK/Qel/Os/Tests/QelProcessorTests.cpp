#include "Os/Private/QelProcessorPrivate.h"
#include "Os/QelProcessor.h"
#include "Os/Tests/QelOsTestRuntime.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qel::test::RecordingConsumer;

// A leaf-1 signature from its four fields.
QelUint Signature(QelUint extendedFamily, QelUint extendedModel, QelUint family, QelUint model, QelUint stepping = 0) {
  return extendedFamily << 20 | extendedModel << 16 | family << 8 | model << 4 | stepping;
}

TEST(QelProcessorNames, VendorsModelsAndArmArchitectures) {
  EXPECT_STREQ(QelProcessorVendorGetName(QEL_PROCESSORVENDOR_Amd), "AMD");
  EXPECT_STREQ(QelProcessorVendorGetName(QEL_PROCESSORVENDOR_Apple), "Apple");
  EXPECT_STREQ(QelProcessorVendorGetName(static_cast<QelProcessorVendor>(6)), "Unknown");
  const struct {
    QelProcessorModel model;
    const char* name;
  } models[] = {{0, "Unknown"},     {1, "Intel 486DX"}, {26, "Intel Kaby Lake"},
                {32, "AMD Fusion"}, {39, "AMD Puma"},   {54, "Qualcomm Snapdragon 820/821, little core"},
                {60, "Apple A10"},  {61, "Unknown"},    {1000, "Unknown"}};
  for (const auto& c : models) EXPECT_STREQ(QelProcessorModelGetName(c.model), c.name) << c.model;
  const char* arm[] = {"Unknown", "3", "4", "4T", "5", "5T", "5TE", "5TEJ", "6TEJ", "7", "8", "Unknown"};
  for (QelUint code = 0; code < 12; ++code) EXPECT_STREQ(QelProcessorArmArchitectureGetName(code), arm[code]);
}

TEST(QelProcessorNames, SignaturesNameTheirModels) {
  const struct {
    QelProcessorVendor vendor;
    QelUint signature;
    QelProcessorModel model;
  } cases[] = {
      {QEL_PROCESSORVENDOR_Amd, Signature(3, 0, 0xF, 1, 2), 32},  // family 12h
      {QEL_PROCESSORVENDOR_Amd, Signature(7, 3, 0xF, 0), 39},
      {QEL_PROCESSORVENDOR_Amd, Signature(0xB, 0, 0xF, 2), 0},   // newer than the table
      {QEL_PROCESSORVENDOR_Intel, Signature(0, 5, 6, 0xE), 25},  // Skylake
      {QEL_PROCESSORVENDOR_Intel, Signature(0, 5, 6, 0xC), 7},   // listed with the Pentiums
      {QEL_PROCESSORVENDOR_Intel, Signature(0, 0, 0xF, 6), 17},
      {QEL_PROCESSORVENDOR_Intel, Signature(0, 9, 6, 0xE), 26},
      {QEL_PROCESSORVENDOR_Intel, Signature(3, 0, 0xF, 1), 0},  // AMD's row, Intel's vendor
      {QEL_PROCESSORVENDOR_Unknown, Signature(0, 5, 6, 0xE), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QelProcessorModelFromSignature_(c.vendor, c.signature), c.model) << std::hex << c.signature;
  }
  EXPECT_EQ(QelProcessorVendorFromId_("GenuineIntel"), QEL_PROCESSORVENDOR_Intel);
  EXPECT_EQ(QelProcessorVendorFromId_("AuthenticAMD"), QEL_PROCESSORVENDOR_Amd);
  EXPECT_EQ(QelProcessorVendorFromId_("CentaurHauls"), QEL_PROCESSORVENDOR_Unknown);
}

QelProcessorCpuid_ Canned(const char* vendorId, QelUint signature, QelUint ecx, QelUint edx, QelUint64 xcr0) {
  QelProcessorCpuid_ cpuid = {};
  std::strcpy(cpuid.vendorId, vendorId);
  cpuid.maxLeaf = 13;
  cpuid.leaf1[0] = signature;
  cpuid.leaf1[2] = ecx;
  cpuid.leaf1[3] = edx;
  cpuid.leaf7Ebx = 1u << 5;
  cpuid.xcr0 = xcr0;
  std::strcpy(cpuid.brand, "   Example CPU @ 2.00GHz");
  return cpuid;
}

TEST(QelProcessorX86, IdentificationFromCpuid) {
  const QelUint allFeatures = 1u << 0 | 1u << 9 | 1u << 19 | 1u << 20 | 1u << 25 | 1u << 27 | 1u << 28;
  const QelUint edx = 1u << 25 | 1u << 26 | 1u << 28;
  QelProcessorX86Identification x86;
  QelProcessorCpuid_ cpuid = Canned("AuthenticAMD", Signature(8, 3, 0xF, 1, 2), allFeatures, edx, 0x7);
  QelProcessorDescribeX86_(&x86, QEL_PROCESSORVENDOR_Amd, &cpuid);
  EXPECT_STREQ(x86.vendorId, "AuthenticAMD");
  EXPECT_STREQ(x86.brandString, "Example CPU @ 2.00GHz");
  EXPECT_EQ(x86.familyId, 0x17u);
  EXPECT_EQ(x86.modelId, 0x31u);
  EXPECT_EQ(x86.stepping, 2u);
  const QelBool features[] = {x86.htt,   x86.sse,   x86.sse2, x86.sse3, x86.ssse3,
                              x86.sse41, x86.sse42, x86.aes,  x86.avx,  x86.avx2};
  for (QelBool feature : features) EXPECT_TRUE(feature);

  // Before family 15, AMD has no extended fields; Intel always adds them.
  cpuid = Canned("AuthenticAMD", Signature(1, 2, 6, 4), 0, 0, 0);
  QelProcessorDescribeX86_(&x86, QEL_PROCESSORVENDOR_Amd, &cpuid);
  EXPECT_EQ(x86.familyId, 6u);
  EXPECT_EQ(x86.modelId, 4u);
  QelProcessorDescribeX86_(&x86, QEL_PROCESSORVENDOR_Intel, &cpuid);
  EXPECT_EQ(x86.familyId, 7u);
  EXPECT_EQ(x86.modelId, 0x24u);

  // Without the system saving the AVX state the AVX features are off.
  for (QelUint64 xcr0 : {QelUint64{0}, QelUint64{0x3}}) {
    cpuid = Canned("GenuineIntel", Signature(0, 5, 6, 0xE), allFeatures, edx, xcr0);
    QelProcessorDescribeX86_(&x86, QEL_PROCESSORVENDOR_Intel, &cpuid);
    EXPECT_FALSE(x86.avx);
    EXPECT_FALSE(x86.avx2);
    EXPECT_TRUE(x86.aes);
  }
}

// /proc/cpuinfo of two packages of four cores with two threads each.
TEST(QelProcessorText, CpuInfoCountsPackagesCores) {
  std::ostringstream text;
  for (int processor = 0; processor < 16; ++processor) {
    text << "processor\t: " << processor
         << "\nvendor_id\t: GenuineIntel\ncpu MHz\t\t: " << (processor == 0 ? "2893.202" : "1200.000")
         << "\nphysical id\t: " << processor / 8 << "\nsiblings\t: 8\ncore id\t\t: " << processor % 8 / 2
         << "\ncpu cores\t: 4\nflags\t\t: fpu vme cpu cores\n\n";
  }
  QelProcessorCpuInfoScan_ scan;
  QelProcessorCpuInfoScanStart_(&scan);
  std::istringstream lines(text.str());
  for (std::string line; std::getline(lines, line);) QelProcessorCpuInfoScanLine_(&scan, line.c_str());
  EXPECT_EQ(scan.processors, 16u);
  EXPECT_EQ(scan.physicalCores, 8u);
  EXPECT_EQ(scan.firstMegahertz, 2893u);
}

TEST(QelProcessorText, StatLinesGiveIdleAndBusyTimes) {
  const struct {
    const char* line;
    bool parsed;
    QelInt cpu;
    QelUint64 idle, busy;
  } cases[] = {
      // user nice system idle iowait irq softirq steal guest guest_nice, at 100 ticks a second
      {"cpu  100 1 20 300 5 0 4 0 50 0", true, -1, 305 * 100000, 430 * 100000},
      {"cpu3 7 0 3 90 0 0 0 0 0 0", true, 3, 90 * 100000, 100 * 100000},
      {"cpu0 1 2 3 4", true, 0, 4 * 100000, 10 * 100000},
      {"intr 12345 0 0", false, 0, 0, 0},
      {"cpufreq 1 2", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    QelProcessorTimes times = {};
    QelInt cpu = 99;
    ASSERT_EQ(QelProcessorParseStatLine_(c.line, 100, &times, &cpu), c.parsed) << c.line;
    if (!c.parsed) continue;
    EXPECT_EQ(cpu, c.cpu) << c.line;
    EXPECT_EQ(times.idle, c.idle) << c.line;
    EXPECT_EQ(times.busy, c.busy) << c.line;
  }
}

// Busy time includes idle time, so a machine idle in between has load 0
// rather than an underflow.
TEST(QelProcessorText, LoadBetweenTwoStatSamples) {
  QelProcessorTimes before, after;
  QelInt cpu;
  ASSERT_TRUE(QelProcessorParseStatLine_("cpu  1000 0 500 8000 500 0 0 0 0 0", 100, &before, &cpu));
  ASSERT_TRUE(QelProcessorParseStatLine_("cpu  1060 0 515 8100 525 0 0 0 0 0", 100, &after, &cpu));
  EXPECT_EQ(QelProcessorTimesGetLoad(&before, &after), 37u);  // an idle share of 62.5% rounds to 63%
  ASSERT_TRUE(QelProcessorParseStatLine_("cpu  1060 0 515 8300 525 0 0 0 0 0", 100, &before, &cpu));
  ASSERT_TRUE(QelProcessorParseStatLine_("cpu  1060 0 515 8400 525 0 0 0 0 0", 100, &after, &cpu));
  EXPECT_EQ(QelProcessorTimesGetLoad(&before, &after), 0u);
}

TEST(QelProcessorText, LoadFormula) {
  const struct {
    QelProcessorTimes previous, current;
    QelUint load;
  } cases[] = {
      {{0, 0}, {25, 100}, 75},   {{100, 200}, {125, 300}, 75}, {{0, 0}, {0, 0}, 0},  // nothing measured
      {{5, 400}, {20, 400}, 95},  // no busy time in between: the current sample alone
      {{0, 0}, {1, 200}, 99},     // an idle share of 0.5% rounds to 1%
      {{0, 0}, {3, 200}, 98},
  };
  for (const auto& c : cases) EXPECT_EQ(QelProcessorTimesGetLoad(&c.previous, &c.current), c.load);
}

TEST(QelProcessorText, SpeedComesFromTheLimitThenTheMaximum) {
  const struct {
    QelUint limit, maximum, speed;
  } cases[] = {{0, 0, 200}, {0, 2096, 2096}, {1500, 3000, 1500}, {150, 3000, 200}, {0, 199, 200}};
  for (const auto& c : cases) EXPECT_EQ(QelProcessorChooseSpeed_(c.limit, c.maximum), c.speed);
}

TEST(QelProcessorInfos, ThisMachineIsDescribed) {
  qel::test::CountingAllocator allocator;
  QelProcessorInfo info;
  ASSERT_NE(QelProcessorInfoConstruct(&info, allocator), nullptr);
  EXPECT_EQ(info.architecture, QEL_PROCESSORARCHITECTURE_X86);
  EXPECT_GE(info.logicalCores, 1u);
  EXPECT_GE(info.physicalCores, 1u);
  EXPECT_LE(info.physicalCores, info.logicalCores);
  EXPECT_GE(info.speed, 200u);
  EXPECT_EQ(std::strlen(info.family.x86.vendorId), 12u);
  EXPECT_TRUE(info.family.x86.sse2);  // every x86-64 processor
  ASSERT_EQ(QelVector_QelProcessorCoreSize(&info.cores), info.logicalCores);
  for (QelUint i = 0; i < info.logicalCores; ++i) {
    EXPECT_EQ(info.cores.begin[i].index, i);
    EXPECT_EQ(info.cores.begin[i].speed, info.speed);
    EXPECT_EQ(info.cores.begin[i].model, info.model);
  }
  QelProcessorTimes total;
  ASSERT_TRUE(info.getTotalTimes(&info, &total));
  EXPECT_GE(total.busy, total.idle);
  std::vector<QelProcessorTimes> each(info.logicalCores + 4);
  QelUint count = static_cast<QelUint>(each.size());
  ASSERT_TRUE(info.getPerProcessorTimes(&info, each.data(), &count));
  EXPECT_GE(count, 1u);
  EXPECT_LE(count, info.logicalCores);
  count = 1;
  ASSERT_TRUE(info.getPerProcessorTimes(&info, each.data(), &count));
  EXPECT_EQ(count, 1u);
  QelProcessorInfoDestruct(&info);

  qel::test::RefusingAllocator refusing(1);
  EXPECT_EQ(QelProcessorInfoConstruct(&info, refusing), nullptr);
}

TEST(QelProcessorInfos, TheNeutralDescriptionAndSetters) {
  qel::test::CountingAllocator allocator;
  QelProcessorInfo info;
  ASSERT_NE(QelProcessorInfoConstructDefault(&info, allocator), nullptr);
  EXPECT_EQ(info.architecture, QEL_PROCESSORARCHITECTURE_Unknown);
  EXPECT_EQ(info.physicalCores, 1u);
  EXPECT_EQ(info.logicalCores, 1u);
  EXPECT_EQ(info.speed, 0u);
  QelProcessorTimes times;
  QelUint count = 1;
  EXPECT_FALSE(info.getTotalTimes(&info, &times));
  EXPECT_FALSE(info.getPerProcessorTimes(&info, &times, &count));
  // Family fields follow the architecture kind.
  EXPECT_FALSE(QelProcessorInfoSetX86FamilyId(&info, 6));
  EXPECT_FALSE(QelProcessorInfoSetArmWord(&info, QEL_PROCESSORARMWORD_Part, 0xC07));
  EXPECT_TRUE(QelProcessorInfoSetArchitecture(&info, QEL_PROCESSORARCHITECTURE_X86_64));
  EXPECT_TRUE(QelProcessorInfoSetX86VendorId(&info, "GenuineIntel"));
  EXPECT_TRUE(QelProcessorInfoSetX86Feature(&info, QEL_PROCESSORX86FEATURE_Avx2, true));
  EXPECT_TRUE(info.family.x86.avx2);
  EXPECT_FALSE(QelProcessorInfoSetArmNeon(&info, true));
  EXPECT_TRUE(QelProcessorInfoSetArchitecture(&info, QEL_PROCESSORARCHITECTURE_X86_64));  // unchanged: kept
  EXPECT_STREQ(info.family.x86.vendorId, "GenuineIntel");
  EXPECT_TRUE(QelProcessorInfoSetArchitecture(&info, QEL_PROCESSORARCHITECTURE_Arm));
  EXPECT_STREQ(info.family.x86.vendorId, "");
  EXPECT_FALSE(info.family.x86.avx2);
  EXPECT_TRUE(QelProcessorInfoSetArmWord(&info, QEL_PROCESSORARMWORD_Part, 0xC07));
  EXPECT_FALSE(QelProcessorInfoSetX86Stepping(&info, 1));
  QelProcessorCore core = {};
  EXPECT_TRUE(QelProcessorCoreSetArmWord(&core, QEL_PROCESSORARMWORD_Implementor, 0x41));
  EXPECT_FALSE(QelProcessorCoreSetArmWord(&core, QEL_PROCESSORARMWORD_Count, 1));
  QelProcessorInfoDestruct(&info);
}

// The layer describes the processor at each start, and its logged marks
// start afresh with it.
class QelProcessorModule : public qel::test::OsRuntimeTest {
 protected:
  QelProcessorInfo* Writable() { return const_cast<QelProcessorInfo*>(QelProcessorGetInfo()); }
};

TEST_F(QelProcessorModule, TheFirstWantedCallsLogTheDescriptionOnce) {
  QelProcessorInfo* info = nullptr;
  {
    RecordingConsumer nobody("error");
    info = Writable();  // nobody wants the records: nothing is marked logged
  }
  QelProcessorInfoSetVendor(info, QEL_PROCESSORVENDOR_Unknown);
  QelProcessorInfoSetModel(info, 0);
  QelProcessorInfoSetX86VendorId(info, "CyrixInstead");
  QelProcessorInfoSetX86FamilyId(info, 5);
  QelProcessorInfoSetX86ModelId(info, 0x1f);
  QelProcessorInfoSetX86BrandString(info, "Brand");
  QelProcessorInfoSetSpeed(info, 1000);
  for (QelProcessorCore* core = info->cores.begin; core != info->cores.end; ++core) {
    QelProcessorCoreSetModel(core, 0);
    QelProcessorCoreSetSpeed(core, 1234);  // differs from the whole: every core is listed
  }
  RecordingConsumer recording("info@QelProcessor");
  QelProcessorGetInfo();
  QelProcessorGetInfo();
  std::vector<std::string> expected = {
      "Unknown x86 processor vendor: vendor ID \"CyrixInstead\"",
      "Unknown x86 processor model: vendor ID \"CyrixInstead\" (Unknown), family ID 0x5, model ID 0x1f, brand string "
      "\"Brand\"",
      "Processor: Unknown, " + std::to_string(info->logicalCores) + " logical cores (" +
          std::to_string(info->physicalCores) + " phys), 1000 MHz"};
  for (QelUint i = 0; i < info->logicalCores; ++i)
    expected.push_back("Core " + std::to_string(i) + ": Unknown, 1234 MHz");
  EXPECT_EQ(recording.messages(), expected);
  EXPECT_EQ(recording.records()[0].function, "LogProcessorWarnings");
  EXPECT_EQ(recording.records()[2].function, "LogProcessorInfo");
}

TEST_F(QelProcessorModule, UnknownArmProcessorsAreReported) {
  QelProcessorInfo* info = nullptr;
  {
    RecordingConsumer nobody("error");
    info = Writable();
  }
  QelProcessorInfoSetArchitecture(info, QEL_PROCESSORARCHITECTURE_Arm64);
  QelProcessorInfoSetVendor(info, QEL_PROCESSORVENDOR_Unknown);
  QelProcessorInfoSetModel(info, 0);
  QelProcessorInfoSetArmWord(info, QEL_PROCESSORARMWORD_Implementor, 0x51);
  QelProcessorInfoSetArmWord(info, QEL_PROCESSORARMWORD_Part, 0x211);
  RecordingConsumer recording("warning@QelProcessor");
  QelProcessorGetInfo();
  EXPECT_EQ(recording.messages(),
            (std::vector<std::string>{"Unknown ARM processor vendor: implementor ID 0x51 ('Q')",
                                      "Unknown ARM processor model: implementor ID 0x51 ('Q', Unknown), part 0x211"}));
}

}  // namespace
