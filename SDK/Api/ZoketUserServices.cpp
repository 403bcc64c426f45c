// The service table in force and the user stack's module start.
#include "Api/ZoketUserServices.h"

#include "Client/MediaSession/QelClientModule.h"
#include "Os/QelModule.h"
#include "ScipSignaling/QelScipSignalingModule.h"

#include <atomic>
#include <iterator>

namespace {

// This build's own technologies. The XMPP service and the portal membership
// join here as they are built into the library.
constexpr ZoketUserServiceFactory kZoketUserServicesBuiltIn = {};

std::atomic<const ZoketUserServiceFactory*> zoketUserServicesInstalled{nullptr};

// Taken from the table in force at the first start and kept for the last
// stop, so a table installed in between cannot unbalance them.
QelModuleTableEntry zoketUserServicesModules[4] = {};
QelInt zoketUserServicesUseCount = 0;

}  // namespace

const ZoketUserServiceFactory* ZoketUserGetServiceFactory(void) {
  const ZoketUserServiceFactory* installed = zoketUserServicesInstalled.load(std::memory_order_acquire);
  return installed != nullptr ? installed : &kZoketUserServicesBuiltIn;
}

void ZoketUserSetServiceFactory(const ZoketUserServiceFactory* factory) {
  zoketUserServicesInstalled.store(factory, std::memory_order_release);
}

QelBool ZoketUserInitialize(void) {
  if (zoketUserServicesUseCount <= 0) {
    const ZoketUserServiceFactory* factory = ZoketUserGetServiceFactory();
    zoketUserServicesModules[0] = {QelClientInitialize, QelClientUninitialize};
    zoketUserServicesModules[1] = {QelScipSignalingInitialize, QelScipSignalingUninitialize};
    zoketUserServicesModules[2] = {factory->xmpp.initialize, factory->xmpp.uninitialize};
    zoketUserServicesModules[3] = {factory->portal.initialize, factory->portal.uninitialize};
  }
  return QelModuleInitialize(zoketUserServicesModules, std::size(zoketUserServicesModules), &zoketUserServicesUseCount);
}

void ZoketUserUninitialize(void) {
  QelModuleUninitialize(zoketUserServicesModules, std::size(zoketUserServicesModules), &zoketUserServicesUseCount);
}
