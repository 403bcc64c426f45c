#include "WebProxy/QelWebProxyModule.h"

#include "Os/QelLog.h"
#include "Os/QelModule.h"
#include "Os/QelOsModule.h"
#include "WebProxy/Private/QelWebProxyLog.h"

namespace {

QelInt useCount = 0;
QelInt resolverCategory = -1;
QelInt clientCategory = -1;
QelInt proxyUdpCategory = -1;

QelBool RegisterCategories() {
  resolverCategory = QelLogRegisterCategory("QelWebProxyResolver", "Web Proxy Resolver");
  clientCategory = QelLogRegisterCategory("QelCsWebProxy", "Web Proxy Client");
  proxyUdpCategory = QelLogRegisterCategory("QelCsZoketProxyUdp", "Zoket Proxy UDP Client");
  return resolverCategory >= 0 && clientCategory >= 0 && proxyUdpCategory >= 0;
}

void ForgetCategories() { resolverCategory = clientCategory = proxyUdpCategory = -1; }

const QelModuleTableEntry kModuleTable[] = {
    {QelOsInitialize, QelOsUninitialize},
    {RegisterCategories, ForgetCategories},
};

}  // namespace

QelInt qel::webproxy::ResolverCategory() { return resolverCategory; }
QelInt qel::webproxy::ClientCategory() { return clientCategory; }
QelInt qel::webproxy::ProxyUdpCategory() { return proxyUdpCategory; }

QelBool QelWebProxyInitialize(void) {
  return QelModuleInitialize(kModuleTable, sizeof kModuleTable / sizeof kModuleTable[0], &useCount);
}

void QelWebProxyUninitialize(void) {
  QelModuleUninitialize(kModuleTable, sizeof kModuleTable / sizeof kModuleTable[0], &useCount);
}
