#include "Scip/QelScipVersion.h"

namespace {

constexpr QelUint kCommandVersion = 1;

}  // namespace

QelUint QelScipGetVersion() { return kCommandVersion; }
