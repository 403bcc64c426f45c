#include "Xmpp/Bindings/QelXmppRootBuild.h"

namespace {

// The record of a root made by `construct`, copied into a body of its own.
template <class Construct>
QelXsdRecord_QelXmppRoot* QelXmppRootBuildBody(QelAllocator* allocator, Construct construct) {
  QelXmppRoot root;
  if (construct(&root) == nullptr) return nullptr;
  QelXsdRecord_QelXmppRoot* body = QelXmppRootBodyAllocate(allocator);
  if (body != nullptr && QelXmppRootBodyConstructCopy(body, root.object) == nullptr) {
    QelAllocatorDeallocate(allocator, body, sizeof *body);
    body = nullptr;
  }
  QelXmppRootDestruct(&root);
  return body;
}

}  // namespace

QelXmppRoot* QelXmppRootConstructS0(QelXmppRoot* root, const QelXmppFramingOpen* open,
                                    const QelXmppFramingClose* close, QelAllocator* allocator) {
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
  return QelXmppRootBuildBody(allocator,
                              [&](QelXmppRoot* root) { return QelXmppRootConstructStream(root, stream, allocator); });
}

QelXsdRecord_QelXmppRoot* QelXmppRootBodyCreateS0(const QelXmppFramingOpen* open, const QelXmppFramingClose* close,
                                                  QelAllocator* allocator) {
  return QelXmppRootBuildBody(
      allocator, [&](QelXmppRoot* root) { return QelXmppRootConstructS0(root, open, close, allocator); });
}
