#include "Xmpp/QelXmppComponentManagement.h"

#include "Os/QelSharedPtrTraits.h"
#include "Os/QelStringTraits.h"
#include "Os/QelUnorderedDefine.h"

QelXmppComponentInfo* QelXmppComponentInfoConstruct(QelXmppComponentInfo* info, const QelString* name,
                                                    const QelVector_QelString* features) {
  if (QelStringConstructCopy(&info->name, name) == nullptr) return nullptr;
  if (QelVector_QelStringConstructCopy(&info->features, features) == nullptr) {
    QelStringDestruct(&info->name);
    return nullptr;
  }
  return info;
}

void QelXmppComponentInfoDestruct(QelXmppComponentInfo* info) {
  QelStringDestruct(&info->name);
  QelVector_QelStringDestruct(&info->features);
}

QelBool QelXmppComponentInfoEqual(const QelXmppComponentInfo* a, const QelXmppComponentInfo* b) {
  return QelStringEqual(&a->name, &b->name) && QelVector_QelStringEqual(&a->features, &b->features);
}

namespace {

void DeleteInfo(QelXmppComponentInfo* info, QelAllocator* allocator) {
  QelXmppComponentInfoDestruct(info);
  QelAllocatorDeallocate(allocator, info, sizeof *info);
}

}  // namespace

QelSharedPtr_QelXmppComponentInfo* QelXmppComponentInfoCreate(QelSharedPtr_QelXmppComponentInfo* sharedPtr,
                                                              const QelString* name,
                                                              const QelVector_QelString* features,
                                                              QelAllocator* allocator) {
  auto* info = static_cast<QelXmppComponentInfo*>(QelAllocatorAllocate(allocator, sizeof(QelXmppComponentInfo)));
  if (info == nullptr) return nullptr;
  if (QelXmppComponentInfoConstruct(info, name, features) == nullptr) {
    QelAllocatorDeallocate(allocator, info, sizeof *info);
    return nullptr;
  }
  if (QelSharedPtr_QelXmppComponentInfoConstructWithDeleter(sharedPtr, info, DeleteInfo, allocator) == nullptr) {
    DeleteInfo(info, allocator);
    return nullptr;
  }
  return sharedPtr;
}

QEL_SHAREDPTR_ELEMENT(QelXmppComponentInfo)
QEL_UNORDERED_DEFINE(QelString, QelSharedPtr_QelXmppComponentInfo)
