#include "Ice/QelIceLocalCandidate.h"

#include "Ice/Private/QelIceLog.h"
#include "Net/QelTransportCalls.h"
#include "Os/QelElementTraits.h"
#include "Os/QelListDefine.h"
#include "Os/QelTimeInline.h"

template <>
struct qel::ElementTraits<QelIceLocalCandidate> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelIceLocalCandidate* destination, const QelIceLocalCandidate* source) {
    return QelIceLocalCandidateConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelIceLocalCandidate* destination, const QelIceLocalCandidate* source) {
    QelIceLocalCandidate copy;
    if (QelIceLocalCandidateConstructCopy(&copy, source) == nullptr) return false;
    QelIceLocalCandidateDestruct(destination);
    *destination = copy;
    return true;
  }
  static void Destruct(QelIceLocalCandidate* candidate) { QelIceLocalCandidateDestruct(candidate); }
};

QEL_LIST_DEFINE(QelIceLocalCandidate)

namespace {

// Above this, destroying a host socket is worth an ERROR record.
constexpr QelTime kSlowSocketDestruct = 10'000'000;

void ClearOwnership(QelIceLocalCandidate* candidate) {
  candidate->link.socket = nullptr;
  candidate->reflexive.hostCandidate = nullptr;
  candidate->reflexive.request.kind = QEL_ICEREQUESTKIND_None;
  candidate->reflexive.request.transactionId = QelDataBuffer{};
  candidate->reflexive.request.candidate = candidate;
  candidate->reflexive.request.pair = nullptr;
  candidate->reflexive.context.use = QEL_ICECONNECTIONUSE_None;
  candidate->reflexive.context.sent = 0;
  candidate->reflexive.context.candidate = candidate;
  candidate->reflexive.context.pair = nullptr;
  candidate->reflexive.keepAliveTimerConstructed = 0;
  candidate->reflexive.guardConstructed = 0;
  candidate->peerReflexive.pair = nullptr;
  candidate->nat64Lookup = nullptr;
  candidate->nat64Answered = 0;
  candidate->inert = 1;
  candidate->inProgress = 0;
}

void StopHost(QelIceLocalCandidate* candidate) {
  QelStunEndpointStop(&candidate->host.endpoint);
  if (candidate->nat64Lookup != nullptr) {
    QelBool delivered = false;
    QelHostRequestCancel(candidate->nat64Lookup, &delivered);
  }
}

void DestroyHost(QelIceLocalCandidate* candidate) {
  StopHost(candidate);
  QelStunEndpointDestruct(&candidate->host.endpoint);
  QelTransportSocketBase* socket = candidate->link.socket;
  if (socket != nullptr) {
    QelTime start = QelTimeGetCurrentMonotonicTime();
    QelTransportDestroySocket(candidate->address.plugIn, socket);
    QelTime took = QelTimeGetCurrentMonotonicTime() - start;
    const QelString* foundation = QelTransportAddressGetFoundation(&candidate->address);
    char text[QEL_SOCKETADDRESS_STRING_SIZE];
    QelTransportAddressGetAddressAsStr(&candidate->address, text, sizeof text);
    QEL_ICE_LOG(
        took > kSlowSocketDestruct ? QEL_LOGLEVEL_Error : QEL_LOGLEVEL_Debug,
        "Destruct of %s ICE host socket %s on %s took %f ms", QelTransportGetPlugInName(candidate->address.plugIn),
        foundation != nullptr ? QelStringCStr(foundation) : "[no foundation]", text, static_cast<double>(took) / 1e6);
  }
  if (candidate->nat64Lookup != nullptr) QelHostRequestRelease(candidate->nat64Lookup);
  candidate->nat64Lookup = nullptr;
}

void DestroyReflexive(QelIceLocalCandidate* candidate) {
  QelStunEndpoint* endpoint =
      candidate->reflexive.hostCandidate != nullptr ? &candidate->reflexive.hostCandidate->host.endpoint : nullptr;
  if (candidate->reflexive.request.kind != QEL_ICEREQUESTKIND_None && endpoint != nullptr) {
    QelStunEndpointStopRequest(endpoint, &candidate->reflexive.request.transactionId);
  }
  QelDataBufferDestruct(&candidate->reflexive.request.transactionId);
  candidate->reflexive.request.kind = QEL_ICEREQUESTKIND_None;
  if (candidate->link.serverConnection != nullptr && endpoint != nullptr) {
    QelStunEndpointCloseConnection(endpoint, candidate->link.serverConnection);
  }
  candidate->link.serverConnection = nullptr;
  candidate->reflexive.context.use = QEL_ICECONNECTIONUSE_Closed;
  if (candidate->reflexive.keepAliveTimerConstructed) QelTimerDestruct(&candidate->reflexive.keepAliveTimer);
  candidate->reflexive.keepAliveTimerConstructed = 0;
  if (candidate->reflexive.guardConstructed) {
    QelCallbackGuardDisable(&candidate->reflexive.context.guard);
    QelCallbackGuardDestruct(&candidate->reflexive.context.guard);
  }
  candidate->reflexive.guardConstructed = 0;
}

}  // namespace

