#include "Session/QelSessionReasons.h"

namespace {

template <QelSizeT N>
const char* NameOf(const char* const (&names)[N], QelInt value) {
  return value >= 0 && static_cast<QelSizeT>(value) < N ? names[value] : "?";
}

}  // namespace

const char* QelSessionResponseToString(QelSessionResponse response) {
  static const char* const kNames[] = {
      "OK", "Unauthorized", "Busy", "Glare", "Shutting down", "Out of resources", "Miscellaneous error",
  };
  return NameOf(kNames, response);
}

const char* QelSessionTerminateReasonToString(QelSessionTerminateReason reason) {
  static const char* const kNames[] = {
      "Connection failure",
      "No response",
      "Protocol violation",
      "Unauthorized",
      "Remote is busy",
      "Rejected due to glare",
      "Remote reject",
      "Remote terminated",
      "Expired",
      "Miscellaneous local error",
      "Miscellaneous remote error",
      "Terminate completed",
  };
  return NameOf(kNames, reason);
}
