#include "Rtp/QelSrtpErrors.h"

namespace {

// Indexed by status; libsrtp's codes from 25 on have no text here.
constexpr const char* kNames[] = {
    "nothing to report",
    "unspecified failure",
    "unsupported parameter",
    "couldn't allocate memory",
    "couldn't deallocate properly",
    "couldn't initialize",
    "can't process as much data as requested",
    "authentication failure",
    "cipher failure",
    "replay check failed (bad index)",
    "replay check failed (index too old)",
    "algorithm failed test routine",
    "unsupported operation",
    "no appropriate context found",
    "unable to perform desired validation",
    "can't use key any more",
    "error in use of socket",
    "error in use POSIX signals",
    "nonce check failed",
    "couldn't read data",
    "couldn't write data",
    "error parsing data",
    "error encoding data",
    "error while using semaphores",
    "error while using pfkey",
};

}  // namespace

const char* SrtpErrorName(srtp_err_status_t status) {
  const auto index = static_cast<unsigned>(status);
  return index < sizeof kNames / sizeof kNames[0] ? kNames[index] : "unknown libsrtp error";
}
