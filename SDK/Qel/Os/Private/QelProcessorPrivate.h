// Inside the processor module: the readers of CPUID and of the system's
// text files, kept apart from the description so that tests can feed them
// canned values.
#pragma once

#include "Os/QelProcessor.h"

// What CPUID says, read once.
struct QelProcessorCpuid_ {
  char vendorId[13];
  QelUint maxLeaf;
  QelUint leaf1[4];  // EAX (the signature), EBX, ECX, EDX
  QelUint leaf7Ebx;
  QelUint64 xcr0;  // 0 unless the system saves extended registers (OSXSAVE)
  QelUint maxExtendedLeaf;
  char brand[49];  // leaves 0x80000002..4, as the processor gives them
};

void QelProcessorReadCpuid_(QelProcessorCpuid_* cpuid);
QelProcessorVendor QelProcessorVendorFromId_(const char* vendorId);
// The first table row of the vendor that matches the signature's extended
// family, extended model, family and model; 0 when none does.
QelProcessorModel QelProcessorModelFromSignature_(QelProcessorVendor vendor, QelUint signature);
void QelProcessorDescribeX86_(QelProcessorX86Identification* x86, QelProcessorVendor vendor,
                              const QelProcessorCpuid_* cpuid);

// /proc/cpuinfo, fed a line at a time: the processors counted, and the
// cores of each distinct package ("physical id" with its "cpu cores").
struct QelProcessorCpuInfoScan_ {
  QelUint processors;
  QelUint physicalCores;
  QelUint firstMegahertz;  // of the first "cpu MHz"
  QelUint64 seenPackages[4];
  QelInt package;  // of the processor being read; -1 before its "physical id"
};

void QelProcessorCpuInfoScanStart_(QelProcessorCpuInfoScan_* scan);
void QelProcessorCpuInfoScanLine_(QelProcessorCpuInfoScan_* scan, const char* line);

// One line of /proc/stat: "cpu" (cpu set to -1) or "cpu<N>"; false for any
// other line. Clock ticks become 100-nanosecond units; busy includes idle.
QelBool QelProcessorParseStatLine_(const char* line, QelUint64 ticksPerSecond, QelProcessorTimes* times, QelInt* cpu);

// The speed from the frequency limit and the maximum, in MHz: the limit
// unless it is 0; never below 200.
QelUint QelProcessorChooseSpeed_(QelUint limitMegahertz, QelUint maximumMegahertz);

// The system's answers: counts and speed (false when the logical count is
// unknown), and the samplers of /proc/stat.
QelBool QelProcessorReadCores_(QelUint* logical, QelUint* physical, QelUint* megahertz);
QelBool QelProcessorGetTotalTimes_(const QelProcessorInfo* info, QelProcessorTimes* times);
QelBool QelProcessorGetPerProcessorTimes_(const QelProcessorInfo* info, QelProcessorTimes* times, QelUint* count);
