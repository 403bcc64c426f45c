#include "Net/Private/QelUdpPorts.h"

#include "Net/Private/QelNetLog.h"
#include "Os/QelRandom.h"

#include <netinet/in.h>
#include <sys/socket.h>

namespace qel::net {
namespace {

enum class Parity { kAny, kEven, kOdd };

// The outcome of one try: the port tried or bound (0 when none) and whether it
// was chosen at random.
struct Try {
  QelInt status = QEL_SOCKETSTATUS_Ok;
  QelUint port = 0;
  bool random = false;
};

bool HasParity(QelUint port, Parity parity) {
  return parity == Parity::kAny || (port % 2 == 0) == (parity == Parity::kEven);
}

QelUint ForceParity(QelUint port, Parity parity) {
  if (parity == Parity::kEven) return port & ~1u;
  if (parity == Parity::kOdd) return port | 1u;
  return port;
}

// Opens, binds and reads back the local port of one socket on the port given.
QelInt OpenOnPort(QelSocket* socket, const QelSocketAddress* address, QelUint16 port, QelUint* bound) {
  QelSocketAddress local = *address;
  local.port = port;
  *bound = port;
  if (QelSocketConstruct(socket, address->address.family, SOCK_DGRAM, IPPROTO_UDP) == nullptr) {
    return QEL_SOCKETSTATUS_MiscError;
  }
  QelInt status = QelSocketBind(socket, &local);
  if (status != QEL_SOCKETSTATUS_Ok) {
    QelSocketDestruct(socket);
    return status;
  }
  status = QelSocketSetNonBlocking(socket);
  if (status != QEL_SOCKETSTATUS_Ok) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "Unable to set socket nonblocking: %s",
                QelSocketStatusToString(status));
    QelSocketDestruct(socket);
    return status;
  }
  status = QelSocketGetLocalAddress(socket, &local);
  if (status != QEL_SOCKETSTATUS_Ok) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "Unable to obtain socket local address: %s",
                QelSocketStatusToString(status));
    QelSocketDestruct(socket);
    *bound = 0;
    return status;
  }
  *bound = local.port;
  return QEL_SOCKETSTATUS_Ok;
}

Try OpenSocketOnce(QelSocket* socket, const QelSocketAddress* address, QelUint low, QelUint high, Parity parity) {
  Try result;
  QelUint port = address->port;
  bool systemChooses = false;
  if (port == 0 && low == high) {
    port = low;
  } else if (port == 0 && low == 0 && high == 65535) {
    systemChooses = true;
    result.random = true;
  } else if (port == 0) {
    if (low == 0) low = 1;
    QelUint16 r = 0;
    if (!QelRandomGetBytes(&r, sizeof r)) {
      QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "Unable to get random local port");
      result.status = QEL_SOCKETSTATUS_MiscError;
      return result;
    }
    port = ForceParity(low + r % (high - low + 1), parity);
    result.random = true;
  }
  result.status = OpenOnPort(socket, address, static_cast<QelUint16>(port), &result.port);
  if (result.status == QEL_SOCKETSTATUS_Ok && systemChooses && !HasParity(result.port, parity)) {
    QelSocketDestruct(socket);
    result.status = QEL_SOCKETSTATUS_MiscError;
  }
  return result;
}

QelUint CountWithParity(QelUint low, QelUint high, Parity parity) {
  if (high < low) return 0;
  const QelUint all = high - low + 1;
  if (parity == Parity::kAny) return all;
  return HasParity(low, parity) ? (all + 1) / 2 : all / 2;
}

// The next fixed candidate after a port, wrapping from above high to the first
// port of the parity at low.
QelUint NextCandidate(QelUint port, QelUint low, QelUint high, Parity parity) {
  QelUint next = HasParity(port + 1, parity) ? port + 1 : port + 2;
  if (next > high) next = HasParity(low, parity) ? low : low + 1;
  return next;
}

Try OpenSocketInRange(QelSocket* socket, const QelSocketAddress* address, QelUint low, QelUint high, Parity parity) {
  Try result = OpenSocketOnce(socket, address, low, high, parity);
  if (result.status == QEL_SOCKETSTATUS_Ok || result.port == 0 || !result.random) return result;
  const QelUint tries = CountWithParity(low == 0 ? 1 : low, high, parity);
  QelUint candidate = result.port;
  for (QelUint i = 0; i < (tries < kUdpMaxPortTries ? tries : kUdpMaxPortTries); ++i) {
    candidate = NextCandidate(candidate, low == 0 ? 1 : low, high, parity);
    QelSocketAddress fixed = *address;
    fixed.port = static_cast<QelUint16>(candidate);
    result.status = OpenOnPort(socket, &fixed, fixed.port, &result.port);
    if (result.status == QEL_SOCKETSTATUS_Ok || result.port == 0) return result;
  }
  return result;
}

}  // namespace

QelInt UdpOpenSocket(QelSocket* socket, const QelSocketAddress* address, QelUint16 low, QelUint16 high) {
  Try result = OpenSocketInRange(socket, address, low, high, Parity::kAny);
  if (result.status != QEL_SOCKETSTATUS_Ok && address->port == 0 && low == 0 && high == 65535) {
    result = OpenSocketInRange(socket, address, kUdpFallbackLow, 65535, Parity::kAny);
  }
  return result.status;
}

