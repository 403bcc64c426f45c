// The machine's processor, described once at start-up: architecture kind,
// vendor, model (from a table of known CPUID signatures), core counts, clock
// speed, the x86 identification and the instruction-set features that the
// optimised code paths choose by. The description also carries two functions
// that sample processor times, from which QelProcessorTimesGetLoad computes
// the processor load.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelVector.h"
#include "Types/QelTypes.h"

// 1 and 2 are the x86 kinds, 4 and 5 the ARM kinds; this platform is 1.
enum QelProcessorArchitecture : QelUint {
  QEL_PROCESSORARCHITECTURE_Unknown = 0,
  QEL_PROCESSORARCHITECTURE_X86 = 1,
  QEL_PROCESSORARCHITECTURE_X86_64 = 2,
  QEL_PROCESSORARCHITECTURE_Arm = 4,
  QEL_PROCESSORARCHITECTURE_Arm64 = 5,
};

enum QelProcessorVendor : QelUint {
  QEL_PROCESSORVENDOR_Unknown = 0,
  QEL_PROCESSORVENDOR_Intel = 1,
  QEL_PROCESSORVENDOR_Amd = 2,
  QEL_PROCESSORVENDOR_Arm = 3,
  QEL_PROCESSORVENDOR_Qualcomm = 4,
  QEL_PROCESSORVENDOR_Apple = 5,
};

// A row of the model table (QelProcessorModelGetName); 0 is "Unknown".
typedef QelUint QelProcessorModel;

enum QelProcessorX86Feature : QelUint {
  QEL_PROCESSORX86FEATURE_Htt = 0,
  QEL_PROCESSORX86FEATURE_Sse,
  QEL_PROCESSORX86FEATURE_Sse2,
  QEL_PROCESSORX86FEATURE_Sse3,
  QEL_PROCESSORX86FEATURE_Ssse3,
  QEL_PROCESSORX86FEATURE_Sse41,
  QEL_PROCESSORX86FEATURE_Sse42,
  QEL_PROCESSORX86FEATURE_Aes,
  QEL_PROCESSORX86FEATURE_Avx,
  QEL_PROCESSORX86FEATURE_Avx2,
};

struct QelProcessorX86Identification {
  char vendorId[13];     // the CPUID vendor string, such as "GenuineIntel"
  char brandString[49];  // without leading blanks
  QelUint familyId;
  QelUint modelId;
  QelUint stepping;
  QelBool htt, sse, sse2, sse3, ssse3, sse41, sse42, aes, avx, avx2;
};

enum QelProcessorArmWord : QelUint {
  QEL_PROCESSORARMWORD_Implementor = 0,  // its low byte reads as a character
  QEL_PROCESSORARMWORD_Variant,
  QEL_PROCESSORARMWORD_Architecture,  // QelProcessorArmArchitectureGetName
  QEL_PROCESSORARMWORD_Revision,
  QEL_PROCESSORARMWORD_Part,
  QEL_PROCESSORARMWORD_Count,
};

struct QelProcessorArmIdentification {
  QelUint words[QEL_PROCESSORARMWORD_Count];
  QelBool neon;
  QelBool vfp;
};

// Laid out by the architecture's family; cleared for the other family.
union QelProcessorFamilyBlock {
  QelProcessorX86Identification x86;
  QelProcessorArmIdentification arm;
  QelUint8 bytes[88];
};

struct QelProcessorCore {
  QelProcessorArchitecture architecture;
  QelProcessorVendor vendor;
  QelProcessorModel model;
  QelUint speed;  // MHz
  QelUint index;
  QelUint armWords[QEL_PROCESSORARMWORD_Count];  // zero on x86
};

QEL_VECTOR_DECLARE_PLAIN(QelProcessorCore)

// Counts of 100-nanosecond units since the machine started. Busy time
// includes idle time, as the kernel-plus-user time of the load formula does.
struct QelProcessorTimes {
  QelUint64 idle;
  QelUint64 busy;
};

