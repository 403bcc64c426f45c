#include "Xmpp/QelXmppServiceInfo.h"

#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

QelXmppServiceInfo* QelXmppServiceInfoConstruct(QelXmppServiceInfo* info, const char* address,
                                                QelAllocator* allocator) {
  if (QelStringConstructCStr(&info->address, address != nullptr ? address : "", allocator) == nullptr) return nullptr;
  QelBitSetConstructDefault(&info->features, allocator);
  QelBitSetConstructDefault(&info->identities, allocator);
  info->category = 0;
  info->state = 0;
  return info;
}

QelXmppServiceInfo* QelXmppServiceInfoConstructCopy(QelXmppServiceInfo* info, const QelXmppServiceInfo* other) {
  if (QelStringConstructCopy(&info->address, &other->address) == nullptr) return nullptr;
  if (QelBitSetConstructCopy(&info->features, &other->features) == nullptr) {
    QelStringDestruct(&info->address);
    return nullptr;
  }
  if (QelBitSetConstructCopy(&info->identities, &other->identities) == nullptr) {
    QelBitSetDestruct(&info->features);
    QelStringDestruct(&info->address);
    return nullptr;
  }
  info->category = other->category;
  info->state = other->state;
  return info;
}

QelXmppServiceInfo* QelXmppServiceInfoAssign(QelXmppServiceInfo* info, const QelXmppServiceInfo* other) {
  if (QelStringAssign(&info->address, &other->address) == nullptr ||
      QelBitSetAssign(&info->features, &other->features) == nullptr ||
      QelBitSetAssign(&info->identities, &other->identities) == nullptr) {
    return nullptr;
  }
  info->category = other->category;
  info->state = other->state;
  return info;
}

void QelXmppServiceInfoDestruct(QelXmppServiceInfo* info) {
  QelBitSetDestruct(&info->identities);
  QelBitSetDestruct(&info->features);
  QelStringDestruct(&info->address);
}

template <>
struct qel::ElementTraits<QelXmppServiceInfo> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelXmppServiceInfo* destination, const QelXmppServiceInfo* source) {
    return QelXmppServiceInfoConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelXmppServiceInfo* destination, const QelXmppServiceInfo* source) {
    return QelXmppServiceInfoAssign(destination, source) != nullptr;
  }
  static void Destruct(QelXmppServiceInfo* info) { QelXmppServiceInfoDestruct(info); }
};

QEL_VECTOR_DEFINE(QelXmppServiceInfo)