namespace {

unsigned LocalPort(QelSocket* socket) {
  QelSocketAddress local{};
  QelSocketGetLocalAddress(socket, &local);
  return local.port;
}

bool OpenExplicitPair(QelSocket* first, QelSocket* second, const QelSocketAddress* firstAddress,
                      const QelSocketAddress* secondAddress, QelUint16 low, QelUint16 high, QelInt* status1,
                      QelInt* status2) {
  *status1 = UdpOpenSocket(first, firstAddress, low, high);
  if (*status1 != QEL_SOCKETSTATUS_Ok) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "Unable to open receive socket 1.");
    return false;
  }
  *status2 = UdpOpenSocket(second, secondAddress, low, high);
  if (*status2 != QEL_SOCKETSTATUS_Ok) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "Unable to open receive socket 2.");
    QelSocketDestruct(first);
    return false;
  }
  QEL_NET_LOG(QEL_LOGLEVEL_Debug, TransportCategory, "Selected port pair: {%u, %u}", LocalPort(first),
              LocalPort(second));
  return true;
}

enum class PairOutcome { kOpened, kFailed, kExhausted };

PairOutcome SearchPair(QelSocket* first, QelSocket* second, const QelSocketAddress* address, QelUint low, QelUint high,
                       QelInt* status1, QelInt* status2) {
  low = (low + 1) & ~1u;
  if (high % 2 == 0) high = high == 0 ? 0 : high - 1;
  const QelUint pairs = high >= low ? (high - low + 1) / 2 : 0;
  const QelUint tries = pairs < kUdpMaxPortTries ? pairs : kUdpMaxPortTries;
  QelUint candidate = 0;
  for (QelUint i = 0; i < tries; ++i) {
    Try one;
    if (i == 0) {
      one = OpenSocketOnce(first, address, low, high, Parity::kEven);
    } else {
      QelSocketAddress fixed = *address;
      fixed.port = static_cast<QelUint16>(candidate);
      one = OpenSocketOnce(first, &fixed, low, high, Parity::kAny);
    }
    *status1 = one.status;
    if (one.status != QEL_SOCKETSTATUS_Ok) {
      if (one.port == 0 || (i == 0 && !one.random)) {
        QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "Unable to open receive socket 1: %s.",
                    QelSocketStatusToString(one.status));
        return PairOutcome::kFailed;
      }
      if (one.port % 2 != 0) {
        QEL_NET_LOG(QEL_LOGLEVEL_Debug, TransportCategory, "Rejecting odd port %d for receive socket 1.",
                    static_cast<int>(one.port));
        candidate = one.port + 1;
      } else {
        QEL_NET_LOG(QEL_LOGLEVEL_Debug, TransportCategory, "Unable to open receive socket 1 on port %d: %s.",
                    static_cast<int>(one.port), QelSocketStatusToString(one.status));
        candidate = one.port + 2;
      }
    } else {
      QelSocketAddress next = *address;
      next.port = static_cast<QelUint16>(one.port + 1);
      QelUint secondPort = 0;
      *status2 = one.port < 65535 ? OpenOnPort(second, &next, next.port, &secondPort) : QEL_SOCKETSTATUS_AddressInUse;
      if (*status2 == QEL_SOCKETSTATUS_Ok) {
        QEL_NET_LOG(QEL_LOGLEVEL_Debug, TransportCategory, "Selected port pair: {%u, %u}", one.port, secondPort);
        return PairOutcome::kOpened;
      }
      QelSocketDestruct(first);
      if (one.port >= 65535 || secondPort == 0) {
        QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "Unable to open receive socket 2: %s.",
                    QelSocketStatusToString(*status2));
        return PairOutcome::kFailed;
      }
      QEL_NET_LOG(QEL_LOGLEVEL_Debug, TransportCategory, "Unable to open receive socket 2 on port %d: %s.",
                  static_cast<int>(secondPort), QelSocketStatusToString(*status2));
      candidate = one.port + 2;
    }
    if (candidate > high) candidate = low;
  }
  return PairOutcome::kExhausted;
}

}  // namespace

QelBool UdpOpenSocketPair(QelSocket* first, QelSocket* second, const QelSocketAddress* firstAddress,
                          const QelSocketAddress* secondAddress, QelUint16 low, QelUint16 high, QelInt* status1,
                          QelInt* status2) {
  *status1 = *status2 = QEL_SOCKETSTATUS_Ok;
  QelSocketAddress derived;
  if (secondAddress == nullptr || (firstAddress->port != 0 && secondAddress->port == 0)) {
    derived = *firstAddress;
    derived.port = firstAddress->port == 0 ? 0 : static_cast<QelUint16>(firstAddress->port + 1);
    secondAddress = &derived;
  }
  if (firstAddress->port != 0 || secondAddress->port != 0) {
    return OpenExplicitPair(first, second, firstAddress, secondAddress, low, high, status1, status2);
  }
  PairOutcome outcome = SearchPair(first, second, firstAddress, low, high, status1, status2);
  if (outcome == PairOutcome::kExhausted && low == 0 && high == 65535) {
    outcome = SearchPair(first, second, firstAddress, kUdpFallbackLow, 65535, status1, status2);
  }
  if (outcome == PairOutcome::kOpened) return true;
  if (outcome == PairOutcome::kExhausted) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "Unable to assign local port pair: %s.",
                QelSocketStatusToString(*status1 != 0 ? *status1 : *status2));
    if (*status1 == 0 && *status2 == 0) *status1 = QEL_SOCKETSTATUS_MiscError;
  }
  return false;
}

}  // namespace qel::net
