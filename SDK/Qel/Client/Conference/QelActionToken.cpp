#include "Client/Conference/QelActionToken.h"

#include <new>

namespace {

const QelSharedPtr_void kActionTokenEmptySubject{};

const QelActionTokenImpl* ActionTokenRoot(const QelActionTokenImpl* token) {
  while (token->parents[0].ref != nullptr) token = token->parents[0].object;
  return token;
}

// The end runs first, while the token still holds what it depends on, so
// the parents' ends can only follow.
void ActionTokenDelete(QelActionTokenImpl* token, QelAllocator* allocator) {
  if (token->end != nullptr) {
    QelSharedPtr_void owner;
    if (QelActionTokenLockOwner(token, &owner)) {
      token->end(token, &owner);
      QelSharedPtr_voidDestruct(&owner);
    }
  }
  QelSharedPtr_voidDestruct(&token->subject);
  QelSharedPtr_QelActionTokenImplDestruct(&token->parents[1]);
  QelSharedPtr_QelActionTokenImplDestruct(&token->parents[0]);
  QelWeakPtr_voidDestruct(&token->owner);
  QelAllocatorDeallocate(allocator, token, sizeof *token);
}

QelActionToken* ActionTokenMake(QelActionToken* token, QelActionTokenImpl* record, QelActionTokenStartAction start,
                                QelAllocator* allocator) {
  // The end action is armed only once the start has run, so a token whose
  // handle could not be made reports nothing.
  const QelActionTokenEndAction end = record->end;
  record->end = nullptr;
  if (!QelSharedPtr_QelActionTokenImplConstruct(token, record, ActionTokenDelete, allocator)) {
    ActionTokenDelete(record, allocator);
    return nullptr;
  }
  if (start != nullptr) {
    QelSharedPtr_void owner;
    if (QelActionTokenLockOwner(record, &owner)) {
      start(&record->subject, &owner);
      QelSharedPtr_voidDestruct(&owner);
    }
  }
  record->end = end;
  return token;
}

}  // namespace

QelActionToken* QelActionTokenConstructRoot(QelActionToken* token, const QelWeakPtr_void* owner,
                                            QelActionTokenStartAction start, QelActionTokenEndAction end,
                                            QelAllocator* allocator) {
  auto* record = static_cast<QelActionTokenImpl*>(QelAllocatorAllocate(allocator, sizeof(QelActionTokenImpl)));
  if (record == nullptr) return nullptr;
  new (record) QelActionTokenImpl{};
  QelWeakPtr_voidConstructCopy(&record->owner, owner);
  record->end = end;
  record->allocator = allocator;
  return ActionTokenMake(token, record, start, allocator);
}

QelActionToken* QelActionTokenConstruct(QelActionToken* token, const QelActionToken* parent,
                                        const QelActionToken* secondParent, const QelSharedPtr_void* subject,
                                        QelActionTokenStartAction start, QelActionTokenEndAction end,
                                        QelAllocator* allocator) {
  auto* record = static_cast<QelActionTokenImpl*>(QelAllocatorAllocate(allocator, sizeof(QelActionTokenImpl)));
  if (record == nullptr) return nullptr;
  new (record) QelActionTokenImpl{};
  QelSharedPtr_QelActionTokenImplConstructCopy(&record->parents[0], parent);
  if (secondParent != nullptr) QelSharedPtr_QelActionTokenImplConstructCopy(&record->parents[1], secondParent);
  QelSharedPtr_voidConstructCopy(&record->subject, subject ? subject : &kActionTokenEmptySubject);
  record->end = end;
  record->allocator = allocator;
  return ActionTokenMake(token, record, start, allocator);
}

QelSharedPtr_void* QelActionTokenLockOwner(const QelActionTokenImpl* token, QelSharedPtr_void* owner) {
  const QelActionTokenImpl* root = ActionTokenRoot(token);
  if (root->owner.ref == nullptr) return nullptr;
  return QelSharedPtr_voidConstructFromWeakPtr(owner, &root->owner);
}
