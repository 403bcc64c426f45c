// The network layer's module table: the runtime first, then the categories,
// then the globals of name resolution.
#include "Net/QelNetModule.h"

#include "Net/Private/QelNetLog.h"
#include "Net/Private/QelNetModulePrivate.h"
#include "Os/QelModule.h"
#include "Os/QelOsModule.h"

namespace {

QelInt useCount = 0;
QelInt transportCategory = -1;
QelInt socketEngineCategory = -1;
QelInt asyncSenderCategory = -1;
QelInt networkInterfaceCategory = -1;

QelBool RegisterCategories() {
  transportCategory = QelLogRegisterCategory("QelTransport", "Networking and transport of data");
  socketEngineCategory = QelLogRegisterCategory("QelSocketEngine", "The loop that listens for network events");
  asyncSenderCategory = QelLogRegisterCategory("QelAsyncSender", "Asynchronous sender of transport data");
  networkInterfaceCategory = QelLogRegisterCategory("QelNetworkInterface", "Local network addresses and interfaces");
  return transportCategory >= 0 && socketEngineCategory >= 0 && asyncSenderCategory >= 0 &&
         networkInterfaceCategory >= 0;
}

void ForgetCategories() {
  transportCategory = socketEngineCategory = asyncSenderCategory = networkInterfaceCategory = -1;
}

const QelModuleTableEntry kModuleTable[] = {
    {QelOsInitialize, QelOsUninitialize},
    {RegisterCategories, ForgetCategories},
    {qel::net::NetworkInterfaceGlobalsInitialize, qel::net::NetworkInterfaceGlobalsUninitialize},
    {qel::net::TransportManagerInitialize, qel::net::TransportManagerUninitialize},
    {qel::net::HostServiceGlobalsInitialize, qel::net::HostServiceGlobalsUninitialize},
};

}  // namespace

namespace qel::net {

QelInt TransportCategory() { return transportCategory; }
QelInt SocketEngineCategory() { return socketEngineCategory; }
QelInt AsyncSenderCategory() { return asyncSenderCategory; }
QelInt NetworkInterfaceCategory() { return networkInterfaceCategory; }

}  // namespace qel::net

QelBool QelTransportInitialize(void) {
  return QelModuleInitialize(kModuleTable, sizeof kModuleTable / sizeof kModuleTable[0], &useCount);
}

void QelTransportUninitialize(void) {
  QelModuleUninitialize(kModuleTable, sizeof kModuleTable / sizeof kModuleTable[0], &useCount);
}
