#include "Ice/QelIceCandidatePair.h"

#include "Ice/QelIceLocalCandidate.h"
#include "Os/QelDataBufferViews.h"
#include "Os/QelElementTraits.h"
#include "Os/QelListDefine.h"

namespace {

// Copies through a constructor, then replaces the destination.
template <class T, T* (*Copy)(T*, const T*), void (*Destroy)(T*)>
struct RecordTraits {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(T* destination, const T* source) { return Copy(destination, source) != nullptr; }
  static bool Assign(T* destination, const T* source) {
    T copy;
    if (Copy(&copy, source) == nullptr) return false;
    Destroy(destination);
    *destination = copy;
    return true;
  }
  static void Destruct(T* record) { Destroy(record); }
};

}  // namespace

template <>
struct qel::ElementTraits<QelIceCandidatePair>
    : RecordTraits<QelIceCandidatePair, QelIceCandidatePairConstructCopy, QelIceCandidatePairDestruct> {};
template <>
struct qel::ElementTraits<QelIcePendingRequest>
    : RecordTraits<QelIcePendingRequest, QelIcePendingRequestConstructCopy, QelIcePendingRequestDestruct> {};
QEL_PLAIN_ELEMENT(QelIceValidPair)

QEL_LIST_DEFINE(QelIceCandidatePair)
QEL_LIST_DEFINE(QelIceValidPair)
QEL_LIST_DEFINE(QelIcePendingRequest)

QelIceCandidatePair* QelIceCandidatePairConstructCopy(QelIceCandidatePair* pair, const QelIceCandidatePair* source) {
  QelStunEndpoint* endpoint = QelIceLocalCandidateGetEndpoint(source->local);
  if (endpoint == nullptr) return nullptr;
  if (QelRtpStreamFramerConstruct(&pair->framer, false, endpoint->allocator) == nullptr) return nullptr;
  if (QelCallbackGuardConstruct(&pair->context.guard, endpoint->allocator) == nullptr) {
    QelRtpStreamFramerDestruct(&pair->framer);
    return nullptr;
  }
  QelTimerConstruct(&pair->keepAliveTimer, nullptr, pair, endpoint->timerManager);
  pair->priority = source->priority;
  pair->state = source->state;
  pair->connection = nullptr;
  pair->checkTime = source->checkTime;
  pair->local = source->local;
  pair->remote = source->remote;
  pair->validPair = source->validPair;
  pair->nat64Prefix = source->nat64Prefix;
  pair->request.kind = QEL_ICEREQUESTKIND_None;
  pair->request.transactionId = QelDataBuffer{};
  pair->request.candidate = nullptr;
  pair->request.pair = pair;
  pair->context.use = QEL_ICECONNECTIONUSE_None;
  pair->context.sent = 0;
  pair->context.candidate = nullptr;
  pair->context.pair = pair;
  pair->nominatedByPeer = source->nominatedByPeer;
  pair->mediaSent = 0;
  return pair;
}

void QelIceCandidatePairDestruct(QelIceCandidatePair* pair) {
  QelStunEndpoint* endpoint = QelIceLocalCandidateGetEndpoint(pair->local);
  if (pair->connection != nullptr && endpoint != nullptr) QelStunEndpointCloseConnection(endpoint, pair->connection);
  QelTimerDestruct(&pair->keepAliveTimer);
  QelCallbackGuardDisable(&pair->context.guard);
  QelCallbackGuardDestruct(&pair->context.guard);
  QelDataBufferDestruct(&pair->request.transactionId);
  QelRtpStreamFramerDestruct(&pair->framer);
}

QelIcePendingRequest* QelIcePendingRequestConstructCopy(QelIcePendingRequest* request,
                                                        const QelIcePendingRequest* source) {
  if (QelTransportAddressConstructCopy(&request->source, &source->source) == nullptr) return nullptr;
  QelDataBufferConstructCopy(&request->remoteUfrag, &source->remoteUfrag);
  request->local = source->local;
  request->priority = source->priority;
  request->useCandidate = source->useCandidate;
  return request;
}

void QelIcePendingRequestDestruct(QelIcePendingRequest* request) {
  QelDataBufferDestruct(&request->remoteUfrag);
  QelTransportAddressDestruct(&request->source);
}
