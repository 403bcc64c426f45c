#include "Net/QelTransportManager.h"

#include "Net/Private/QelNetLog.h"
#include "Net/Private/QelNetModulePrivate.h"
#include "Net/QelTransportPlugIn.h"
#include "Os/QelMallocAllocator.h"

namespace {

QelInt managerCategory = -1;
QelTransportManager defaultManager;
bool defaultManagerBuilt = false;

#define QEL_MANAGER_LOG(level, ...) QEL_LOG((level), managerCategory, __VA_ARGS__)

using Node = QelListNode_QelPair_QelString__QelVoidPtr;

// The type as a key of the registry's allocator; null when memory runs out.
QelString* MakeKey(QelTransportManager* manager, QelString* key, const char* type) {
  return QelStringConstructCStr(key, type, manager->registry.nodes.allocator);
}

}  // namespace

QelTransportManager* QelTransportManagerConstruct(QelTransportManager* manager, QelAllocator* allocator) {
  if (QelMutexConstruct(&manager->lock) == nullptr) return nullptr;
  if (QelUnordered_QelString__QelVoidPtrConstruct(&manager->registry, QelStringHash, 0, allocator, allocator) ==
      nullptr) {
    QelMutexDestruct(&manager->lock);
    return nullptr;
  }
  return manager;
}

void QelTransportManagerDestruct(QelTransportManager* manager) {
  QelUnordered_QelString__QelVoidPtrDestruct(&manager->registry);
  QelMutexDestruct(&manager->lock);
}

QelTransportManager* QelTransportManagerGetDefault(void) { return defaultManagerBuilt ? &defaultManager : nullptr; }

QelBool QelTransportManagerRegisterTransport(QelTransportManager* manager, QelTransport* transport) {
  const char* type = transport->table->GetAddressType(transport);
  QelString key;
  if (MakeKey(manager, &key, type) == nullptr) return false;
  const QelPair_QelString__QelVoidPtr entry{key, transport};
  QelUnorderedInsertResult_QelString__QelVoidPtr inserted;
  {
    qel::MutexLock lock(&manager->lock);
    inserted = QelUnordered_QelString__QelVoidPtrInsert(&manager->registry, &entry);
  }
  QelStringDestruct(&key);
  if (inserted.first == nullptr) {
    QEL_MANAGER_LOG(QEL_LOGLEVEL_Error, "Could not register transport %s", type);
    return false;
  }
  if (!inserted.second) {
    QEL_MANAGER_LOG(QEL_LOGLEVEL_Warning, "Transport %s already registered.", type);
    return false;
  }
  return true;
}

void QelTransportManagerUnregisterTransport(QelTransportManager* manager, QelTransport* transport) {
  const char* type = transport->table->GetAddressType(transport);
  QelString key;
  if (MakeKey(manager, &key, type) == nullptr) return;
  bool absent = false;
  bool another = false;
  {
    qel::MutexLock lock(&manager->lock);
    Node* node = QelUnordered_QelString__QelVoidPtrFind(&manager->registry, &key);
    absent = node == QelUnordered_QelString__QelVoidPtrEnd(&manager->registry);
    another = !absent && node->element.second != transport;
    if (!absent && !another) QelUnordered_QelString__QelVoidPtrErase(&manager->registry, node);
  }
  QelStringDestruct(&key);
  if (absent) QEL_MANAGER_LOG(QEL_LOGLEVEL_Warning, "Unregister failed: type %s not registered", type);
  if (another) {
    QEL_MANAGER_LOG(QEL_LOGLEVEL_Warning, "Unregister failed: Not the transport registered for type %s", type);
  }
}

QelTransport* QelTransportManagerGetTransport(QelTransportManager* manager, const char* type) {
  QelString key;
  if (MakeKey(manager, &key, type) == nullptr) return nullptr;
  QelTransport* transport = nullptr;
  {
    qel::MutexLock lock(&manager->lock);
    Node* node = QelUnordered_QelString__QelVoidPtrFind(&manager->registry, &key);
    if (node != QelUnordered_QelString__QelVoidPtrEnd(&manager->registry)) {
      transport = static_cast<QelTransport*>(node->element.second);
    }
  }
  QelStringDestruct(&key);
  if (transport == nullptr) QEL_MANAGER_LOG(QEL_LOGLEVEL_Error, "No transport registered for type %s", type);
  return transport;
}

namespace qel::net {

QelBool TransportManagerInitialize() {
  managerCategory = QelLogRegisterCategory("QelTransportManager", "The manager of transport plug-ins.");
  if (managerCategory < 0) return false;
  defaultManagerBuilt = QelTransportManagerConstruct(&defaultManager, QelMallocAllocatorGetDefault()) != nullptr;
  return defaultManagerBuilt;
}

void TransportManagerUninitialize() {
  if (!defaultManagerBuilt) return;
  defaultManagerBuilt = false;
  QelTransportManagerDestruct(&defaultManager);
}

}  // namespace qel::net
