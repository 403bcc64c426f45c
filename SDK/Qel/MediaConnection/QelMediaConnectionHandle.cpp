// Counted handles to a connection's implementation.
#include "MediaConnection/QelMediaConnection.h"
#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

#include <atomic>

namespace {

std::atomic_ref<QelInt> CountOf(QelMediaConnectionImpl* impl) { return std::atomic_ref<QelInt>(impl->referenceCount); }

void Retain(QelMediaConnectionImpl* impl) {
  if (impl != nullptr) CountOf(impl).fetch_add(1, std::memory_order_relaxed);
}

void Release(QelMediaConnectionImpl* impl) {
  if (impl == nullptr || CountOf(impl).fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  QelAllocator* allocator = impl->allocator;
  QelMediaConnectionImplDestruct(impl);
  QelAllocatorDeallocate(allocator, impl, sizeof(QelMediaConnectionImpl));
}

}  // namespace

template <>
struct qel::ElementTraits<QelMediaConnection> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelMediaConnection* destination, const QelMediaConnection* source) {
    return QelMediaConnectionConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelMediaConnection* destination, const QelMediaConnection* source) {
    return QelMediaConnectionAssign(destination, source) != nullptr;
  }
  static void Destruct(QelMediaConnection* connection) { QelMediaConnectionDestruct(connection); }
};

QEL_VECTOR_DEFINE(QelMediaConnection)

QelMediaConnection* QelMediaConnectionConstruct(QelMediaConnection* connection, const QelRtpSessionOptions* options,
                                                const QelMediaDescription* localDescription,
                                                const QelMediaDescription* remoteDescription, const char* cname,
                                                const char* name, QelUint receiverSsrc,
                                                const QelSharedPtr_QelIceMultimediaSession* iceSession,
                                                QelRateTracker* sessionRateTracker, void* owner,
                                                QelAllocator* allocator) {
  connection->impl = nullptr;
  auto* impl = static_cast<QelMediaConnectionImpl*>(QelAllocatorAllocate(allocator, sizeof(QelMediaConnectionImpl)));
  if (impl == nullptr) return nullptr;
  if (QelMediaConnectionImplConstruct(impl, options, localDescription, remoteDescription, cname, name, receiverSsrc,
                                      iceSession, sessionRateTracker, owner, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, impl, sizeof(QelMediaConnectionImpl));
    return nullptr;
  }
  connection->impl = impl;
  return connection;
}

void QelMediaConnectionDestruct(QelMediaConnection* connection) {
  Release(connection->impl);
  connection->impl = nullptr;
}

QelMediaConnection* QelMediaConnectionConstructDefault(QelMediaConnection* connection) {
  connection->impl = nullptr;
  return connection;
}

QelMediaConnection* QelMediaConnectionConstructCopy(QelMediaConnection* connection, const QelMediaConnection* other) {
  Retain(other->impl);
  connection->impl = other->impl;
  return connection;
}

QelMediaConnection* QelMediaConnectionConstructFromImpl(QelMediaConnection* connection, QelMediaConnectionImpl* impl) {
  connection->impl = nullptr;
  auto count = CountOf(impl);
  QelInt seen = count.load(std::memory_order_relaxed);
  do {
    if (seen <= 0) return nullptr;
  } while (!count.compare_exchange_weak(seen, seen + 1, std::memory_order_acq_rel, std::memory_order_relaxed));
  connection->impl = impl;
  return connection;
}

QelMediaConnection* QelMediaConnectionAssign(QelMediaConnection* connection, const QelMediaConnection* other) {
  if (connection->impl == other->impl) return connection;
  Retain(other->impl);
  QelMediaConnectionImpl* old = connection->impl;
  connection->impl = other->impl;
  Release(old);
  return connection;
}

QelBool QelMediaConnectionEqual(const QelMediaConnection* connection, const QelMediaConnection* other) {
  return connection->impl != nullptr && connection->impl == other->impl;
}
