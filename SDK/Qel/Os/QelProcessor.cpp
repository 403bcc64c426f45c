#include "Os/QelProcessor.h"

#include "Os/Private/QelProcessorPrivate.h"
#include "Os/QelElementTraits.h"
#include "Os/QelLog.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelVectorDefine.h"

#include <atomic>

QEL_PLAIN_ELEMENT(QelProcessorCore)
QEL_VECTOR_DEFINE(QelProcessorCore)

static_assert(sizeof(QelProcessorFamilyBlock) == 88);
static_assert(sizeof(QelProcessorCore) == 40);

namespace {

QelInt processorLogCategory = -1;
QelProcessorInfo processor;
// Two first callers may both log; that is harmless.
std::atomic<bool> warningsLogged{false};
std::atomic<bool> infoLogged{false};

bool IsX86(QelProcessorArchitecture kind) {
  return kind == QEL_PROCESSORARCHITECTURE_X86 || kind == QEL_PROCESSORARCHITECTURE_X86_64;
}

bool IsArm(QelProcessorArchitecture kind) {
  return kind == QEL_PROCESSORARCHITECTURE_Arm || kind == QEL_PROCESSORARCHITECTURE_Arm64;
}

char ImplementorCharacter(const QelProcessorArmIdentification* arm) {
  return static_cast<char>(arm->words[QEL_PROCESSORARMWORD_Implementor] & 0xFF);
}

QelBool NeverSampled(const QelProcessorInfo*, QelProcessorTimes*) { return false; }
QelBool NeverSampledEach(const QelProcessorInfo*, QelProcessorTimes*, QelUint*) { return false; }

// One record per logical core, copying the description's identity.
bool FillCores(QelProcessorInfo* info) {
  QelVector_QelProcessorCoreClear(&info->cores);
  if (!QelVector_QelProcessorCoreReserve(&info->cores, info->logicalCores)) return false;
  for (QelUint index = 0; index < info->logicalCores; ++index) {
    QelProcessorCore core = {info->architecture, info->vendor, info->model, info->speed, index, {}};
    if (IsArm(info->architecture)) {
      for (QelSizeT w = 0; w < QEL_PROCESSORARMWORD_Count; ++w) core.armWords[w] = info->family.arm.words[w];
    }
    QelVector_QelProcessorCorePushBack(&info->cores, &core);
  }
  return true;
}

// Answers whether it ran: not when nobody wants the warnings.
bool LogProcessorWarnings(const QelProcessorInfo* info) {
  if (!QelLogIsEnabled(QEL_LOGLEVEL_Warning, processorLogCategory)) return false;
  const QelProcessorX86Identification* x86 = &info->family.x86;
  const QelProcessorArmIdentification* arm = &info->family.arm;
  const QelUint implementor = arm->words[QEL_PROCESSORARMWORD_Implementor];
  if (info->vendor == QEL_PROCESSORVENDOR_Unknown) {
    if (IsX86(info->architecture)) {
      QEL_LOG(QEL_LOGLEVEL_Warning, processorLogCategory, "Unknown x86 processor vendor: vendor ID \"%s\"",
              x86->vendorId);
    } else if (IsArm(info->architecture)) {
      QEL_LOG(QEL_LOGLEVEL_Warning, processorLogCategory, "Unknown ARM processor vendor: implementor ID %#x ('%c')",
              implementor, ImplementorCharacter(arm));
    }
  }
  if (info->model == 0) {
    if (IsX86(info->architecture)) {
      QEL_LOG(QEL_LOGLEVEL_Warning, processorLogCategory,
              "Unknown x86 processor model: vendor ID \"%s\" (%s), family ID %#x, model ID %#x, brand string \"%s\"",
              x86->vendorId, QelProcessorVendorGetName(info->vendor), x86->familyId, x86->modelId, x86->brandString);
    } else if (IsArm(info->architecture)) {
      QEL_LOG(QEL_LOGLEVEL_Warning, processorLogCategory,
              "Unknown ARM processor model: implementor ID %#x ('%c', %s), part %#x", implementor,
              ImplementorCharacter(arm), QelProcessorVendorGetName(info->vendor),
              arm->words[QEL_PROCESSORARMWORD_Part]);
    }
  }
  return true;
}

bool LogProcessorInfo(const QelProcessorInfo* info) {
  if (!QelLogIsEnabled(QEL_LOGLEVEL_Info, processorLogCategory)) return false;
  QEL_LOG(QEL_LOGLEVEL_Info, processorLogCategory, "Processor: %s, %u logical cores (%u phys), %u MHz",
          QelProcessorModelGetName(info->model), info->logicalCores, info->physicalCores, info->speed);
  // Cores are listed only when some core differs from the whole.
  bool differ = false;
  for (const QelProcessorCore* core = info->cores.begin; core != info->cores.end; ++core) {
    differ = differ || core->model != info->model || (core->speed != 0 && core->speed != info->speed);
  }
  if (differ) {
    for (const QelProcessorCore* core = info->cores.begin; core != info->cores.end; ++core) {
      QEL_LOG(QEL_LOGLEVEL_Info, processorLogCategory, "Core %u: %s, %u MHz", core->index,
              QelProcessorModelGetName(core->model), core->speed);
    }
  }
  return true;
}

}  // namespace

