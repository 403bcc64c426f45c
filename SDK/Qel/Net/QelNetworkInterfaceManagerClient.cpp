#include "Net/QelNetworkInterfaceManagerClient.h"

namespace {

void NetworkInterfaceManagerClientChanged(QelNetworkInterfaceMonitor*, const QelVector_QelNetworkInterface* interfaces,
                                          void* data) {
  auto* client = static_cast<QelNetworkInterfaceManagerClient*>(data);
  client->change(client->context, interfaces);
}

}  // namespace

QelNetworkInterfaceManagerClient* QelNetworkInterfaceManagerClientConstruct(QelNetworkInterfaceManagerClient* client,
                                                                            QelAllocator* allocator) {
  client->change = nullptr;
  client->context = nullptr;
  return QelNetworkInterfaceMonitorConstruct(&client->monitor, allocator) ? client : nullptr;
}

void QelNetworkInterfaceManagerClientDestruct(QelNetworkInterfaceManagerClient* client) {
  QelNetworkInterfaceMonitorDestruct(&client->monitor);
}

QelBool QelNetworkInterfaceManagerClientStart(QelNetworkInterfaceManagerClient* client,
                                              QelNetworkInterfaceManagerClientChange change, void* context) {
  client->change = change;
  client->context = context;
  return QelNetworkInterfaceMonitorStart(&client->monitor, NetworkInterfaceManagerClientChanged, client);
}

void QelNetworkInterfaceManagerClientStop(QelNetworkInterfaceManagerClient* client) {
  QelNetworkInterfaceMonitorStop(&client->monitor);
}

QelBool QelNetworkInterfaceManagerClientGetInterfaces(QelNetworkInterfaceManagerClient* client,
                                                      QelVector_QelNetworkInterface* interfaces) {
  return QelNetworkInterfaceMonitorGetInterfaces(&client->monitor, interfaces);
}
