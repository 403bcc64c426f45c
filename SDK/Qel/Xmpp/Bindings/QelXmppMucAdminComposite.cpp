#include "Xmpp/Bindings/QelXmppMucAdminComposite.h"

#include "Xmpp/Bindings/QelXmppMucAdmin.h"

QelXmppMucAdminQuery* QelXmppMucAdminQueryConstructWithItem(QelXmppMucAdminQuery* query,
                                                            const QelVector_QelXmppMucAdminItem* items,
                                                            QelAllocator* allocator) {
  if (QelXmppMucAdminQueryConstruct(query, allocator) == nullptr) return nullptr;
  if (QelXmppMucAdminQuerySetItem(query, items) != nullptr) return query;
  QelXmppMucAdminQueryDestruct(query);
  return nullptr;
}

QelXmppMucAdminQuerySequence* QelXmppMucAdminQuerySequenceConstructWithItem(QelXmppMucAdminQuerySequence* sequence,
                                                                            const QelVector_QelXmppMucAdminItem* items,
                                                                            QelAllocator* allocator) {
  if (QelXmppMucAdminQuerySequenceConstruct(sequence, allocator) == nullptr) return nullptr;
  if (QelXmppMucAdminQuerySequenceSetItem(sequence, items) != nullptr) return sequence;
  QelXmppMucAdminQuerySequenceDestruct(sequence);
  return nullptr;
}
