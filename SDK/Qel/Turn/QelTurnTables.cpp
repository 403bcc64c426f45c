// The allocation's hash tables: permissions by peer IP address, channels by
// number and by peer address and port. Channel entries hold weak pointers
// whose weak counts the table's users take and give back themselves.
#include "Os/QelElementTraits.h"
#include "Os/QelUnorderedDefine.h"
#include "Turn/Private/QelTurnInternal.h"
#include "Turn/Private/QelTurnLog.h"

template <>
struct qel::ElementTraits<QelTurnPermissionKey> : qel::PlainElementTraits<QelTurnPermissionKey> {
  static bool Equal(const QelTurnPermissionKey* a, const QelTurnPermissionKey* b) {
    return QelIpAddressEqual(&a->peer, &b->peer);
  }
};

template <>
struct qel::ElementTraits<QelTurnChannelPeerKey> : qel::PlainElementTraits<QelTurnChannelPeerKey> {
  static bool Equal(const QelTurnChannelPeerKey* a, const QelTurnChannelPeerKey* b) {
    return QelSocketAddressEqual(&a->peer, &b->peer);
  }
};

QEL_PLAIN_ELEMENT(QelTurnPermission)
QEL_PLAIN_ELEMENT(QelTurnChannelRef)

QEL_UNORDERED_DEFINE(QelTurnPermissionKey, QelTurnPermission)
QEL_UNORDERED_DEFINE(QelUint16, QelTurnChannelRef)
QEL_UNORDERED_DEFINE(QelTurnChannelPeerKey, QelTurnChannelRef)

namespace {

QelUint HashPermissionKey(const QelTurnPermissionKey* key) { return QelIpAddressHash(&key->peer); }
QelUint HashChannelNumber(const QelUint16* number) { return *number; }
QelUint HashChannelPeer(const QelTurnChannelPeerKey* key) {
  return QelIpAddressHash(&key->peer.address) ^ (static_cast<QelUint>(key->peer.port) << 16 | key->peer.port);
}

constexpr QelSizeT kBucketHint = 8;

}  // namespace

