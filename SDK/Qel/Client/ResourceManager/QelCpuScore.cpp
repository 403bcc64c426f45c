#include "Client/ResourceManager/QelCpuScore.h"

#include "Client/ResourceManager/Private/QelResourceManagerLog.h"
#include "Os/QelLog.h"

namespace {

constexpr QelUint64 kCpuScoreMaximum = 0xFFFFFFFFu;

// Cleared after the first report of a missing score in the process.
bool cpuScoreReportZero = true;

QelUint CpuScoreSaturate(QelUint64 value) {
  return value > kCpuScoreMaximum ? static_cast<QelUint>(kCpuScoreMaximum) : static_cast<QelUint>(value);
}

}  // namespace

QelUint QelResourceManagerScalePixelRate(QelUint score, QelUint factor) {
  return CpuScoreSaturate(static_cast<QelUint64>(score) * factor);
}

QelUint QelResourceManagerGetCpuScoreForVersion(const QelProcessorInfo* info, QelUint majorVersion,
                                                QelUint minorVersion) {
  const bool isArm = info->architecture == QEL_PROCESSORARCHITECTURE_Arm;
  const bool isAmd = info->vendor == QEL_PROCESSORVENDOR_Amd;
  const bool armFamily =
      info->architecture == QEL_PROCESSORARCHITECTURE_Arm || info->architecture == QEL_PROCESSORARCHITECTURE_Arm64;
  const bool hasNeon = armFamily && info->family.arm.neon;
  const bool isCore2 = info->vendor == QEL_PROCESSORVENDOR_Intel && info->model == 16;
  const bool isCoreIx = info->vendor == QEL_PROCESSORVENDOR_Intel && static_cast<QelInt>(info->model) >= 19;
  const bool x86Family =
      info->architecture == QEL_PROCESSORARCHITECTURE_X86 || info->architecture == QEL_PROCESSORARCHITECTURE_X86_64;
  const bool isCoreIxHT = isCoreIx && x86Family && info->family.x86.htt;

  QelUint64 numerator = 3;
  QelUint64 denominator = 5;
  if (isArm && hasNeon) {
    numerator = 1;
    denominator = 1;
  } else if (isCoreIx) {
    numerator = 5;
    denominator = 4;
  } else if (isCore2) {
    numerator = 1;
    denominator = 1;
  } else if (isAmd) {
    numerator = 81;
    denominator = 100;
  }
  if (isCoreIxHT) {
    numerator *= 9;
    denominator *= 5;
  }
  if (majorVersion == 6 && minorVersion == 0) {
    numerator *= 4;
    denominator *= 5;
  }
  if (info->model == 58 || info->model == 59) numerator *= 4;
  if (info->model == 56 || info->model == 57) numerator *= 2;
  if (info->model == 0 && isArm) numerator *= 4;

  // In 64 bits: 64 threads at 3.5 GHz with the largest factor exceed 32.
  const QelUint score = CpuScoreSaturate(numerator * info->logicalCores * info->speed / denominator);
  if (score != 0) return score;
  if (__atomic_exchange_n(&cpuScoreReportZero, false, __ATOMIC_RELAXED)) {
    QEL_LOG(QEL_LOGLEVEL_Warning, QelResourceManagerLogCategory_(),
            "Cpu Score is 0, using default value of (speed * num cores) -> %d * %d, rateFactor numerator: %d, "
            "rateFactor Denominator: %d,",
            1500, 4, static_cast<int>(numerator), static_cast<int>(denominator));
    QEL_LOG(QEL_LOGLEVEL_Warning, QelResourceManagerLogCategory_(),
            "processor speed: %d, num cores: %d, isArm: %d, isAmd: %d, hasNeon: %d, isCore2: %d, isCoreIx: %d, "
            "isCoreIxHT: %d",
            static_cast<int>(info->speed), static_cast<int>(info->logicalCores), isArm, isAmd, hasNeon, isCore2,
            isCoreIx, isCoreIxHT);
  }
  return QEL_CPU_SCORE_DEFAULT;
}

QelUint QelResourceManagerGetCpuScore(const QelProcessorInfo* info) {
  return QelResourceManagerGetCpuScoreForVersion(info, 0, 0);
}
