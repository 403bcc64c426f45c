#include "Os/Private/QelProcessorPrivate.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr QelUint64 kUnitsPerSecond = 10000000;  // 100-nanosecond units
constexpr QelUint kMinimumMegahertz = 200;
constexpr QelSizeT kLineSize = 512;
constexpr char kCpuInfoPath[] = "/proc/cpuinfo";
constexpr char kStatPath[] = "/proc/stat";
constexpr char kFrequencyLimitPath[] = "/sys/devices/system/cpu/cpu0/cpufreq/scaling_max_freq";
constexpr char kFrequencyMaximumPath[] = "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq";

// Reads the next line into buffer (without its newline); the rest of a
// longer line is skipped. False at the end of the file.
bool ReadLine(FILE* file, char* buffer, QelSizeT size) {
  if (std::fgets(buffer, static_cast<int>(size), file) == nullptr) return false;
  const QelSizeT length = std::strlen(buffer);
  if (length > 0 && buffer[length - 1] == '\n') {
    buffer[length - 1] = '\0';
  } else {
    for (int c; (c = std::fgetc(file)) != EOF && c != '\n';) {
    }
  }
  return true;
}

// Calls scan(line) for every line of a file until it returns false; false
// when the file cannot be opened.
template <class Scan>
bool ScanFile(const char* path, Scan scan) {
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return false;
  char line[kLineSize];
  while (ReadLine(file, line, sizeof line) && scan(line)) {
  }
  std::fclose(file);
  return true;
}

// A "key : value" line of /proc/cpuinfo: the value when the key matches.
const char* ValueOf(const char* line, const char* key) {
  const QelSizeT length = std::strlen(key);
  if (std::strncmp(line, key, length) != 0) return nullptr;
  const char* rest = line + length;
  while (*rest == ' ' || *rest == '\t') ++rest;
  if (*rest != ':') return nullptr;
  return rest + 1;
}

QelUint ReadKilohertzAsMegahertz(const char* path) {
  QelUint megahertz = 0;
  ScanFile(path, [&](const char* line) {
    megahertz = static_cast<QelUint>(std::strtoul(line, nullptr, 10) / 1000);
    return false;
  });
  return megahertz;
}

QelUint64 TicksPerSecond() {
  const long ticks = sysconf(_SC_CLK_TCK);
  return ticks > 0 ? static_cast<QelUint64>(ticks) : 100;
}

}  // namespace

void QelProcessorCpuInfoScanStart_(QelProcessorCpuInfoScan_* scan) {
  *scan = {};
  scan->package = -1;
}

void QelProcessorCpuInfoScanLine_(QelProcessorCpuInfoScan_* scan, const char* line) {
  if (ValueOf(line, "processor") != nullptr) {
    ++scan->processors;
    scan->package = -1;
  } else if (const char* id = ValueOf(line, "physical id")) {
    scan->package = static_cast<QelInt>(std::strtol(id, nullptr, 10));
  } else if (const char* cores = ValueOf(line, "cpu cores")) {
    // Each package's cores once, whichever of its processors says so first.
    const QelInt package = scan->package;
    if (package < 0 || package >= static_cast<QelInt>(sizeof scan->seenPackages * 8)) return;
    QelUint64& word = scan->seenPackages[package / 64];
    const QelUint64 bit = QelUint64{1} << (package % 64);
    if ((word & bit) != 0) return;
    word |= bit;
    scan->physicalCores += static_cast<QelUint>(std::strtoul(cores, nullptr, 10));
  } else if (const char* megahertz = ValueOf(line, "cpu MHz")) {
    if (scan->firstMegahertz == 0) scan->firstMegahertz = static_cast<QelUint>(std::strtod(megahertz, nullptr));
  }
}

QelBool QelProcessorParseStatLine_(const char* line, QelUint64 ticksPerSecond, QelProcessorTimes* times, QelInt* cpu) {
  if (std::strncmp(line, "cpu", 3) != 0) return false;
  const char* read = line + 3;
  char* end;
  if (*read == ' ') {
    *cpu = -1;
  } else {
    const unsigned long index = std::strtoul(read, &end, 10);
    if (end == read || *end != ' ') return false;
    *cpu = static_cast<QelInt>(index);
    read = end;
  }
  // user nice system idle iowait irq softirq steal; guest time is part of user.
  QelUint64 fields[8] = {};
  for (QelUint64& field : fields) {
    field = std::strtoull(read, &end, 10);
    if (end == read) break;
    read = end;
  }
  const QelUint64 idle = fields[3] + fields[4];
  QelUint64 all = 0;
  for (QelUint64 field : fields) all += field;
  times->idle = idle * kUnitsPerSecond / ticksPerSecond;
  times->busy = all * kUnitsPerSecond / ticksPerSecond;
  return true;
}

QelUint QelProcessorChooseSpeed_(QelUint limitMegahertz, QelUint maximumMegahertz) {
  const QelUint speed = limitMegahertz != 0 ? limitMegahertz : maximumMegahertz;
  return speed < kMinimumMegahertz ? kMinimumMegahertz : speed;
}

QelBool QelProcessorReadCores_(QelUint* logical, QelUint* physical, QelUint* megahertz) {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  if (online <= 0) return false;
  QelProcessorCpuInfoScan_ scan;
  QelProcessorCpuInfoScanStart_(&scan);
  ScanFile(kCpuInfoPath, [&](const char* line) {
    QelProcessorCpuInfoScanLine_(&scan, line);
    return true;
  });
  *logical = static_cast<QelUint>(online);
  // Without package information every logical core counts as physical.
  *physical = scan.physicalCores != 0 && scan.physicalCores <= *logical ? scan.physicalCores : *logical;
  QelUint maximum = ReadKilohertzAsMegahertz(kFrequencyMaximumPath);
  if (maximum == 0) maximum = scan.firstMegahertz;
  *megahertz = QelProcessorChooseSpeed_(ReadKilohertzAsMegahertz(kFrequencyLimitPath), maximum);
  return true;
}

QelBool QelProcessorGetTotalTimes_(const QelProcessorInfo*, QelProcessorTimes* times) {
  const QelUint64 ticksPerSecond = TicksPerSecond();
  bool found = false;
  // The machine's line comes first.
  ScanFile(kStatPath, [&](const char* line) {
    QelInt cpu;
    found = QelProcessorParseStatLine_(line, ticksPerSecond, times, &cpu) && cpu < 0;
    return false;
  });
  return found;
}

QelBool QelProcessorGetPerProcessorTimes_(const QelProcessorInfo*, QelProcessorTimes* times, QelUint* count) {
  const QelUint64 ticksPerSecond = TicksPerSecond();
  QelUint written = 0;
  const bool read = ScanFile(kStatPath, [&](const char* line) {
    QelInt cpu;
    QelProcessorTimes sample;
    if (!QelProcessorParseStatLine_(line, ticksPerSecond, &sample, &cpu)) return false;
    if (cpu >= 0 && written < *count) times[written++] = sample;
    return written < *count;
  });
  *count = written;
  return read;
}
