#include "Xmpp/QelXmppRemoteComponent.h"

#include "Os/QelLog.h"
#include "Xmpp/Private/QelXmppLog.h"
#include "Xmpp/Private/QelXmppServiceRecord.h"

namespace {

using qel::xmpp::SignalingCategory;

void QelXmppRemoteComponentDelete(QelXmppComponentInfo* info, QelAllocator* allocator) {
  auto* component = reinterpret_cast<QelXmppRemoteComponent*>(info);
  QelXmppConnectivityMonitorDestruct(&component->monitor);
  QelXmppComponentInfoDestruct(&component->info);
  QelAllocatorDeallocate(allocator, component, sizeof *component);
}

void QelXmppRemoteComponentChanged(QelXmppConnectivityMonitor* monitor, void* data, QelInt availability) {
  auto* service = static_cast<QelXmppService*>(data);
  QEL_LOG(QEL_LOGLEVEL_Warning, SignalingCategory(), "Connectivity change on %s: %s", QelStringCStr(&monitor->target),
          availability == QEL_XMPPAVAILABILITY_Unavailable ? "unavailable" : "available");
  QelXmppComponentManagementNotifyConnectivity(&service->components, &monitor->target, availability);
}

// The monitored component of that address, with one use for the caller.
QelXmppRemoteComponent* QelXmppRemoteComponentFind(QelXmppService* service, const char* address,
                                                   QelSharedPtr_QelXmppComponentInfo* held) {
  QelString name;
  if (address == nullptr || QelStringConstructCStr(&name, address, service->allocator) == nullptr) return nullptr;
  QelSharedPtr_QelXmppComponentInfo* found = QelXmppComponentManagementFindComponent(&service->components, &name, held);
  QelStringDestruct(&name);
  if (found != nullptr && held->deleter == QelXmppRemoteComponentDelete) {
    return reinterpret_cast<QelXmppRemoteComponent*>(held->object);
  }
  if (found != nullptr) QelSharedPtr_QelXmppComponentInfoDestruct(held);
  QEL_LOG(QEL_LOGLEVEL_Warning, SignalingCategory(), "Cannot find remote component %s", address);
  return nullptr;
}

}  // namespace

QelSharedPtr_QelXmppComponentInfo* QelXmppRemoteComponentCreate(QelSharedPtr_QelXmppComponentInfo* out,
                                                                const QelString* address,
                                                                const QelVector_QelString* features,
                                                                QelXmppService* service) {
  QelAllocator* allocator = service->allocator;
  auto* component =
      static_cast<QelXmppRemoteComponent*>(QelAllocatorAllocate(allocator, sizeof(QelXmppRemoteComponent)));
  if (component == nullptr) return nullptr;
  component->service = service;
  if (QelXmppComponentInfoConstruct(&component->info, address, features) == nullptr) {
    QelAllocatorDeallocate(allocator, component, sizeof *component);
    return nullptr;
  }
  if (QelXmppConnectivityMonitorConstruct(
          &component->monitor, QelStringCStr(address), QelXmppSignalingConnectionGetPingChannel(&service->connection),
          service->timerManager, QelXmppRemoteComponentChanged, service, allocator) == nullptr) {
    QelXmppComponentInfoDestruct(&component->info);
    QelAllocatorDeallocate(allocator, component, sizeof *component);
    return nullptr;
  }
  if (QelSharedPtr_QelXmppComponentInfoConstructWithDeleter(out, &component->info, QelXmppRemoteComponentDelete,
                                                            allocator) == nullptr) {
    QelXmppRemoteComponentDelete(&component->info, allocator);
    return nullptr;
  }
  return out;
}

QelBool QelXmppServiceStartComponentMonitoring(QelXmppService* service, const char* address, QelTime shortestInterval,
                                               QelTime longestInterval) {
  QelSharedPtr_QelXmppComponentInfo held;
  QelXmppRemoteComponent* component = QelXmppRemoteComponentFind(service, address, &held);
  if (component == nullptr) return false;
  const QelBool started = QelXmppConnectivityMonitorStart(&component->monitor, shortestInterval, longestInterval);
  QelSharedPtr_QelXmppComponentInfoDestruct(&held);
  return started;
}

void QelXmppServiceStopComponentMonitoring(QelXmppService* service, const char* address) {
  QelSharedPtr_QelXmppComponentInfo held;
  QelXmppRemoteComponent* component = QelXmppRemoteComponentFind(service, address, &held);
  if (component == nullptr) return;
  QelXmppConnectivityMonitorStop(&component->monitor);
  QelSharedPtr_QelXmppComponentInfoDestruct(&held);
}

QelBool QelXmppServiceComponentConnectivityUpdate(QelXmppService* service, const char* address, QelInt status) {
  QelSharedPtr_QelXmppComponentInfo held;
  QelXmppRemoteComponent* component = QelXmppRemoteComponentFind(service, address, &held);
  if (component == nullptr) return false;
  const QelBool updated = QelXmppConnectivityMonitorUpdate(&component->monitor, status);
  QelSharedPtr_QelXmppComponentInfoDestruct(&held);
  return updated;
}
