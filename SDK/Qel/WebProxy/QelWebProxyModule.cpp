#include "WebProxy/QelWebProxyModule.h"

#include "Os/QelLog.h"
#include "Os/QelModule.h"
#include "Os/QelOsModule.h"
#include "WebProxy/Private/QelWebProxyLog.h"

namespace {

QelInt useCount = 0;
QelInt resolverCategory = -1;

QelBool RegisterCategory() {
  resolverCategory = QelLogRegisterCategory("QelWebProxyResolver", "Web Proxy Resolver");
  return resolverCategory >= 0;
}

void ForgetCategory() { resolverCategory = -1; }

const QelModuleTableEntry kModuleTable[] = {
    {QelOsInitialize, QelOsUninitialize},
    {RegisterCategory, ForgetCategory},
};

}  // namespace

QelInt qel::webproxy::ResolverCategory() { return resolverCategory; }

QelBool QelWebProxyInitialize(void) {
  return QelModuleInitialize(kModuleTable, sizeof kModuleTable / sizeof kModuleTable[0], &useCount);
}

void QelWebProxyUninitialize(void) {
  QelModuleUninitialize(kModuleTable, sizeof kModuleTable / sizeof kModuleTable[0], &useCount);
}