struct QelProcessorInfo {
  QelProcessorArchitecture architecture;
  QelProcessorVendor vendor;
  QelProcessorModel model;
  QelUint physicalCores;
  QelUint logicalCores;
  QelUint speed;  // MHz, at least 200
  QelProcessorFamilyBlock family;
  QelVector_QelProcessorCore cores;  // one per logical core
  // Sample the whole machine, and up to *count processors (count set to
  // the number written); false when the system does not answer.
  QelBool (*getTotalTimes)(const QelProcessorInfo* info, QelProcessorTimes* times);
  QelBool (*getPerProcessorTimes)(const QelProcessorInfo* info, QelProcessorTimes* times, QelUint* count);
  void* context;
};

// Registers "QelProcessor" and describes this machine with the default
// allocator; false when either fails.
QelBool QelProcessorInitialize(void);
void QelProcessorUninitialize(void);
// The process-wide description, read-only. Its first callers that want
// WARNING or INFO records of "QelProcessor" get the description logged once.
const QelProcessorInfo* QelProcessorGetInfo(void);

// Describes this machine. Null (after freeing what it made) when the core
// counts cannot be established or the per-core records not allocated.
QelProcessorInfo* QelProcessorInfoConstruct(QelProcessorInfo* info, QelAllocator* allocator);
// A neutral description: kind 0, one core, speed 0, samplers that fail.
QelProcessorInfo* QelProcessorInfoConstructDefault(QelProcessorInfo* info, QelAllocator* allocator);
void QelProcessorInfoDestruct(QelProcessorInfo* info);

// Setters, for tests and tools that describe another processor; each returns
// true, except that a family field's setter returns false (changing nothing)
// when the architecture is of the other family. Changing the architecture
// kind clears the family block.
QelBool QelProcessorInfoSetArchitecture(QelProcessorInfo* info, QelProcessorArchitecture architecture);
QelBool QelProcessorInfoSetVendor(QelProcessorInfo* info, QelProcessorVendor vendor);
QelBool QelProcessorInfoSetModel(QelProcessorInfo* info, QelProcessorModel model);
QelBool QelProcessorInfoSetPhysicalCores(QelProcessorInfo* info, QelUint count);
QelBool QelProcessorInfoSetLogicalCores(QelProcessorInfo* info, QelUint count);
QelBool QelProcessorInfoSetSpeed(QelProcessorInfo* info, QelUint megahertz);
QelBool QelProcessorInfoSetX86VendorId(QelProcessorInfo* info, const char* vendorId);
QelBool QelProcessorInfoSetX86BrandString(QelProcessorInfo* info, const char* brandString);
QelBool QelProcessorInfoSetX86FamilyId(QelProcessorInfo* info, QelUint familyId);
QelBool QelProcessorInfoSetX86ModelId(QelProcessorInfo* info, QelUint modelId);
QelBool QelProcessorInfoSetX86Stepping(QelProcessorInfo* info, QelUint stepping);
QelBool QelProcessorInfoSetX86Feature(QelProcessorInfo* info, QelProcessorX86Feature feature, QelBool present);
QelBool QelProcessorInfoSetArmWord(QelProcessorInfo* info, QelProcessorArmWord word, QelUint value);
QelBool QelProcessorInfoSetArmNeon(QelProcessorInfo* info, QelBool present);
QelBool QelProcessorInfoSetArmVfp(QelProcessorInfo* info, QelBool present);
QelBool QelProcessorCoreSetArchitecture(QelProcessorCore* core, QelProcessorArchitecture architecture);
QelBool QelProcessorCoreSetVendor(QelProcessorCore* core, QelProcessorVendor vendor);
QelBool QelProcessorCoreSetModel(QelProcessorCore* core, QelProcessorModel model);
QelBool QelProcessorCoreSetSpeed(QelProcessorCore* core, QelUint megahertz);
QelBool QelProcessorCoreSetIndex(QelProcessorCore* core, QelUint index);
QelBool QelProcessorCoreSetArmWord(QelProcessorCore* core, QelProcessorArmWord word, QelUint value);

// "Unknown" for codes without a name.
const char* QelProcessorVendorGetName(QelProcessorVendor vendor);
const char* QelProcessorModelGetName(QelProcessorModel model);
const char* QelProcessorArmArchitectureGetName(QelUint code);

// The busy share of processor time between two samples, in percent, with the
// idle share rounded to the nearest percent. Without busy time in between,
// the current sample alone (0 when it has no busy time).
QelUint QelProcessorTimesGetLoad(const QelProcessorTimes* previous, const QelProcessorTimes* current);