namespace qel::turn {

QelBool ConstructTables(QelTurnAllocationImpl* allocation) {
  QelAllocator* allocator = allocation->allocator;
  if (QelUnordered_QelTurnPermissionKey__QelTurnPermissionConstruct(&allocation->permissions, HashPermissionKey,
                                                                    kBucketHint, allocator, allocator) == nullptr)
    return false;
  if (QelUnordered_QelUint16__QelTurnChannelRefConstruct(&allocation->channelsByNumber, HashChannelNumber, kBucketHint,
                                                         allocator, allocator) == nullptr) {
    QelUnordered_QelTurnPermissionKey__QelTurnPermissionDestruct(&allocation->permissions);
    return false;
  }
  if (QelUnordered_QelTurnChannelPeerKey__QelTurnChannelRefConstruct(&allocation->channelsByPeer, HashChannelPeer,
                                                                     kBucketHint, allocator, allocator) == nullptr) {
    QelUnordered_QelUint16__QelTurnChannelRefDestruct(&allocation->channelsByNumber);
    QelUnordered_QelTurnPermissionKey__QelTurnPermissionDestruct(&allocation->permissions);
    return false;
  }
  return true;
}

void DestructTables(QelTurnAllocationImpl* allocation) {
  ForEachChannel(allocation, [](QelTurnChannelRef* channel) { QelWeakPtr_QelTurnChannelImplDestruct(channel); });
  for (auto* node = QelUnordered_QelTurnChannelPeerKey__QelTurnChannelRefBegin(&allocation->channelsByPeer);
       node != QelUnordered_QelTurnChannelPeerKey__QelTurnChannelRefEnd(&allocation->channelsByPeer);
       node = QelList_QelPair_QelTurnChannelPeerKey__QelTurnChannelRefNext(node))
    QelWeakPtr_QelTurnChannelImplDestruct(&node->element.second);
  QelUnordered_QelTurnChannelPeerKey__QelTurnChannelRefDestruct(&allocation->channelsByPeer);
  QelUnordered_QelUint16__QelTurnChannelRefDestruct(&allocation->channelsByNumber);
  QelUnordered_QelTurnPermissionKey__QelTurnPermissionDestruct(&allocation->permissions);
}

QelTurnPermission* FindPermission(QelTurnAllocationImpl* allocation, const QelIpAddress* peer) {
  const QelTurnPermissionKey key = {*peer};
  auto* node = QelUnordered_QelTurnPermissionKey__QelTurnPermissionFind(&allocation->permissions, &key);
  if (node == QelUnordered_QelTurnPermissionKey__QelTurnPermissionEnd(&allocation->permissions)) return nullptr;
  return &node->element.second;
}

QelTurnPermission* InsertPermission(QelTurnAllocationImpl* allocation, const QelTurnPermission* permission) {
  const QelPair_QelTurnPermissionKey__QelTurnPermission entry = {{permission->peer}, *permission};
  const auto inserted = QelUnordered_QelTurnPermissionKey__QelTurnPermissionInsert(&allocation->permissions, &entry);
  return inserted.second ? &inserted.first->element.second : nullptr;
}

void ErasePermission(QelTurnAllocationImpl* allocation, const QelIpAddress* peer) {
  const QelTurnPermissionKey key = {*peer};
  QelUnordered_QelTurnPermissionKey__QelTurnPermissionEraseKey(&allocation->permissions, &key);
}

QelTurnChannelRef* FindChannelByNumber(QelTurnAllocationImpl* allocation, QelUint16 number) {
  auto* node = QelUnordered_QelUint16__QelTurnChannelRefFind(&allocation->channelsByNumber, &number);
  if (node == QelUnordered_QelUint16__QelTurnChannelRefEnd(&allocation->channelsByNumber)) return nullptr;
  return &node->element.second;
}

QelTurnChannelRef* FindChannelByPeer(QelTurnAllocationImpl* allocation, const QelSocketAddress* peer) {
  const QelTurnChannelPeerKey key = {*peer};
  auto* node = QelUnordered_QelTurnChannelPeerKey__QelTurnChannelRefFind(&allocation->channelsByPeer, &key);
  if (node == QelUnordered_QelTurnChannelPeerKey__QelTurnChannelRefEnd(&allocation->channelsByPeer)) return nullptr;
  return &node->element.second;
}

QelBool InsertChannel(QelTurnAllocationImpl* allocation, const QelTurnChannel* channel) {
  const QelTurnChannelImpl* impl = channel->object;
  QelPair_QelUint16__QelTurnChannelRef byNumber = {impl->number, {}};
  if (FindChannelByNumber(allocation, impl->number) != nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Error inserting TURN channel ref into channel map: channel %d already present",
                 impl->number);
    return false;
  }
  QelWeakPtr_QelTurnChannelImplConstructFromSharedPtr(&byNumber.second, channel);
  if (!QelUnordered_QelUint16__QelTurnChannelRefInsert(&allocation->channelsByNumber, &byNumber).second) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Error inserting TURN channel ref into channel map: insert failure");
    QelWeakPtr_QelTurnChannelImplDestruct(&byNumber.second);
    return false;
  }
  char text[kAddressTextSize];
  QelPair_QelTurnChannelPeerKey__QelTurnChannelRef byPeer = {{impl->peer}, {}};
  if (FindChannelByPeer(allocation, &impl->peer) != nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error,
                 "Error inserting TURN channel ref into channels-by-dest map: dest %s already present",
                 QelSocketAddressToString(&impl->peer, text, sizeof text));
  } else {
    QelWeakPtr_QelTurnChannelImplConstructFromSharedPtr(&byPeer.second, channel);
    if (QelUnordered_QelTurnChannelPeerKey__QelTurnChannelRefInsert(&allocation->channelsByPeer, &byPeer).second)
      return true;
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Error inserting TURN channel ref into channels-by-dest map: insert failure");
    QelWeakPtr_QelTurnChannelImplDestruct(&byPeer.second);
  }
  QelTurnChannelRef* number = FindChannelByNumber(allocation, impl->number);
  QelWeakPtr_QelTurnChannelImplDestruct(number);
  QelUnordered_QelUint16__QelTurnChannelRefEraseKey(&allocation->channelsByNumber, &impl->number);
  return false;
}

void EraseChannel(QelTurnAllocationImpl* allocation, const QelTurnChannelImpl* channel) {
  QelTurnChannelRef* byNumber = FindChannelByNumber(allocation, channel->number);
  if (byNumber != nullptr && byNumber->object == channel) {
    QelWeakPtr_QelTurnChannelImplDestruct(byNumber);
    QelUnordered_QelUint16__QelTurnChannelRefEraseKey(&allocation->channelsByNumber, &channel->number);
  }
  ErasePeerEntry(allocation, &channel->peer, channel);
}

void ErasePeerEntry(QelTurnAllocationImpl* allocation, const QelSocketAddress* peer, const QelTurnChannelImpl* only) {
  QelTurnChannelRef* byPeer = FindChannelByPeer(allocation, peer);
  if (byPeer == nullptr || (only != nullptr && byPeer->object != only)) return;
  QelWeakPtr_QelTurnChannelImplDestruct(byPeer);
  const QelTurnChannelPeerKey key = {*peer};
  QelUnordered_QelTurnChannelPeerKey__QelTurnChannelRefEraseKey(&allocation->channelsByPeer, &key);
}

}  // namespace qel::turn
