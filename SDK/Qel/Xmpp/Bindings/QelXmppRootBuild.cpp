#include "Xmpp/Bindings/QelXmppRootBuild.h"

QelXmppRoot* QelXmppRootConstructS0(QelXmppRoot* root, const QelXmppFramingOpen* open, const QelXmppFramingClose* close,
                                    QelAllocator* allocator) {
  QelXmppRootS0 s0;
  if (QelXmppRootS0ConstructOpenClose(&s0, open, close, allocator) == nullptr) {
    QelXsdHandleClear(QEL_XSDGEN_H(root));
    return nullptr;
  }
  QelXmppRoot* built = QelXmppRootConstructWithS0(root, &s0, allocator);
  QelXmppRootS0Destruct(&s0);
  return built;
}

QelXsdRecord_QelXmppRoot* QelXmppRootBodyCreateStream(const QelXmppStreamsMessage* stream, QelAllocator* allocator) {
  QelXmppRoot root;
  if (QelXmppRootConstructStream(&root, stream, allocator) == nullptr) return nullptr;
  return static_cast<QelXsdRecord_QelXmppRoot*>(
      QelXsdGenTakeBody(QEL_XSDGEN_H(&root), &QelXsdModel_QelXmppRoot, allocator));
}

QelXsdRecord_QelXmppRoot* QelXmppRootBodyCreateS0(const QelXmppFramingOpen* open, const QelXmppFramingClose* close,
                                                  QelAllocator* allocator) {
  QelXmppRoot root;
  if (QelXmppRootConstructS0(&root, open, close, allocator) == nullptr) return nullptr;
  return static_cast<QelXsdRecord_QelXmppRoot*>(
      QelXsdGenTakeBody(QEL_XSDGEN_H(&root), &QelXsdModel_QelXmppRoot, allocator));
}
