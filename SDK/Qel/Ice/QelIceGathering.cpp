// Gathering: sockets on every interface address, the paced start of the
// candidates that need a request (server-reflexive, relayed host), the
// STUN server's answers and keep-alives, NAT64 discovery and the progress
// report that ends gathering.
#include "Ice/Private/QelIceCheckList.h"
#include "Ice/Private/QelIceChecking.h"
#include "Ice/Private/QelIceLog.h"
#include "Ice/Private/QelIceStreamInternal.h"
#include "Net/QelTransportCalls.h"

#include <atomic>

namespace {

using namespace qel::ice;

// The name whose IPv6 addresses reveal a NAT64 prefix.
constexpr const char* kNat64DiscoveryName = "ipv4only.arpa";

QelUint IceGatheringModeOf(const QelTransportAddress* address) {
  const QelUint* mode = QelTransportAddressGetConnectionMode(address);
  return mode != nullptr ? *mode : 0;
}

QelBool SameSocketAddress(const QelSocketAddress* a, const QelSocketAddress* b) {
  return a != nullptr && b != nullptr && QelSocketAddressEqual(a, b);
}

// The relayed socket's whole local address becomes the candidate's: its
// related address (where the relay saw us) and the transport's data about
// its server travel with the candidate, which keeps its own foundation,
// mode, state and default mark until it completes. On failure the candidate's
// address keeps at least its state.
QelBool TakeRelayedLocalAddress(QelIceLocalCandidate* candidate, const QelTransportAddress* local,
                                QelAllocator* allocator) {
  QelTransportAddress* own = &candidate->address;
  const QelUint state = QelTransportAddressGetState(own);
  QelTransportAddress taken;
  if (QelTransportAddressConstructCopy(&taken, local) == nullptr) return false;
  QelTransportAddressSetType(&taken, QEL_TRANSPORTADDRESSTYPE_Host);
  QelTransportAddressSetState(&taken, state);
  QelTransportAddressSetDefaultCandidate(&taken, QelTransportAddressGetDefaultCandidate(own));
  if (IceGatheringModeOf(own) != 0) QelTransportAddressSetConnectionMode(&taken, IceGatheringModeOf(own));
  const QelString* foundation = QelTransportAddressGetFoundation(own);
  QelBool assigned =
      foundation == nullptr || QelTransportAddressSetFoundation(&taken, QelStringCStr(foundation), allocator);
  assigned = assigned && QelTransportAddressAssign(own, &taken) != nullptr;
  QelTransportAddressDestruct(&taken);
  if (!assigned) QelTransportAddressSetState(own, state);
  return assigned;
}

void ApplySocketPrecedence(QelIceComponent* component, QelTransportSocketBase* socket) {
  if (component->precedenceSet && socket->table->SetPrecedence != nullptr) {
    socket->table->SetPrecedence(socket, static_cast<QelInt>(component->precedence));
  }
}

void CloseServerContext(QelIceLocalCandidate* candidate) {
  QelStunEndpoint* endpoint = QelIceLocalCandidateGetEndpoint(candidate);
  candidate->reflexive.context.use = QEL_ICECONNECTIONUSE_Closed;
  if (candidate->link.serverConnection != nullptr && endpoint != nullptr) {
    QelStunEndpointCloseConnection(endpoint, candidate->link.serverConnection);
  }
  candidate->link.serverConnection = nullptr;
}

// How a STUN exchange for a server-reflexive candidate ended: "<exchange> for
// candidate <address> of component <n> of stream <p>, instance <n> <outcome>".
void LogExchangeOutcome(const char* exchange, QelIceMediaStream* stream, const QelIceStreamInstance* instance,
                        const QelIceLocalCandidate* candidate, const char* outcome) {
  char text[QEL_SOCKETADDRESS_STRING_SIZE];
  QelTransportAddressGetAddressAsStr(&candidate->address, text, sizeof text);
  QEL_ICE_LOG(QEL_LOGLEVEL_Debug, "%s for candidate %s of component %lu of stream %p, instance %zu %s", exchange, text,
              static_cast<unsigned long>(candidate->component), static_cast<void*>(stream),
              static_cast<QelSizeT>(instance->instanceNumber), outcome);
}

// Removes every candidate of the component added after `mark` (the node that
// was last before this socket's candidates).
void RemoveCandidatesAfter(QelIceStreamInstance* instance, QelIceComponent* component,
                           QelListNode_QelIceLocalCandidate* mark) {
  QelListNode_QelIceLocalCandidate* end = QelList_QelIceLocalCandidateEnd(&component->localCandidates);
  while (reinterpret_cast<QelListNode_QelIceLocalCandidate*>(component->localCandidates.head.prev) != mark) {
    QelListNode_QelIceLocalCandidate* last =
        reinterpret_cast<QelListNode_QelIceLocalCandidate*>(component->localCandidates.head.prev);
    if (last == end) break;
    RemoveLocalCandidate(instance, &last->element);
  }
}

QelBool AddStaticMappings(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceLocalCandidate* host) {
  QelIceMultimediaSession* session = SessionOf(stream);
  QelIceSessionOptions* options = &session->options;
  QelUint staticIndex = 0;
  if (options->staticMappingCallback != nullptr) {
    QelVector_QelTransportAddress mapped;
    QelVector_QelTransportAddressConstructDefault(&mapped, instance->allocator);
    if (!options->staticMappingCallback(&host->address, &mapped, options->staticMappingUserData)) {
      QelVector_QelTransportAddressDestruct(&mapped);
      QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Application callback for static mapping addresses returned failure.");
      return false;
    }
    for (const QelTransportAddress* external = mapped.begin; external != mapped.end; ++external, ++staticIndex) {
      if (AddLocalStaticMappingCandidate(stream, instance, host, external, staticIndex) == nullptr) {
        QelVector_QelTransportAddressDestruct(&mapped);
        QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not add ICE local static mapping candidate");
        return false;
      }
    }
    QelVector_QelTransportAddressDestruct(&mapped);
  }
  const QelSocketAddress* hostAddress = QelTransportAddressGetSocketAddress(&host->address);
  for (const QelIceStaticMapping* mapping = options->staticMappings.begin; mapping != options->staticMappings.end;
       ++mapping) {
    const QelSocketAddress* internal = QelTransportAddressGetSocketAddress(&mapping->internal);
    const QelSocketAddress* external = QelTransportAddressGetSocketAddress(&mapping->external);
    QelBool sameTransport = SameAddressType(mapping->internal.plugIn, host->address.plugIn);
    if (!sameTransport || internal == nullptr || external == nullptr ||
        !QelIpAddressEqual(&internal->address, &hostAddress->address)) {
      continue;
    }
    QelSocketAddress withPort;
    QelSocketAddressCopyWithPort(&withPort, external, hostAddress->port);
    QelTransportAddress address;
    if (QelTransportAddressConstructFromSocketAddress(&address, mapping->external.plugIn, &withPort) == nullptr) {
      return false;
    }
    QelIceLocalCandidate* added = AddLocalStaticMappingCandidate(stream, instance, host, &address, staticIndex);
    QelTransportAddressDestruct(&address);
    if (added == nullptr) {
      QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not add ICE local static mapping candidate");
      return false;
    }
  }
  return true;
}

QelBool ConstructLocalCandidatesForInterface(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                             const QelTransportAddress* address, QelUint interfaceIndex,
                                             QelBool defaultPreference, QelUint connectionMode) {
  QelTransport* transport = address->plugIn;
  char text[QEL_SOCKETADDRESS_STRING_SIZE];
  QelTransportAddressGetAddressAsStr(address, text, sizeof text);
  QelUint count = instance->activeComponentCount;
  for (QelUint id = 1; id <= count;) {
    QelTransportSocketBase* sockets[2] = {nullptr, nullptr};
    QelUint opened = count - id + 1 >= 2 ? 2 : 1;
    if (opened == 2) {
      QelInt status1 = 0;
      QelInt status2 = 0;
      QelBool ok = false;
      if (transport->table->CreateSocketPair != nullptr) {
        ok = QelTransportCreateSocketPair(transport, address, address, &sockets[0], &sockets[1], &status1, &status2);
      } else {
        sockets[0] = QelTransportCreateSocket(transport, address, &status1);
        if (sockets[0] != nullptr) {
          sockets[1] = QelTransportCreateSocket(transport, address, &status2);
          if (sockets[1] == nullptr) {
            QelTransportDestroySocket(transport, sockets[0]);
            sockets[0] = nullptr;
          }
        }
        ok = sockets[1] != nullptr;
      }
      if (!ok) {
        QEL_ICE_LOG(QEL_LOGLEVEL_Error,
                    "ICE media stream %p, instance %zu: could not bind sockets for interface %zu (%s/%s) ICE "
                    "components %zu and %zu: status codes %d / %d",
                    static_cast<void*>(stream), static_cast<QelSizeT>(instance->instanceNumber),
                    static_cast<QelSizeT>(interfaceIndex), QelTransportGetPlugInName(transport), text,
                    static_cast<QelSizeT>(id), static_cast<QelSizeT>(id + 1), static_cast<int>(status1),
                    static_cast<int>(status2));
        return false;
      }
    } else {
      QelInt status = 0;
      sockets[0] = QelTransportCreateSocket(transport, address, &status);
      if (sockets[0] == nullptr) {
        QEL_ICE_LOG(QEL_LOGLEVEL_Error,
                    "ICE media stream %p, instance %zu: could not bind socket for interface %zu (%s/%s) ICE "
                    "component %zu: status code %d",
                    static_cast<void*>(stream), static_cast<QelSizeT>(instance->instanceNumber),
                    static_cast<QelSizeT>(interfaceIndex), QelTransportGetPlugInName(transport), text,
                    static_cast<QelSizeT>(id), static_cast<int>(status));
        return false;
      }
    }
    QelBool failed = false;
    for (QelUint i = 0; i < opened; ++i) {
      QelBool took = false;
      if (!failed && SetUpCandidatesForBoundSocket(stream, instance, id + i, transport, sockets[i], defaultPreference,
                                                   connectionMode, &took)) {
        continue;
      }
      failed = true;
      if (!took) QelTransportDestroySocket(transport, sockets[i]);
    }
    if (failed) return false;
    id += opened;
  }
  return true;
}

void StartServerReflexiveCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                   QelIceLocalCandidate* candidate) {
  QelIceLocalCandidate* host = candidate->reflexive.hostCandidate;
  const QelSocketAddress* hostAddress = QelTransportAddressGetSocketAddress(&host->address);
  const QelSocketAddress* server = nullptr;
  if (hostAddress->address.family == QEL_ADDRESSFAMILY_IPv4 && instance->hasStunServerIpv4) {
    server = &instance->stunServerIpv4;
  } else if (hostAddress->address.family == QEL_ADDRESSFAMILY_IPv6 && instance->hasStunServerIpv6) {
    server = &instance->stunServerIpv6;
  }
  if (server == nullptr) {
    FailCandidate(instance, candidate);
    return;
  }
  QelTransportAddress destination;
  if (QelTransportAddressConstructFromSocketAddress(&destination, host->address.plugIn, server) == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct transport address for STUN server");
    FailCandidate(instance, candidate);
    return;
  }
  QelInt state = 0;
  QelInt status = 0;
  candidate->reflexive.context.use = QEL_ICECONNECTIONUSE_ServerBinding;
  candidate->link.serverConnection = QelStunEndpointOpenConnection(&host->host.endpoint, &destination, nullptr,
                                                                   &candidate->reflexive.context, &state, &status);
  QelTransportAddressDestruct(&destination);
  if (candidate->link.serverConnection == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not open connection to STUN server: status code %d",
                static_cast<int>(status));
    candidate->reflexive.context.use = QEL_ICECONNECTIONUSE_Closed;
    FailCandidate(instance, candidate);
    return;
  }
  QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, candidate->component);
  if (component->precedenceSet && candidate->link.serverConnection->transportConnection != nullptr) {
    QelTransportConnectionSetPrecedence(candidate->link.serverConnection->transportConnection,
                                        static_cast<QelInt>(component->precedence));
  }
  QelStunTransactionStatus sendStatus;
  if (!SendBindingRequest(stream, instance, &host->host.endpoint, candidate->link.serverConnection,
                          &candidate->reflexive.request, QEL_ICEREQUESTKIND_ServerBinding, candidate, nullptr, nullptr,
                          nullptr, 0, false, false, false, &sendStatus)) {
    if (sendStatus == QEL_STUNTRANSACTIONSTATUS_SendFailed) {
      QEL_ICE_LOG(QEL_LOGLEVEL_Info, "Could not send binding request to STUN server: network error");
    } else {
      QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not send binding request to STUN server: status %d",
                  static_cast<int>(sendStatus));
    }
    FailCandidate(instance, candidate);
    CloseServerContext(candidate);
    return;
  }
  candidate->reflexive.context.sent = 1;
  SetCandidateState(instance, candidate, QEL_ICECANDIDATESTATE_Pending, true);
}

void StartRelayedHostCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                               QelIceLocalCandidate* candidate) {
  QelBool atOnce = false;
  QelInt status = 0;
  if (!QelStunEndpointStart(&candidate->host.endpoint, &atOnce, &status)) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not start STUN endpoint for ICE relayed host candidate: status code %d",
                static_cast<int>(status));
    FailCandidate(instance, candidate);
    return;
  }
  if (atOnce) {
    FinishRelayedHostCandidate(stream, instance, candidate, true, 0);
  } else {
    SetCandidateState(instance, candidate, QEL_ICECANDIDATESTATE_Pending, true);
  }
}

// The candidate took the mapped address and is valid, with its keep-alive.
QelBool BecomeValidServerReflexive(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                   QelIceLocalCandidate* candidate) {
  if (!candidate->reflexive.keepAliveTimerConstructed) {
    QelTimerConstruct(&candidate->reflexive.keepAliveTimer, QelIceMediaStreamDoStunKeepalive, candidate,
                      SessionOf(stream)->timerManager);
    candidate->reflexive.keepAliveTimerConstructed = 1;
  }
  if (!QelTimerStart(&candidate->reflexive.keepAliveTimer, SessionOf(stream)->keepAliveInterval)) return false;
  SetCandidateState(instance, candidate, QEL_ICECANDIDATESTATE_Valid, false);
  return true;
}

