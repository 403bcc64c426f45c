#include "Ice/QelIceRemoteCandidate.h"

#include "Os/QelElementTraits.h"
#include "Os/QelListDefine.h"

template <>
struct qel::ElementTraits<QelIceRemoteCandidate> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelIceRemoteCandidate* destination, const QelIceRemoteCandidate* source) {
    return QelIceRemoteCandidateConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelIceRemoteCandidate* destination, const QelIceRemoteCandidate* source) {
    QelIceRemoteCandidate copy;
    if (QelIceRemoteCandidateConstructCopy(&copy, source) == nullptr) return false;
    QelIceRemoteCandidateDestruct(destination);
    *destination = copy;
    return true;
  }
  static void Destruct(QelIceRemoteCandidate* candidate) { QelIceRemoteCandidateDestruct(candidate); }
};

QEL_LIST_DEFINE(QelIceRemoteCandidate)

QelIceRemoteCandidate* QelIceRemoteCandidateConstruct(QelIceRemoteCandidate* candidate, QelUint component,
                                                      const QelTransportAddress* address,
                                                      const QelSharedPtr_QelIceStreamInstance* instance,
                                                      QelBool peerReflexive) {
  if (QelTransportAddressConstructCopy(&candidate->address, address) == nullptr) return nullptr;
  candidate->component = component;
  if (instance != nullptr) {
    QelWeakPtr_QelIceStreamInstanceConstructFromSharedPtr(&candidate->instance, instance);
  } else {
    candidate->instance = QelWeakPtr_QelIceStreamInstance{};
  }
  candidate->peerReflexive = peerReflexive ? 1 : 0;
  return candidate;
}

QelIceRemoteCandidate* QelIceRemoteCandidateConstructCopy(QelIceRemoteCandidate* candidate,
                                                          const QelIceRemoteCandidate* source) {
  if (QelTransportAddressConstructCopy(&candidate->address, &source->address) == nullptr) return nullptr;
  candidate->component = source->component;
  QelWeakPtr_QelIceStreamInstanceConstructCopy(&candidate->instance, &source->instance);
  candidate->peerReflexive = source->peerReflexive;
  return candidate;
}

void QelIceRemoteCandidateDestruct(QelIceRemoteCandidate* candidate) {
  QelWeakPtr_QelIceStreamInstanceDestruct(&candidate->instance);
  QelTransportAddressDestruct(&candidate->address);
}
