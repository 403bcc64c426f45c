#include "Scip/QelScipVersion.h"

#include "Scip/QelScip.h"

namespace {

constexpr QelUint kCommandVersion = 1;

}  // namespace

QelUint QelScipGetVersion() { return kCommandVersion; }

QelBool QelScipPacketIsVersionSupported(const QelScipPacket* packet) {
  const QelUint* version = QelScipPacketAttrsGetVersion(QelScipPacketGetAttributes(packet));
  return version != nullptr && *version == kCommandVersion;
}