// A valid candidate of the component with the same transport type and address.
QelIceLocalCandidate* FindValidWithAddress(QelIceComponent* component, const QelIceLocalCandidate* candidate,
                                           const QelSocketAddress* address) {
  for (QelListNode_QelIceLocalCandidate* node = QelList_QelIceLocalCandidateBegin(&component->localCandidates);
       node != QelList_QelIceLocalCandidateEnd(&component->localCandidates);
       node = QelList_QelIceLocalCandidateNext(node)) {
    QelIceLocalCandidate* other = &node->element;
    if (other == candidate || QelIceLocalCandidateGetState(other) != QEL_ICECANDIDATESTATE_Valid) continue;
    if (!SameAddressType(other->address.plugIn, candidate->address.plugIn)) continue;
    if (SameSocketAddress(QelTransportAddressGetSocketAddress(&other->address), address)) return other;
  }
  return nullptr;
}

}  // namespace

void QelIceMediaStreamDoStunKeepalive(QelTimer*, void* data) {
  auto* candidate = static_cast<QelIceLocalCandidate*>(data);
  QelSharedPtr_QelIceStreamInstance instance{};
  if (QelSharedPtr_QelIceStreamInstanceConstructFromWeakPtr(&instance, &candidate->instance) == nullptr) return;
  if (QelCallbackGuardEnter(&instance.object->guard)) {
    if (QelCallbackGuardEnter(&candidate->reflexive.context.guard)) {
      QelIceMediaStream* stream = instance.object->stream;
      {
        qel::MutexLock lock(&SessionOf(stream)->lock);
        if (candidate->reflexive.context.use != QEL_ICECONNECTIONUSE_Closed) {
          QelStunTransactionStatus status;
          if (!SendBindingRequest(stream, instance.object, QelIceLocalCandidateGetEndpoint(candidate),
                                  candidate->link.serverConnection, &candidate->reflexive.request,
                                  QEL_ICEREQUESTKIND_ServerKeepAlive, candidate, nullptr, nullptr, nullptr, 0, false,
                                  false, false, &status)) {
            if (status == QEL_STUNTRANSACTIONSTATUS_SendFailed) {
              QEL_ICE_LOG(QEL_LOGLEVEL_Info, "Could not send binding keepalive to STUN server: network error");
            } else {
              QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not send binding keepalive to STUN server: status %d",
                          static_cast<int>(status));
            }
            FailCandidate(instance.object, candidate);
            CloseServerContext(candidate);
          }
        }
      }
      QelCallbackGuardLeave(&candidate->reflexive.context.guard);
    }
    QelCallbackGuardLeave(&instance.object->guard);
  }
  DropInstance(&instance);
}

