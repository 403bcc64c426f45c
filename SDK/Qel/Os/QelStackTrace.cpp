#include "Os/QelStackTrace.h"

#include "Os/Private/QelStackTracePrivate.h"
#include "Os/QelCStr.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

constexpr QelUint kMaxFrames = 32;
constexpr int kFramesAboveCaller = 4;

std::atomic<bool> symbolsReady{false};

// The file name of a module path.
const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// "function+displacement" (demangled on request), else "module+0xoffset",
// else the bare address.
void DescribeFrame(void* address, bool demangle, char* piece, QelSizeT size) {
  Dl_info info;
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
    QelSnprintf(piece, size, "%p", address);
    return;
  }
  const auto at = reinterpret_cast<QelSizeT>(address);
  if (info.dli_sname == nullptr || info.dli_sname[0] == '\0') {
    QelSnprintf(piece, size, "%s+0x%llx", BaseName(info.dli_fname),
                static_cast<unsigned long long>(at - reinterpret_cast<QelSizeT>(info.dli_fbase)));
    return;
  }
  // The demangler allocates its result on the C heap itself.
  int status = -1;
  char* demangled = demangle ? abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status) : nullptr;
  const char* name = status == 0 && demangled != nullptr ? demangled : info.dli_sname;
  const auto displacement = static_cast<unsigned long long>(at - reinterpret_cast<QelSizeT>(info.dli_saddr));
  if (displacement != 0) {
    QelSnprintf(piece, size, "%s+%llu", name, displacement);
  } else {
    QelSnprintf(piece, size, "%s", name);
  }
  std::free(demangled);
}

// Writes the frames from the one that `caller` returns to outwards. Frames
// above it (the public functions here, and a sanitizer's wrapper of
// backtrace) are dropped.
char* WriteTrace(char* buffer, QelSizeT size, QelUint maxFrames, bool useSymbols, bool demangle, const char* separator,
                 void* caller) {
  if (size == 0) return nullptr;
  buffer[0] = '\0';
  void* addresses[kMaxFrames + kFramesAboveCaller];
  const int captured = backtrace(addresses, static_cast<int>(sizeof addresses / sizeof addresses[0]));
  int first = 0;
  while (first < captured && addresses[first] != caller) ++first;
  if (first == captured) first = 1;
  const int wanted = static_cast<int>(maxFrames < kMaxFrames ? maxFrames : kMaxFrames);
  const int last = captured < first + wanted ? captured : first + wanted;
  const bool symbols = useSymbols && symbolsReady.load(std::memory_order_acquire);
  for (int i = first; i < last; ++i) {
    char piece[1024];
    if (symbols) {
      DescribeFrame(addresses[i], demangle, piece, sizeof piece);
    } else {
      QelSnprintf(piece, sizeof piece, "%p", addresses[i]);
    }
    if (buffer[0] != '\0') QelCStrAppendBounded(buffer, separator, size);
    QelCStrAppendBounded(buffer, piece, size);
  }
  return buffer;
}

}  // namespace

QelBool QelStackTraceInitialize(void) {
  // The first backtrace loads the unwinder library, which must not happen in
  // a crash.
  void* frame;
  backtrace(&frame, 1);
  symbolsReady.store(true, std::memory_order_release);
  return true;
}

void QelStackTraceUninitialize(void) { symbolsReady.store(false, std::memory_order_release); }

__attribute__((noinline)) char* QelStackTraceGet(char* buffer, QelSizeT size, QelUint maxFrames, QelBool useSymbols,
                                                 const char* separator) {
  return WriteTrace(buffer, size, maxFrames, useSymbols, true, separator, __builtin_return_address(0));
}

__attribute__((noinline)) char* QelStackTraceGetInSignal_(char* buffer, QelSizeT size, QelUint maxFrames,
                                                          const char* separator) {
  return WriteTrace(buffer, size, maxFrames, true, false, separator, __builtin_return_address(0));
}
