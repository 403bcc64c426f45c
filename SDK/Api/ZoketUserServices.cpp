// The service table in force and the user stack's module start.
#include "Api/ZoketUserServices.h"

#include "Client/MediaSession/QelClientModule.h"
#include "Os/QelModule.h"
#include "ScipSignaling/QelScipSignalingModule.h"
#include "Xmpp/QelXmppService.h"

#include <atomic>
#include <iterator>

namespace {

QelXmppService* ZoketUserXmppCreate(const QelUri* uri, const QelTransportAddress* agentAddress,
                                    const QelLoginCredentials* credentials,
                                    const QelVector_QelTransportAddress* localAddresses, const char* identityName,
                                    QelInt role, QelTimerManager* timerManager, QelAllocator* allocator) {
  return QelXmppServiceCreate(uri, agentAddress, credentials, localAddresses, identityName,
                              static_cast<QelXmppServiceRole>(role), timerManager, allocator);
}

void ZoketUserXmppSetResource(QelXmppService* service, const QelString* resource) {
  QelXmppServiceSetResource(service, resource);
}

void ZoketUserXmppSetAdminComponentAddress(QelXmppService* service, const char* address) {
  QelXmppServiceSetAdminComponentAddress(service, address);
}

void ZoketUserXmppSetComponentProperties(QelXmppService* service, const QelComponentProperties* properties) {
  QelXmppServiceSetComponentProperties(service, properties);
}

// This build's own technologies: the XMPP service. The portal membership
// joins here once it is built into the library.
constexpr ZoketUserServiceFactory kZoketUserServicesBuiltIn = {
    {QelXmppServiceInitialize, QelXmppServiceUninitialize, ZoketUserXmppCreate, ZoketUserXmppSetResource,
     QelXmppServiceStart, QelXmppServiceStop, QelXmppServiceRelease, QelXmppServiceGetUserSignalingInterface,
     ZoketUserXmppSetAdminComponentAddress, ZoketUserXmppSetComponentProperties},
    {},
};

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