namespace {

// Prefixes from an answer; the caller holds the lock. True when some were found.
bool TakeNat64Answer(QelIceLocalCandidate* host, const QelHost* result) {
  if (result == nullptr || !QelHostFindNat64Prefixes(result, &host->nat64Prefixes)) return false;
  QEL_ICE_LOG(QEL_LOGLEVEL_Debug, "NAT64 prefixes computed, %zu prefixes",
              static_cast<QelSizeT>(host->nat64Prefixes.end - host->nat64Prefixes.begin));
  return true;
}

// Prefixes learnt while checks already run: the check lists were formed
// without them, so the candidate's NAT64 pairs are added now.
void PairThroughNewPrefixes(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceLocalCandidate* host) {
  if (instance->checkingState != QEL_ICEPROGRESS_Running) return;
  if (!FormChecksForLocalCandidate(stream, instance, host, true)) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not pair ICE host candidate through its NAT64 prefixes");
  }
  if (HasPendingChecks(instance)) QelIceMultimediaSessionSetStreamChecking(SessionOf(stream), stream, true);
}

}  // namespace

namespace {

std::atomic<void (*)(qel::ice::Seam)> seamHook{nullptr};

}  // namespace

namespace qel::ice {

void SetSeam(void (*seam)(Seam)) { seamHook.store(seam); }

void PassSeam(Seam point) {
  if (void (*seam)(Seam) = seamHook.load()) seam(point);
}

}  // namespace qel::ice

void QelIceMediaStreamNat64ResolutionCompleted(QelHostRequest* request, void* data, QelInt status,
                                               const QelHost* result, QelInt) {
  auto* host = static_cast<QelIceLocalCandidate*>(data);
  QelSharedPtr_QelIceStreamInstance instance{};
  if (QelSharedPtr_QelIceStreamInstanceConstructFromWeakPtr(&instance, &host->instance) == nullptr) return;
  if (!QelCallbackGuardEnter(&instance.object->guard)) {
    DropInstance(&instance);
    return;
  }
  QelIceMediaStream* stream = instance.object->stream;
  QelBool wasGathering = false;
  {
    qel::MutexLock lock(&SessionOf(stream)->lock);
    wasGathering = instance.object->gatheringState == QEL_ICEPROGRESS_Running;
    if (status == 0 && TakeNat64Answer(host, result)) PairThroughNewPrefixes(stream, instance.object, host);
    // A lookup already taken by a cancel is counted there.
    if (host->nat64Lookup == request && !host->nat64Answered) {
      --QelIceStreamInstanceGetComponent(instance.object, host->component)->resolvingCount;
      host->nat64Answered = 1;
    }
  }
  ReportProgress(stream, &instance, wasGathering);
  QelCallbackGuardLeave(&instance.object->guard);
  PassSeam(Seam::Nat64Reported);
  DropInstance(&instance);
}

