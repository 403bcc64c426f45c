// The hash maps of members by SSRC and of layer intra requests by layer.
#include "Os/QelElementTraits.h"
#include "Os/QelUnorderedDefine.h"
#include "Rtp/QelRtcpMemberData.h"

template <>
struct qel::ElementTraits<QelRtcpLirRequest> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelRtcpLirRequest* destination, const QelRtcpLirRequest* source) {
    return QelRtcpLirRequestConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelRtcpLirRequest* destination, const QelRtcpLirRequest* source) {
    return QelRtcpLirRequestAssign(destination, source) != nullptr;
  }
  static void Destruct(QelRtcpLirRequest* request) { QelRtcpLirRequestDestruct(request); }
};

template <>
struct qel::ElementTraits<QelRtcpLocalMember> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelRtcpLocalMember* destination, const QelRtcpLocalMember* source) {
    return QelRtcpLocalMemberConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelRtcpLocalMember* destination, const QelRtcpLocalMember* source) {
    return QelRtcpLocalMemberAssign(destination, source) != nullptr;
  }
  static void Destruct(QelRtcpLocalMember* member) { QelRtcpLocalMemberDestruct(member); }
};

template <>
struct qel::ElementTraits<QelRtcpRemoteMember> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelRtcpRemoteMember* destination, const QelRtcpRemoteMember* source) {
    return QelRtcpRemoteMemberConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelRtcpRemoteMember* destination, const QelRtcpRemoteMember* source) {
    return QelRtcpRemoteMemberAssign(destination, source) != nullptr;
  }
  static void Destruct(QelRtcpRemoteMember* member) { QelRtcpRemoteMemberDestruct(member); }
};

QEL_UNORDERED_DEFINE(QelUint, QelRtcpLirRequest)
QEL_UNORDERED_DEFINE(QelUint, QelRtcpLocalMember)
QEL_UNORDERED_DEFINE(QelUint, QelRtcpRemoteMember)

QelUint QelRtcpSsrcHash(const QelUint* ssrc) { return *ssrc; }

QelRtcpLirRequest* QelRtcpLirRequestConstructCopy(QelRtcpLirRequest* request, const QelRtcpLirRequest* other) {
  if (QelStringConstructCopy(&request->data, &other->data) == nullptr) return nullptr;
  request->layerIndex = other->layerIndex;
  request->requestSeq = other->requestSeq;
  request->payloadType = other->payloadType;
  return request;
}

QelRtcpLirRequest* QelRtcpLirRequestAssign(QelRtcpLirRequest* request, const QelRtcpLirRequest* other) {
  if (QelStringAssign(&request->data, &other->data) == nullptr) return nullptr;
  request->layerIndex = other->layerIndex;
  request->requestSeq = other->requestSeq;
  request->payloadType = other->payloadType;
  return request;
}

void QelRtcpLirRequestDestruct(QelRtcpLirRequest* request) { QelStringDestruct(&request->data); }
