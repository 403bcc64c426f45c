#include "Ice/Private/QelIceCheckList.h"
#include "Ice/Private/QelIceCheckMessages.h"
#include "Ice/Private/QelIceChecking.h"
#include "Ice/Private/QelIcePairLog.h"
#include "Ice/Private/QelIceStreamInternal.h"
#include "Net/QelTransportCalls.h"

#include <cstring>

namespace qel::ice {
namespace {

void FailDefaultPair(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceCandidatePair* pair) {
  ChangeCheckState(stream, instance, pair, QEL_ICECHECKSTATE_Failed);
  pair->context.use = QEL_ICECONNECTIONUSE_Closed;
}

QelUint IceDefaultCandidatesFamilyOf(const QelTransportAddress* address) {
  const QelSocketAddress* socket = QelTransportAddressGetSocketAddress(address);
  return socket != nullptr ? socket->address.family : QEL_ADDRESSFAMILY_Unspecified;
}

bool SameAddressType(const QelTransportAddress* a, const QelTransportAddress* b) {
  const char* typeA = QelTransportGetAddressType(a->plugIn);
  const char* typeB = QelTransportGetAddressType(b->plugIn);
  return a->plugIn == b->plugIn || (typeA != nullptr && typeB != nullptr && std::strcmp(typeA, typeB) == 0);
}

// Opens the pair's connection to the default remote candidate; the state of
// the connection, or -1 on failure.
QelInt OpenDefaultConnection(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceComponent* component,
                             QelIceCandidatePair* pair) {
  const unsigned long id = static_cast<unsigned long>(pair->local->component);
  QelTransportAddress destination;
  QelBool substituted = false;
  if (!GetCheckDestination(&pair->local->address, &pair->remote->address, &pair->nat64Prefix, &destination,
                           &substituted)) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error,
                "Could not get destination transport address for default-candidate pair of component %lu of stream %p "
                "instance %zu",
                id, static_cast<void*>(stream), static_cast<size_t>(instance->instanceNumber));
    return -1;
  }
  QelInt state = 0, status = 0;
  pair->connection = QelStunEndpointOpenConnection(QelIceLocalCandidateGetEndpoint(pair->local), &destination,
                                                   &pair->framer.base, &pair->context, &state, &status);
  QelTransportAddressDestruct(&destination);
  if (pair->connection == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error,
                "Could not open connection to ICE Peer for default-candidate pair of component %zu of stream %p "
                "instance %zu: status code %d",
                static_cast<size_t>(id), static_cast<void*>(stream), static_cast<size_t>(instance->instanceNumber),
                status);
    return -1;
  }
  if (component->precedenceSet) {
    QelTransportConnectionSetPrecedence(pair->connection->transportConnection,
                                        static_cast<QelInt>(component->precedence));
  }
  return state;
}

// One component; false ends the whole operation with failure.
bool ConnectComponent(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceComponent* component) {
  if (QelList_QelIceRemoteCandidateBegin(&component->remoteCandidates) ==
      QelList_QelIceRemoteCandidateEnd(&component->remoteCandidates)) {
    return false;
  }
  if (component->defaultRemoteCandidate == nullptr) {
    component->defaultRemoteCandidate = &QelList_QelIceRemoteCandidateBegin(&component->remoteCandidates)->element;
  }
  QelIceLocalCandidate* local = component->defaultLocalCandidate;
  QelIceRemoteCandidate* remote = component->defaultRemoteCandidate;
  if (local == nullptr || QelIceLocalCandidateGetState(local) != QEL_ICECANDIDATESTATE_Valid ||
      QelTransportAddressGetState(&remote->address) != QEL_TRANSPORTADDRESSSTATE_Valid) {
    return false;
  }
  if (QelIceLocalCandidateIsServerReflexive(local)) local = local->reflexive.hostCandidate;
  if (!SameAddressType(&local->address, &remote->address)) return false;
  const QelIceNat64Prefix* prefix = nullptr;
  if (IceDefaultCandidatesFamilyOf(&local->address) != IceDefaultCandidatesFamilyOf(&remote->address)) {
    if (QelVector_QelNat64PrefixIsEmpty(&local->nat64Prefixes) ||
        IceDefaultCandidatesFamilyOf(&remote->address) != QEL_ADDRESSFAMILY_IPv4) {
      return false;
    }
    prefix = local->nat64Prefixes.begin;
  }
  const QelUint* mode = QelTransportAddressGetConnectionMode(&local->address);
  QelIceCandidatePair* pair = nullptr;
  QelInt state = 0;
  if (mode != nullptr && *mode == QEL_TRANSPORTCONNECTIONMODE_Pass) {
    pair = FindIncomingPair(instance, local);
    if (pair == nullptr) return true;  // skipped until a connection is accepted
    pair->context.use = QEL_ICECONNECTIONUSE_DefaultConnection;
    state = pair->connection != nullptr && pair->connection->transportConnection != nullptr
                ? QelTransportConnectionGetState(pair->connection->transportConnection)
                : 0;
  } else {
    pair = AddCheck(stream, instance, local, remote, false, prefix);
    if (pair == nullptr) return false;
    pair->context.use = QEL_ICECONNECTIONUSE_DefaultConnection;
    state = OpenDefaultConnection(stream, instance, component, pair);
    if (state < 0) {
      FailDefaultPair(stream, instance, pair);
      return false;
    }
  }
  if (state == 0) {
    FailDefaultPair(stream, instance, pair);
    return false;
  }
  return state != 1 || CompleteDefaultCandidatesForComponent(stream, instance, pair);
}

}  // namespace