namespace qel::ice {

QelBool ConstructLocalCandidates(QelIceMediaStream* stream, QelIceStreamInstance* instance) {
  QelBool any = false;
  QelBool defaultTaken = false;
  QelUint index = 0;
  for (const QelTransportAddress* address = stream->interfaces.begin; address != stream->interfaces.end;
       ++address, ++index) {
    QelBool preferred = !defaultTaken && QelTransportAddressGetDefaultCandidate(address);
    if (preferred) defaultTaken = true;
    if (ConstructLocalCandidatesForAddress(stream, instance, address, index, preferred)) any = true;
  }
  return any;
}

QelBool ConstructLocalCandidatesForAddress(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                           const QelTransportAddress* address, QelUint interfaceIndex,
                                           QelBool defaultPreference) {
  if (QelTransportIsDatagram(address->plugIn) || IceGatheringModeOf(address) != 0) {
    return ConstructLocalCandidatesForInterface(stream, instance, address, interfaceIndex, defaultPreference,
                                                IceGatheringModeOf(address));
  }
  QelTransportAddress withMode;
  if (QelTransportAddressConstructCopy(&withMode, address) == nullptr) return false;
  QelTransportAddressSetConnectionMode(&withMode, QEL_TRANSPORTCONNECTIONMODE_Act);
  QelBool active = ConstructLocalCandidatesForInterface(stream, instance, &withMode, interfaceIndex, false,
                                                        QEL_TRANSPORTCONNECTIONMODE_Act);
  QelTransportAddressSetConnectionMode(&withMode, QEL_TRANSPORTCONNECTIONMODE_Pass);
  QelBool passive = active && ConstructLocalCandidatesForInterface(stream, instance, &withMode, interfaceIndex,
                                                                   defaultPreference, QEL_TRANSPORTCONNECTIONMODE_Pass);
  QelTransportAddressDestruct(&withMode);
  return active && passive;
}

QelBool SetUpCandidatesForBoundSocket(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelUint componentId,
                                      QelTransport* transport, QelTransportSocketBase* socket,
                                      QelBool defaultPreference, QelUint connectionMode, QelBool* tookSocket) {
  *tookSocket = false;
  QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, componentId);
  ApplySocketPrecedence(component, socket);
  if (QelTransportIsRelayed(transport)) {
    QelIceLocalCandidate* relayed = AddRelayedLocalHostCandidate(stream, instance, componentId, transport, socket,
                                                                 defaultPreference, connectionMode, tookSocket);
    if (relayed == nullptr) {
      QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not add ICE relayed local host candidate");
      return false;
    }
    return true;
  }
  QelListNode_QelIceLocalCandidate* mark =
      reinterpret_cast<QelListNode_QelIceLocalCandidate*>(component->localCandidates.head.prev);
  QelIceLocalCandidate* host = AddLocalHostCandidate(stream, instance, componentId, transport, socket,
                                                     defaultPreference, connectionMode, tookSocket);
  if (host == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not add ICE local host candidate");
    return false;
  }
  const QelSocketAddress* hostAddress = QelTransportAddressGetSocketAddress(&host->address);
  QelBool serverOfFamily = (hostAddress->address.family == QEL_ADDRESSFAMILY_IPv4 && instance->hasStunServerIpv4) ||
                           (hostAddress->address.family == QEL_ADDRESSFAMILY_IPv6 && instance->hasStunServerIpv6);
  if (serverOfFamily && connectionMode == 0 && AddLocalServerReflexiveCandidate(stream, instance, host) == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not add ICE local server reflexive candidate");
    RemoveCandidatesAfter(instance, component, mark);
    return false;
  }
  if (!AddStaticMappings(stream, instance, host)) {
    RemoveCandidatesAfter(instance, component, mark);
    return false;
  }
  return true;
}

void StartNextCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance) {
  for (QelIceComponent* component = instance->components.begin; component != instance->components.end; ++component) {
    if (component->waitingCount == 0) continue;
    for (QelListNode_QelIceLocalCandidate* node = QelList_QelIceLocalCandidateBegin(&component->localCandidates);
         node != QelList_QelIceLocalCandidateEnd(&component->localCandidates);
         node = QelList_QelIceLocalCandidateNext(node)) {
      QelIceLocalCandidate* candidate = &node->element;
      if (QelIceLocalCandidateGetState(candidate) != QEL_ICECANDIDATESTATE_Pending || candidate->inProgress) continue;
      if (candidate->relayedHost) {
        StartRelayedHostCandidate(stream, instance, candidate);
      } else {
        StartServerReflexiveCandidate(stream, instance, candidate);
      }
      return;
    }
  }
}