QelBool QelProcessorInitialize(void) {
  processorLogCategory = QelLogRegisterCategory("QelProcessor", "Processor and CPU information");
  if (processorLogCategory < 0) return false;
  warningsLogged = false;
  infoLogged = false;
  return QelProcessorInfoConstruct(&processor, QelAllocatorGetDefault()) != nullptr;
}

void QelProcessorUninitialize(void) { QelProcessorInfoDestruct(&processor); }

const QelProcessorInfo* QelProcessorGetInfo(void) {
  if (!warningsLogged.load(std::memory_order_relaxed) && LogProcessorWarnings(&processor)) warningsLogged = true;
  if (!infoLogged.load(std::memory_order_relaxed) && LogProcessorInfo(&processor)) infoLogged = true;
  return &processor;
}

QelProcessorInfo* QelProcessorInfoConstructDefault(QelProcessorInfo* info, QelAllocator* allocator) {
  *info = {};
  info->physicalCores = 1;
  info->logicalCores = 1;
  QelVector_QelProcessorCoreConstructDefault(&info->cores, allocator);
  info->getTotalTimes = &NeverSampled;
  info->getPerProcessorTimes = &NeverSampledEach;
  return info;
}

QelProcessorInfo* QelProcessorInfoConstruct(QelProcessorInfo* info, QelAllocator* allocator) {
  QelProcessorInfoConstructDefault(info, allocator);
  info->architecture = QEL_PROCESSORARCHITECTURE_X86;
  QelProcessorCpuid_ cpuid;
  QelProcessorReadCpuid_(&cpuid);
  info->vendor = QelProcessorVendorFromId_(cpuid.vendorId);
  info->model = QelProcessorModelFromSignature_(info->vendor, cpuid.leaf1[0]);
  QelProcessorDescribeX86_(&info->family.x86, info->vendor, &cpuid);
  if (!QelProcessorReadCores_(&info->logicalCores, &info->physicalCores, &info->speed) || !FillCores(info)) {
    QelProcessorInfoDestruct(info);
    return nullptr;
  }
  info->getTotalTimes = &QelProcessorGetTotalTimes_;
  info->getPerProcessorTimes = &QelProcessorGetPerProcessorTimes_;
  return info;
}

void QelProcessorInfoDestruct(QelProcessorInfo* info) { QelVector_QelProcessorCoreDestruct(&info->cores); }

QelUint QelProcessorTimesGetLoad(const QelProcessorTimes* previous, const QelProcessorTimes* current) {
  QelUint64 idle = current->idle - previous->idle;
  QelUint64 busy = current->busy - previous->busy;
  if (busy == 0) {
    if (current->busy == 0) return 0;
    idle = current->idle;
    busy = current->busy;
  }
  return static_cast<QelUint>(100 - (100 * idle + busy / 2) / busy);
}
