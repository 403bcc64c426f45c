#include "Net/QelSocketStatus.h"

#include "Net/Private/QelNetLog.h"

#include <cerrno>

namespace {

const char* const kStatusTexts[] = {
    "OK",
    "Not initialized",
    "Family not supported",
    "Socket type not supported",
    "Protocol not supported",
    "Address in use",
    "Address not available",
    "Would block",
    "In progress",
    "Network down",
    "Network unreachable",
    "Host down",
    "Host unreachable",
    "Connection timed out",
    "Connection refused",
    "Not connected",
    "Invalid socket",
    "Socket shut down",
    "Message too big",
    "Connection reset",
    "Connection aborted",
    "Not enough memory",
    "Interrupted",
    "No buffer space",
    "Permission denied",
    "Too many open sockets",
    "No such socket exists",
    "Protocol option not supported",
    "Miscellaneous error",
};

}  // namespace

const char* QelSocketStatusToString(QelInt status) {
  if (status < 0 || status >= QEL_SOCKETSTATUS_MiscError) return kStatusTexts[QEL_SOCKETSTATUS_MiscError];
  return kStatusTexts[status];
}

QelSocketStatus QelSocketErrorCodeToStatus(int errorCode) {
  switch (errorCode) {
    case 0: return QEL_SOCKETSTATUS_Ok;
    case ENOMEM: return QEL_SOCKETSTATUS_NotEnoughMemory;
    case EINTR: return QEL_SOCKETSTATUS_Interrupted;
    case EACCES:
    case EPERM: return QEL_SOCKETSTATUS_PermissionDenied;
    case EMFILE:
    case ENFILE: return QEL_SOCKETSTATUS_TooManyOpenSockets;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return QEL_SOCKETSTATUS_WouldBlock;
    // A non-blocking connect answers EINPROGRESS; a repeated one EALREADY.
    case EINPROGRESS:
    case EALREADY: return QEL_SOCKETSTATUS_InProgress;
    case EBADF:
    case ENOTSOCK: return QEL_SOCKETSTATUS_InvalidSocket;
    case EMSGSIZE: return QEL_SOCKETSTATUS_MessageTooBig;
    case ENOPROTOOPT: return QEL_SOCKETSTATUS_ProtocolOptionNotSupported;
    case EPROTONOSUPPORT: return QEL_SOCKETSTATUS_ProtocolNotSupported;
    case ESOCKTNOSUPPORT:
    case EPROTOTYPE: return QEL_SOCKETSTATUS_SocketTypeNotSupported;
    case EAFNOSUPPORT:
    case EPFNOSUPPORT: return QEL_SOCKETSTATUS_FamilyNotSupported;
    case EADDRINUSE: return QEL_SOCKETSTATUS_AddressInUse;
    case EADDRNOTAVAIL: return QEL_SOCKETSTATUS_AddressNotAvailable;
    case ENETDOWN: return QEL_SOCKETSTATUS_NetworkDown;
    case ENETUNREACH: return QEL_SOCKETSTATUS_NetworkUnreachable;
    case ECONNABORTED: return QEL_SOCKETSTATUS_ConnectionAborted;
    case ECONNRESET: return QEL_SOCKETSTATUS_ConnectionReset;
    case ENOBUFS: return QEL_SOCKETSTATUS_NoBufferSpace;
    case ENOTCONN: return QEL_SOCKETSTATUS_NotConnected;
    // Sending after either side shut the stream down.
    case ESHUTDOWN:
    case EPIPE: return QEL_SOCKETSTATUS_SocketShutDown;
    case ETIMEDOUT: return QEL_SOCKETSTATUS_ConnectionTimedOut;
    case ECONNREFUSED: return QEL_SOCKETSTATUS_ConnectionRefused;
    case EHOSTDOWN: return QEL_SOCKETSTATUS_HostDown;
    case EHOSTUNREACH: return QEL_SOCKETSTATUS_HostUnreachable;
    default:
      QEL_NET_LOG(QEL_LOGLEVEL_Debug, TransportCategory, "Unmapped socket error code %d", errorCode);
      return QEL_SOCKETSTATUS_MiscError;
  }
}

QelSocketStatus QelSocketGetLastStatus(void) { return QelSocketErrorCodeToStatus(errno); }