void CancelNat64Lookups(QelIceMediaStream* stream, QelIceStreamInstance* instance) {
  QelIceMultimediaSession* session = SessionOf(stream);
  for (;;) {
    QelHostRequest* lookup = nullptr;
    QelIceComponent* owner = nullptr;
    {
      qel::MutexLock lock(&session->lock);
      for (QelIceComponent* component = instance->components.begin;
           lookup == nullptr && component != instance->components.end; ++component) {
        for (QelListNode_QelIceLocalCandidate* node = QelList_QelIceLocalCandidateBegin(&component->localCandidates);
             node != QelList_QelIceLocalCandidateEnd(&component->localCandidates);
             node = QelList_QelIceLocalCandidateNext(node)) {
          if (node->element.nat64Lookup == nullptr) continue;
          // Taken: the lookup's own callback leaves a taken lookup alone.
          lookup = node->element.nat64Lookup;
          node->element.nat64Lookup = nullptr;
          if (!node->element.nat64Answered) owner = component;
          break;
        }
      }
    }
    if (lookup == nullptr) return;
    // Waits for a callback still running, answered or not: it holds a
    // reference to the instance that must be gone before the close returns.
    QelHostRequestCancel(lookup, nullptr);
    QelHostRequestRelease(lookup);
    if (owner == nullptr) continue;
    qel::MutexLock lock(&session->lock);
    --owner->resolvingCount;
  }
}

void StartNat64Discovery(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceLocalCandidate* host) {
  const QelSocketAddress* address = QelTransportAddressGetSocketAddress(&host->address);
  if (!SessionOf(stream)->options.nat64Discovery || address->address.family != QEL_ADDRESSFAMILY_IPv6 ||
      QelIpAddressIsLoopback(&address->address) || IsLinkLocal(&address->address)) {
    return;
  }
  QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, host->component);
  ++component->resolvingCount;
  const QelHost* immediate = nullptr;
  QelHostRequest* request =
      QelHostServiceCreateRequest(QelHostServiceGetDefault(), kNat64DiscoveryName, 0, QEL_ADDRESSFAMILY_IPv6,
                                  QelIceMediaStreamNat64ResolutionCompleted, host, &immediate);
  if (request == nullptr) {
    --component->resolvingCount;
    return;
  }
  if (!QelHostRequestNeedsInitiate(request, immediate)) {
    TakeNat64Answer(host, immediate);
    QelHostRequestRelease(request);
    --component->resolvingCount;
    return;
  }
  host->nat64Lookup = request;
  if (!QelHostRequestInitiate(request)) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Unable to initiate DNS lookup for %s", kNat64DiscoveryName);
    host->nat64Lookup = nullptr;
    QelHostRequestRelease(request);
    --component->resolvingCount;
  }
}

void FinishRelayedHostCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                QelIceLocalCandidate* candidate, QelBool success, QelInt status) {
  if (!success) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Info, "ICE stream %p instance %zu: relayed %s host candidate failed: status %d",
                static_cast<void*>(stream), static_cast<QelSizeT>(instance->instanceNumber),
                QelTransportGetPlugInName(candidate->address.plugIn), static_cast<int>(status));
    FailCandidate(instance, candidate);
    QelTransportAddressSetFoundation(&candidate->address, "-failed-", instance->allocator);
    return;
  }
  QelTransportAddress local;
  if (!QelTransportSocketGetLocalAddress(candidate->link.socket, &local)) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not get local address for relayed ICE host candidate");
    FailCandidate(instance, candidate);
    return;
  }
  if (QelTransportAddressGetSocketAddress(&local) == nullptr) {
    QelTransportAddressDestruct(&local);
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not get local socket address for relayed ICE host candidate");
    FailCandidate(instance, candidate);
    return;
  }
  QelUint mode = IceGatheringModeOf(&candidate->address);
  const QelBool taken = TakeRelayedLocalAddress(candidate, &local, instance->allocator);
  QelTransportAddressDestruct(&local);
  if (!taken) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not update local candidate address for ICE local candidate");
    FailCandidate(instance, candidate);
    return;
  }
  if (mode == QEL_TRANSPORTCONNECTIONMODE_Act &&
      !UseDiscardPort(&candidate->address, "Could not construct discard-port address for ICE active local candidate",
                      "Could not set discard-port address for ICE active local candidate")) {
    FailCandidate(instance, candidate);
    return;
  }
  QelUint index = 0;
  QelIceMultimediaSessionGetAddressIndex(SessionOf(stream), &candidate->address, &index);
  candidate->addressIndex = index;
  QelString foundation;
  QelStringConstructDefault(&foundation, instance->allocator);
  QelBool set = QelStringPrintf(&foundation, "H%lu", static_cast<unsigned long>(index)) != nullptr &&
                QelTransportAddressSetFoundation(&candidate->address, QelStringCStr(&foundation), instance->allocator);
  QelStringDestruct(&foundation);
  if (!set) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not update local candidate address for ICE local candidate");
    FailCandidate(instance, candidate);
    return;
  }
  QelTransportAddressSetPriority(
      &candidate->address, ComputeIcePriority(stream, QEL_TRANSPORTADDRESSTYPE_Relay, index, 0, candidate->component,
                                              QelTransportIsDatagram(candidate->address.plugIn), mode, 0));
  SetCandidateState(instance, candidate, QEL_ICECANDIDATESTATE_Valid, false);
  // Checks already under way pair it now; otherwise the check lists formed at
  // their start take it.
  if (instance->checkingState == QEL_ICEPROGRESS_Running &&
      !FormChecksForLocalCandidate(stream, instance, candidate, false)) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not pair relayed ICE host candidate");
    FailCandidate(instance, candidate);
  }
}

