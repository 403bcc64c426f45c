// The gateway's request and its one state rule.
#include "Api/ZoketGateway.h"

#include "Os/QelLog.h"
#include "Os/QelModule.h"
#include "Os/QelMutex.h"
#include "Os/QelOsModule.h"
#include "Os/QelString.h"
#include "Os/QelUtilsModule.h"

#include <iterator>

struct ZoketGatewayImpl {
  QelBool constructed;
  QelVoidPtr userData;
  QelAllocator* allocator;
  QelInt state;  // 0 idle, 1 connecting
  QelMutex lock;
  QelString host;
  QelInt reserved;
  QelString resourceId;
  ZoketGatewayOnSuccess onSuccess;
  ZoketGatewayOnFailure onFailure;
  ZoketGatewayOnDisconnected onDisconnected;
};

namespace {

constexpr QelInt kGatewayIdle = 0;
constexpr QelInt kGatewayConnecting = 1;

QelInt gatewayLogCategory = -1;
QelInt gatewayUseCount = 0;

constexpr QelModuleTableEntry kGatewayModules[] = {
    {QelOsInitialize, QelOsUninitialize},
    {QelUtilsInitialize, QelUtilsUninitialize},
    {QelLogInitialize, QelLogUninitialize},
};

void GatewayImplDestruct(ZoketGatewayImpl* gateway) {
  QelStringDestruct(&gateway->host);
  QelStringDestruct(&gateway->resourceId);
  QelMutexDestruct(&gateway->lock);
}

void GatewaySetState(ZoketGatewayImpl* gateway, QelInt state) {
  qel::MutexLock hold(&gateway->lock);
  gateway->state = state;
}

}  // namespace

QelBool ZoketGatewayInitialize(void) {
  if (!QelModuleInitialize(kGatewayModules, std::size(kGatewayModules), &gatewayUseCount)) return false;
  gatewayLogCategory = QelLogRegisterCategory("ZoketGateway", "Client Gateway library");
  if (gatewayLogCategory >= 0) return true;
  QelModuleUninitialize(kGatewayModules, std::size(kGatewayModules), &gatewayUseCount);
  return false;
}

void ZoketGatewayUninitialize(void) {
  if (gatewayUseCount <= 0) return;
  QelModuleUninitialize(kGatewayModules, std::size(kGatewayModules), &gatewayUseCount);
  if (gatewayUseCount == 0) gatewayLogCategory = -1;
}

ZoketGateway* ZoketGatewayConstruct(ZoketGateway* gateway, QelAllocator* allocator) {
  return qel::api::MakeObject<ZoketGatewayImpl, GatewayImplDestruct>(
      gateway, allocator, [&](ZoketGatewayImpl* impl, const ZoketGateway*) {
        if (QelMutexConstruct(&impl->lock) == nullptr) return false;
        impl->userData = nullptr;
        impl->allocator = allocator;
        impl->state = kGatewayIdle;
        impl->reserved = 0;
        QelStringConstructDefault(&impl->host, allocator);
        QelStringConstructDefault(&impl->resourceId, allocator);
        impl->onSuccess = nullptr;
        impl->onFailure = nullptr;
        impl->onDisconnected = nullptr;
        impl->constructed = true;
        return true;
      });
}

QelBool ZoketGatewayConnect(ZoketGatewayImpl* gateway, const char* host, const char*, const char*,
                            const char* resourceId, ZoketGatewayOnSuccess onSuccess, ZoketGatewayOnFailure onFailure,
                            ZoketGatewayOnDisconnected onDisconnected) {
  QEL_LOG(QEL_LOGLEVEL_Info, gatewayLogCategory, "ZoketGatewayConnect");
  {
    qel::MutexLock hold(&gateway->lock);
    if (gateway->state != kGatewayIdle) {
      QEL_LOG(QEL_LOGLEVEL_Error, gatewayLogCategory,
              "Gateway state is not idle when trying to establish new conneciton.");
      return false;
    }
    gateway->state = kGatewayConnecting;
  }
  const bool stored = QelStringAssignCStr(&gateway->host, host != nullptr ? host : "") != nullptr &&
                      QelStringAssignCStr(&gateway->resourceId, resourceId != nullptr ? resourceId : "") != nullptr;
  if (stored && onSuccess != nullptr && onFailure != nullptr && onDisconnected != nullptr) {
    gateway->onSuccess = onSuccess;
    gateway->onFailure = onFailure;
    gateway->onDisconnected = onDisconnected;
    return true;
  }
  if (stored) QEL_LOG(QEL_LOGLEVEL_Error, gatewayLogCategory, "Invalid callback pointers.");
  GatewaySetState(gateway, kGatewayIdle);
  return false;
}

void ZoketGatewayDisconnect(ZoketGatewayImpl*) {}

void ZoketGatewaySetUserData(ZoketGatewayImpl* gateway, QelVoidPtr userData) { gateway->userData = userData; }

QelVoidPtr ZoketGatewayGetUserData(ZoketGatewayImpl* gateway) { return gateway->userData; }

QelBool ZoketGatewayIsConnecting(ZoketGatewayImpl* gateway) {
  qel::MutexLock hold(&gateway->lock);
  return gateway->state == kGatewayConnecting;
}
