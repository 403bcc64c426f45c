// The latency test reads the pool list that the log-in server sends. Any text
// that parses must be walked without fault whatever the kinds of its members:
// at most two reflectors of a pool, each named by a text, every block of the
// parse given back.
#include "Api/ZoketLatencyTest.h"
#include "Json/QelJsonValue.h"
#include "Os/QelOsModule.h"
#include "QelFuzzCheckedHeap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct ReflectorsFuzzCount {
  std::size_t probes = 0;
};

void ReflectorsFuzzVisit(const char* host, QelFloat64, QelFloat64, QelVoidPtr context) {
  if (host == nullptr) std::abort();
  std::strlen(host);
  ++static_cast<ReflectorsFuzzCount*>(context)->probes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = QelOsInitialize();
  if (!started) std::abort();
  const std::string text(reinterpret_cast<const char*>(data), size);
  QelJson body;
  if (QelJsonConstruct(&body, text.c_str(), QelFuzzCheckedHeap()) != nullptr) {
    ReflectorsFuzzCount count;
    ZoketLatencyTestForEachReflector(&body, ReflectorsFuzzVisit, &count);
    const QelJson* pools = QelJsonIsObject(&body) ? QelJsonObjectGet(&body, "pools") : nullptr;
    const std::size_t poolCount = pools != nullptr && QelJsonIsArray(pools) ? QelJsonArrayGetSize(pools) : 0;
    if (count.probes > 2 * poolCount) std::abort();
  }
  QelJsonDestruct(&body);
  return 0;
}
