// A remote ICE candidate: signalled by the peer, or learnt from an incoming
// check (peer-reflexive mark).
#pragma once

#include "Ice/QelIceTypes.h"
#include "Net/QelTransportAddress.h"
#include "Os/QelList.h"

struct QelIceRemoteCandidate {
  QelUint component;
  QelTransportAddress address;  // socket address, foundation, priority, type
  QelWeakPtr_QelIceStreamInstance instance;
  QelUint8 peerReflexive;  // learnt from an incoming check
};

QEL_LIST_DECLARE(QelIceRemoteCandidate)

QelIceRemoteCandidate* QelIceRemoteCandidateConstruct(QelIceRemoteCandidate* candidate, QelUint component,
                                                      const QelTransportAddress* address,
                                                      const QelSharedPtr_QelIceStreamInstance* instance,
                                                      QelBool peerReflexive);
QelIceRemoteCandidate* QelIceRemoteCandidateConstructCopy(QelIceRemoteCandidate* candidate,
                                                          const QelIceRemoteCandidate* source);
void QelIceRemoteCandidateDestruct(QelIceRemoteCandidate* candidate);