QelIceLocalCandidate* QelIceLocalCandidateConstruct(QelIceLocalCandidate* candidate, const QelTransportAddress* address,
                                                    QelUint component, QelAllocator* allocator) {
  if (QelTransportAddressConstructCopy(&candidate->address, address) == nullptr) return nullptr;
  candidate->component = component;
  candidate->instance = QelWeakPtr_QelIceStreamInstance{};
  ClearOwnership(candidate);
  candidate->addressIndex = 0;
  QelVector_QelNat64PrefixConstructDefault(&candidate->nat64Prefixes, allocator);
  candidate->relayedHost = 0;
  candidate->defaultPreference = 0;
  return candidate;
}

QelIceLocalCandidate* QelIceLocalCandidateConstructCopy(QelIceLocalCandidate* candidate,
                                                        const QelIceLocalCandidate* source) {
  if (QelIceLocalCandidateConstruct(candidate, &source->address, source->component, source->nat64Prefixes.allocator) ==
      nullptr) {
    return nullptr;
  }
  QelWeakPtr_QelIceStreamInstanceConstructCopy(&candidate->instance, &source->instance);
  candidate->addressIndex = source->addressIndex;
  candidate->relayedHost = source->relayedHost;
  candidate->inProgress = source->inProgress;
  candidate->defaultPreference = source->defaultPreference;
  candidate->reflexive.hostCandidate = source->reflexive.hostCandidate;
  candidate->peerReflexive.pair = source->peerReflexive.pair;
  if (QelIceLocalCandidateIsPeerReflexive(source)) candidate->link.base = source->link.base;
  return candidate;
}

void QelIceLocalCandidateDestruct(QelIceLocalCandidate* candidate) {
  if (!candidate->inert) {
    if (QelIceLocalCandidateIsHost(candidate)) {
      DestroyHost(candidate);
    } else if (QelIceLocalCandidateIsServerReflexive(candidate)) {
      DestroyReflexive(candidate);
    }
  }
  QelVector_QelNat64PrefixDestruct(&candidate->nat64Prefixes);
  QelWeakPtr_QelIceStreamInstanceDestruct(&candidate->instance);
  QelTransportAddressDestruct(&candidate->address);
}

QelBool QelIceLocalCandidateIsHost(const QelIceLocalCandidate* candidate) {
  if (candidate->relayedHost) return true;
  const QelUint* type = QelTransportAddressGetType(&candidate->address);
  return type != nullptr && *type == QEL_TRANSPORTADDRESSTYPE_Host;
}

QelBool QelIceLocalCandidateIsServerReflexive(const QelIceLocalCandidate* candidate) {
  const QelUint* type = QelTransportAddressGetType(&candidate->address);
  return type != nullptr && *type == QEL_TRANSPORTADDRESSTYPE_Srflx && !candidate->relayedHost;
}

QelBool QelIceLocalCandidateIsPeerReflexive(const QelIceLocalCandidate* candidate) {
  const QelUint* type = QelTransportAddressGetType(&candidate->address);
  return type != nullptr && *type == QEL_TRANSPORTADDRESSTYPE_Prflx;
}

QelIceCandidateState QelIceLocalCandidateGetState(const QelIceLocalCandidate* candidate) {
  return static_cast<QelIceCandidateState>(QelTransportAddressGetState(&candidate->address));
}

QelStunEndpoint* QelIceLocalCandidateGetEndpoint(QelIceLocalCandidate* candidate) {
  if (QelIceLocalCandidateIsHost(candidate)) return &candidate->host.endpoint;
  if (QelIceLocalCandidateIsPeerReflexive(candidate) && candidate->link.base != nullptr) {
    return &candidate->link.base->host.endpoint;
  }
  if (candidate->reflexive.hostCandidate != nullptr) return &candidate->reflexive.hostCandidate->host.endpoint;
  return nullptr;
}