QelBool ConnectDefaultCandidatesForComponent(QelIceMediaStream* stream, QelIceStreamInstance* instance) {
  for (QelUint id = 1; id <= instance->activeComponentCount; ++id) {
    if (!ConnectComponent(stream, instance, QelIceStreamInstanceGetComponent(instance, id))) return false;
  }
  instance->checkingState = QEL_ICEPROGRESS_Running;
  return true;
}

QelBool CompleteDefaultCandidatesForComponent(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                              QelIceCandidatePair* pair) {
  pair->context.sent = 0;
  QelIceComponent* component = ComponentOfPair(instance, pair);
  QelIceLocalCandidate* local =
      component->defaultLocalCandidate != nullptr ? component->defaultLocalCandidate : pair->local;
  QelIceRemoteCandidate* remote =
      component->defaultRemoteCandidate != nullptr ? component->defaultRemoteCandidate : pair->remote;
  pair->validPair = AddValid(stream, instance, local, remote, pair);
  if (pair->validPair == nullptr) {
    ChangeCheckState(stream, instance, pair, QEL_ICECHECKSTATE_Failed);
    return false;
  }
  char texts[4][QEL_SOCKETADDRESS_STRING_SIZE];
  const char* addressType = QelTransportGetAddressType(pair->local->address.plugIn);
  QEL_ICE_LOG(QEL_LOGLEVEL_Info,
              "ICE Connectivity established using %s between %s (base %s) and %s (base %s) using transport plug-in %s "
              "for component %zu of stream %p (instance %zu). (Default candidates; local foundation %s, local base "
              "foundation %s, local priority 0x%x.)",
              addressType != nullptr ? addressType : "",
              QelTransportAddressGetAddressAsStr(&local->address, texts[0], sizeof texts[0]),
              QelTransportAddressGetAddressAsStr(&pair->local->address, texts[1], sizeof texts[1]),
              QelTransportAddressGetAddressAsStr(&remote->address, texts[2], sizeof texts[2]),
              QelTransportAddressGetAddressAsStr(&pair->remote->address, texts[3], sizeof texts[3]),
              PlugInName(&pair->local->address), static_cast<size_t>(pair->local->component),
              static_cast<void*>(stream), static_cast<size_t>(instance->instanceNumber),
              FoundationText(&local->address), FoundationText(&pair->local->address), local->address.priority);
  ChangeCheckState(stream, instance, pair, QEL_ICECHECKSTATE_Selected);
  return true;
}

QelIceConnectionContext* DefaultConnectionNewConnection(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                                        QelIceLocalCandidate* local, QelStunConnection* connection) {
  QelIceCandidatePair* pair = PairOfAcceptedConnection(stream, instance, local, connection);
  if (pair == nullptr) return nullptr;
  const QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, local->component);
  if (component->precedenceSet && connection->transportConnection != nullptr) {
    QelTransportConnectionSetPrecedence(connection->transportConnection, static_cast<QelInt>(component->precedence));
  }
  char sourceText[QEL_SOCKETADDRESS_STRING_SIZE] = "";
  if (connection->transportConnection != nullptr) {
    QelTransportConnectionGetRemoteAddressStr(connection->transportConnection, sourceText, sizeof sourceText);
  }
  QEL_ICE_LOG(QEL_LOGLEVEL_Debug,
              "New connection from %s for default connection of component %lu of stream %p, instance %zu", sourceText,
              static_cast<unsigned long>(local->component), static_cast<void*>(stream),
              static_cast<size_t>(instance->instanceNumber));
  // Media travels on this connection at once: it needs the pair's framing.
  if (GiveAcceptedConnectionFramer(stream, instance, pair)) {
    CompleteDefaultCandidatesForComponent(stream, instance, pair);
  }
  return &pair->context;
}

void DefaultConnectionConnectComplete(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelBool success,
                                      QelInt status, QelIceCandidatePair* pair) {
  if (success) {
    CompleteDefaultCandidatesForComponent(stream, instance, pair);
    return;
  }
  FailDefaultPair(stream, instance, pair);
  QEL_ICE_LOG(QEL_LOGLEVEL_Debug,
              "Connection failed to ICE Peer for default connection of component %lu of stream %p, instance %zu: "
              "status %d",
              static_cast<unsigned long>(pair->local->component), static_cast<void*>(stream),
              static_cast<size_t>(instance->instanceNumber), status);
}

}  // namespace qel::ice
