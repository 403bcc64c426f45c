#include "Os/QelCStr.h"
#include "Os/QelProcessor.h"

namespace {

bool IsX86(const QelProcessorInfo* info) {
  return info->architecture == QEL_PROCESSORARCHITECTURE_X86 || info->architecture == QEL_PROCESSORARCHITECTURE_X86_64;
}

bool IsArm(const QelProcessorInfo* info) {
  return info->architecture == QEL_PROCESSORARCHITECTURE_Arm || info->architecture == QEL_PROCESSORARCHITECTURE_Arm64;
}

constexpr QelBool QelProcessorX86Identification::*kX86Features[] = {
    &QelProcessorX86Identification::htt,   &QelProcessorX86Identification::sse,   &QelProcessorX86Identification::sse2,
    &QelProcessorX86Identification::sse3,  &QelProcessorX86Identification::ssse3, &QelProcessorX86Identification::sse41,
    &QelProcessorX86Identification::sse42, &QelProcessorX86Identification::aes,   &QelProcessorX86Identification::avx,
    &QelProcessorX86Identification::avx2,
};

}  // namespace

QelBool QelProcessorInfoSetArchitecture(QelProcessorInfo* info, QelProcessorArchitecture architecture) {
  if (architecture != info->architecture) info->family = {};
  info->architecture = architecture;
  return true;
}

QelBool QelProcessorInfoSetVendor(QelProcessorInfo* info, QelProcessorVendor vendor) {
  info->vendor = vendor;
  return true;
}

QelBool QelProcessorInfoSetModel(QelProcessorInfo* info, QelProcessorModel model) {
  info->model = model;
  return true;
}

QelBool QelProcessorInfoSetPhysicalCores(QelProcessorInfo* info, QelUint count) {
  info->physicalCores = count;
  return true;
}

QelBool QelProcessorInfoSetLogicalCores(QelProcessorInfo* info, QelUint count) {
  info->logicalCores = count;
  return true;
}

QelBool QelProcessorInfoSetSpeed(QelProcessorInfo* info, QelUint megahertz) {
  info->speed = megahertz;
  return true;
}

QelBool QelProcessorInfoSetX86VendorId(QelProcessorInfo* info, const char* vendorId) {
  if (!IsX86(info)) return false;
  QelCStrCopyBounded(info->family.x86.vendorId, vendorId, sizeof info->family.x86.vendorId);
  return true;
}

QelBool QelProcessorInfoSetX86BrandString(QelProcessorInfo* info, const char* brandString) {
  if (!IsX86(info)) return false;
  QelCStrCopyBounded(info->family.x86.brandString, brandString, sizeof info->family.x86.brandString);
  return true;
}

QelBool QelProcessorInfoSetX86FamilyId(QelProcessorInfo* info, QelUint familyId) {
  if (!IsX86(info)) return false;
  info->family.x86.familyId = familyId;
  return true;
}

QelBool QelProcessorInfoSetX86ModelId(QelProcessorInfo* info, QelUint modelId) {
  if (!IsX86(info)) return false;
  info->family.x86.modelId = modelId;
  return true;
}

QelBool QelProcessorInfoSetX86Stepping(QelProcessorInfo* info, QelUint stepping) {
  if (!IsX86(info)) return false;
  info->family.x86.stepping = stepping;
  return true;
}

QelBool QelProcessorInfoSetX86Feature(QelProcessorInfo* info, QelProcessorX86Feature feature, QelBool present) {
  if (!IsX86(info) || feature > QEL_PROCESSORX86FEATURE_Avx2) return false;
  info->family.x86.*kX86Features[feature] = present;
  return true;
}

QelBool QelProcessorInfoSetArmWord(QelProcessorInfo* info, QelProcessorArmWord word, QelUint value) {
  if (!IsArm(info) || word >= QEL_PROCESSORARMWORD_Count) return false;
  info->family.arm.words[word] = value;
  return true;
}

QelBool QelProcessorInfoSetArmNeon(QelProcessorInfo* info, QelBool present) {
  if (!IsArm(info)) return false;
  info->family.arm.neon = present;
  return true;
}

QelBool QelProcessorInfoSetArmVfp(QelProcessorInfo* info, QelBool present) {
  if (!IsArm(info)) return false;
  info->family.arm.vfp = present;
  return true;
}

QelBool QelProcessorCoreSetArchitecture(QelProcessorCore* core, QelProcessorArchitecture architecture) {
  core->architecture = architecture;
  return true;
}

QelBool QelProcessorCoreSetVendor(QelProcessorCore* core, QelProcessorVendor vendor) {
  core->vendor = vendor;
  return true;
}

QelBool QelProcessorCoreSetModel(QelProcessorCore* core, QelProcessorModel model) {
  core->model = model;
  return true;
}

QelBool QelProcessorCoreSetSpeed(QelProcessorCore* core, QelUint megahertz) {
  core->speed = megahertz;
  return true;
}

QelBool QelProcessorCoreSetIndex(QelProcessorCore* core, QelUint index) {
  core->index = index;
  return true;
}

QelBool QelProcessorCoreSetArmWord(QelProcessorCore* core, QelProcessorArmWord word, QelUint value) {
  if (word >= QEL_PROCESSORARMWORD_Count) return false;
  core->armWords[word] = value;
  return true;
}