QelBool MappedAddressOfResponse(const QelStunMessage* response, QelSocketAddress* mapped) {
  if ((response->type & QEL_STUN_CLASS_MASK) != QEL_STUN_CLASS_SUCCESS_RESPONSE) return false;
  const QelSocketAddress* plain = nullptr;
  for (const QelStunAttribute* attribute = response->attributes.begin; attribute != response->attributes.end;
       ++attribute) {
    if (attribute->type == QEL_STUN_ATTRIBUTE_XOR_MAPPED_ADDRESS) {
      *mapped = attribute->parsed.address;
      return true;
    }
    if (attribute->type == QEL_STUN_ATTRIBUTE_MAPPED_ADDRESS && plain == nullptr) plain = &attribute->parsed.address;
  }
  if (plain == nullptr) return false;
  *mapped = *plain;
  return true;
}

void BindingRequestResponseReceived(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                    QelIceLocalCandidate* candidate, const QelStunMessage* response) {
  if (QelIceLocalCandidateGetState(candidate) != QEL_ICECANDIDATESTATE_Pending || !candidate->inProgress) return;
  ReleaseRequestSlot(&candidate->reflexive.request);
  QelSocketAddress mapped;
  if (!MappedAddressOfResponse(response, &mapped)) {
    FailCandidate(instance, candidate);
    return;
  }
  QEL_ICE_LOG(QEL_LOGLEVEL_Debug, "STUN binding request successful");
  QelIceLocalCandidate* host = candidate->reflexive.hostCandidate;
  QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, candidate->component);
  QelTransportAddressSetSocketAddress(&candidate->address, &mapped);
  QelBool valid = false;
  if (SameSocketAddress(&mapped, QelTransportAddressGetSocketAddress(&host->address))) {
    SetCandidateState(instance, candidate, QEL_ICECANDIDATESTATE_Duplicate, false);
    CloseServerContext(candidate);
  } else {
    QelIceLocalCandidate* existing = FindValidWithAddress(component, candidate, &mapped);
    const QelUint* newPriority = QelTransportAddressGetPriority(&candidate->address);
    const QelUint* oldPriority = existing != nullptr ? QelTransportAddressGetPriority(&existing->address) : nullptr;
    if (existing != nullptr && !(oldPriority != nullptr && newPriority != nullptr && *oldPriority < *newPriority)) {
      SetCandidateState(instance, candidate, QEL_ICECANDIDATESTATE_Duplicate, false);
      CloseServerContext(candidate);
    } else {
      if (existing != nullptr) SetCandidateState(instance, existing, QEL_ICECANDIDATESTATE_Duplicate, false);
      valid = BecomeValidServerReflexive(stream, instance, candidate);
      if (!valid) {
        FailCandidate(instance, candidate);
        CloseServerContext(candidate);
      }
    }
  }
  LogExchangeOutcome("ICE binding request", stream, instance, candidate, valid ? "successful" : "failed");
}

void BindingRequestFailed(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelStunTransactionStatus status,
                          QelIceLocalCandidate* candidate) {
  ReleaseRequestSlot(&candidate->reflexive.request);
  FailCandidate(instance, candidate);
  CloseServerContext(candidate);
  LogExchangeOutcome("ICE binding request", stream, instance, candidate,
                     status == QEL_STUNTRANSACTIONSTATUS_Stopped ? "stopped" : "failed");
}

void BindingKeepaliveResponseReceived(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                      QelIceLocalCandidate* candidate, const QelStunMessage* response) {
  ReleaseRequestSlot(&candidate->reflexive.request);
  QelSocketAddress mapped;
  QelBool parsed = MappedAddressOfResponse(response, &mapped);
  if (parsed) QEL_ICE_LOG(QEL_LOGLEVEL_Debug, "STUN binding keepalive successful");
  if (parsed && SameSocketAddress(&mapped, QelTransportAddressGetSocketAddress(&candidate->address))) {
    QelTimerStart(&candidate->reflexive.keepAliveTimer, SessionOf(stream)->keepAliveInterval);
    return;
  }
  if (parsed) QEL_ICE_LOG(QEL_LOGLEVEL_Debug, "STUN binding keepalive indicated changed address");
  FailCandidate(instance, candidate);
  CloseServerContext(candidate);
  LogExchangeOutcome("STUN keepalive", stream, instance, candidate, "failed");
}

void BindingKeepaliveFailed(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelStunTransactionStatus status,
                            QelIceLocalCandidate* candidate) {
  ReleaseRequestSlot(&candidate->reflexive.request);
  QelBool stopped = status == QEL_STUNTRANSACTIONSTATUS_Stopped;
  if (!stopped) {
    FailCandidate(instance, candidate);
    CloseServerContext(candidate);
  }
  LogExchangeOutcome("ICE binding keepalive", stream, instance, candidate, stopped ? "stopped" : "failed");
}

QelBool CheckGatherProgress(QelIceMediaStream* stream, const QelSharedPtr_QelIceStreamInstance* shared,
                            QelBool withCallback) {
  QelIceStreamInstance* instance = shared->object;
  QelIceMultimediaSession* session = SessionOf(stream);
  QelIceGatheringCallback callback = nullptr;
  void* userData = nullptr;
  QelBool complete = true;
  QelBool success = true;
  {
    qel::MutexLock lock(&session->lock);
    if (instance->gatheringState != QEL_ICEPROGRESS_Running) return false;
    QelSizeT waiting = 0, inProgress = 0, resolving = 0, valid = 0, total = 0;
    QelBool anyWaiting = false;
    for (QelUint id = 1; id <= QelIceStreamInstanceGetComponentCount(instance); ++id) {
      QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, id);
      if (component->waitingCount > 0) anyWaiting = true;
      if (id > instance->activeComponentCount) continue;
      if (component->waitingCount + component->inProgressCount + component->resolvingCount > 0) complete = false;
      if (component->validCount == 0) success = false;
      waiting += component->waitingCount;
      inProgress += component->inProgressCount;
      resolving += component->resolvingCount;
      valid += component->validCount;
      total += component->candidateCount;
    }
    QelIceMultimediaSessionSetStreamGathering(session, stream, anyWaiting);
    callback = instance->gatheringCallback;
    userData = instance->gatheringUserData;
    if (complete) {
      instance->gatheringCallback = nullptr;
      instance->gatheringState = QEL_ICEPROGRESS_Finished;
    }
    QEL_ICE_LOG(QEL_LOGLEVEL_Debug,
                "Address gathering for ICE stream %p instance %zu %s%s: %zu candidates waiting, %zu in progress, %zu "
                "resolving, %zu valid, %zu total",
                static_cast<void*>(stream), static_cast<QelSizeT>(instance->instanceNumber),
                complete ? "complete" : "incomplete", complete && success ? " (success)" : "", waiting, inProgress,
                resolving, valid, total);
  }
  if (withCallback && callback != nullptr) {
    callback(stream, complete, complete && success, const_cast<QelIceInstanceReference*>(shared), userData);
  }
  return complete;
}

void ReportProgress(QelIceMediaStream* stream, const QelSharedPtr_QelIceStreamInstance* instance,
                    QelBool wasGathering) {
  if (wasGathering) CheckGatherProgress(stream, instance, true);
  CheckConnectivityProgress(stream, instance);
}

}  // namespace qel::ice

void QelIceMediaStreamPaceGathering(QelIceMediaStream* stream) {
  QelSharedPtr_QelIceStreamInstance instance{};
  {
    qel::MutexLock lock(&SessionOf(stream)->lock);
    if (stream->current.object == nullptr || stream->current.object->gatheringState != QEL_ICEPROGRESS_Running) {
      return;
    }
    QelSharedPtr_QelIceStreamInstanceConstructCopy(&instance, &stream->current);
    StartNextCandidate(stream, instance.object);
  }
  CheckGatherProgress(stream, &instance, true);
  DropInstance(&instance);
}

QelBool QelIceMediaStreamStopAddressGathering(QelIceMediaStream* stream, QelIceInstanceReference* reference) {
  QelSharedPtr_QelIceStreamInstance instance{};
  {
    qel::MutexLock lock(&SessionOf(stream)->lock);
    ResolveInstanceShared(stream, reference, &instance);
    if (instance.object == nullptr || instance.object->gatheringState != QEL_ICEPROGRESS_Running) {
      DropInstance(&instance);
      return false;
    }
  }
  QelIceComponent* begin = instance.object->components.begin;
  QelIceComponent* end = instance.object->components.end;
  // Without the lock: stopping a request or a lookup waits for its callback,
  // which takes the lock. A stopped server request fails its candidate.
  for (QelIceComponent* component = begin; component != end; ++component) {
    for (QelListNode_QelIceLocalCandidate* node = QelList_QelIceLocalCandidateBegin(&component->localCandidates);
         node != QelList_QelIceLocalCandidateEnd(&component->localCandidates);
         node = QelList_QelIceLocalCandidateNext(node)) {
      QelIceLocalCandidate* candidate = &node->element;
      if (QelIceLocalCandidateGetState(candidate) == QEL_ICECANDIDATESTATE_Pending) StopLocalCandidate(candidate);
    }
  }
  CancelNat64Lookups(stream, instance.object);
  {
    qel::MutexLock lock(&SessionOf(stream)->lock);
    for (QelIceComponent* component = begin; component != end; ++component) {
      for (QelListNode_QelIceLocalCandidate* node = QelList_QelIceLocalCandidateBegin(&component->localCandidates);
           node != QelList_QelIceLocalCandidateEnd(&component->localCandidates);
           node = QelList_QelIceLocalCandidateNext(node)) {
        QelIceLocalCandidate* candidate = &node->element;
        if (QelIceLocalCandidateGetState(candidate) == QEL_ICECANDIDATESTATE_Pending) {
          FailCandidate(instance.object, candidate);
        }
      }
    }
  }
  CheckGatherProgress(stream, &instance, true);
  DropInstance(&instance);
  return true;
}
