#include "Turn/QelTurnAddressData.h"

#include "Turn/QelTurnDestination.h"

QelTurnAddressData* QelTurnAddressDataConstruct(QelTurnAddressData* data, QelAllocator* allocator) {
  QelStringConstructDefault(&data->userName, allocator);
  QelStringConstructDefault(&data->password, allocator);
  QelVector_QelIpAddressConstructDefault(&data->permissionPeers, allocator);
  data->destination = QelTurnDestination{};
  data->localAddressPresent = 0;
  data->destinationPresent = 0;
  data->userNamePresent = 0;
  data->passwordPresent = 0;
  data->localAddressGiven = 0;
  data->destinationGiven = 0;
  data->credentialsGiven[0] = 0;
  data->credentialsGiven[1] = 0;
  data->allocator = allocator;
  return data;
}

QelTurnAddressData* QelTurnAddressDataConstructCopy(QelTurnAddressData* data, const QelTurnAddressData* source) {
  QelTurnAddressDataConstruct(data, source->allocator);
  if (!QelTurnAddressDataAssign(data, source)) {
    QelTurnAddressDataDestruct(data);
    return nullptr;
  }
  return data;
}

QelBool QelTurnAddressDataAssign(QelTurnAddressData* data, const QelTurnAddressData* source) {
  if (data == source) return true;
  QelTurnAddressDataClearCredentials(data);
  QelTurnAddressDataClearDestination(data);
  QelTurnAddressDataClearLocalAddress(data);
  if (QelVector_QelIpAddressAssign(&data->permissionPeers, &source->permissionPeers) == nullptr) return false;
  if (source->localAddressPresent) {
    if (QelTransportAddressConstructCopy(&data->localAddress, &source->localAddress) == nullptr) return false;
    data->localAddressPresent = 1;
  }
  if (source->destinationPresent) {
    QelSharedPtr_QelTurnDestinationImplConstructCopy(&data->destination, &source->destination);
    data->destinationPresent = 1;
  }
  if (source->userNamePresent) {
    if (QelStringAssign(&data->userName, &source->userName) == nullptr) return false;
    data->userNamePresent = 1;
  }
  if (source->passwordPresent) {
    if (QelStringAssign(&data->password, &source->password) == nullptr) return false;
    data->passwordPresent = 1;
  }
  data->localAddressGiven = source->localAddressGiven;
  data->destinationGiven = source->destinationGiven;
  data->credentialsGiven[0] = source->credentialsGiven[0];
  data->credentialsGiven[1] = source->credentialsGiven[1];
  return true;
}

void QelTurnAddressDataDestruct(QelTurnAddressData* data) {
  QelTurnAddressDataClearLocalAddress(data);
  QelTurnAddressDataClearDestination(data);
  QelVector_QelIpAddressDestruct(&data->permissionPeers);
  QelStringDestruct(&data->password);
  QelStringDestruct(&data->userName);
}

QelBool QelTurnAddressDataSetCredentials(QelTurnAddressData* data, const char* userName, const char* password) {
  data->userNamePresent = userName != nullptr && QelStringAssignCStr(&data->userName, userName) != nullptr;
  data->passwordPresent = password != nullptr && QelStringAssignCStr(&data->password, password) != nullptr;
  if (userName == nullptr) QelStringClear(&data->userName);
  if (password == nullptr) QelStringClear(&data->password);
  data->credentialsGiven[0] = 1;
  data->credentialsGiven[1] = 1;
  return (userName == nullptr || data->userNamePresent) && (password == nullptr || data->passwordPresent);
}

QelBool QelTurnAddressDataSetDestination(QelTurnAddressData* data, const QelTransportAddress* serverAddress) {
  if (serverAddress == nullptr) return false;
  QelTurnDestination destination;
  if (QelTurnDestinationConstruct(&destination, serverAddress, data->allocator) == nullptr) return false;
  QelTurnAddressDataClearDestination(data);
  data->destination = destination;
  data->destinationPresent = 1;
  data->destinationGiven = 1;
  return true;
}

QelBool QelTurnAddressDataShareDestination(QelTurnAddressData* data, const QelTurnDestination* destination) {
  QelTurnAddressDataClearDestination(data);
  QelSharedPtr_QelTurnDestinationImplConstructCopy(&data->destination, destination);
  data->destinationPresent = 1;
  data->destinationGiven = 1;
  return true;
}

QelBool QelTurnAddressDataSetLocalAddress(QelTurnAddressData* data, const QelTransportAddress* address) {
  QelTurnAddressDataClearLocalAddress(data);
  data->localAddressGiven = 1;
  if (address == nullptr) return true;
  if (QelTransportAddressConstructCopy(&data->localAddress, address) == nullptr) return false;
  data->localAddressPresent = 1;
  return true;
}

QelBool QelTurnAddressDataSetPermissions(QelTurnAddressData* data, const QelVector_QelIpAddress* peers) {
  return QelVector_QelIpAddressAssign(&data->permissionPeers, peers) != nullptr;
}

void QelTurnAddressDataClearCredentials(QelTurnAddressData* data) {
  QelStringClear(&data->userName);
  QelStringClear(&data->password);
  data->userNamePresent = 0;
  data->passwordPresent = 0;
  data->credentialsGiven[0] = 0;
  data->credentialsGiven[1] = 0;
}

void QelTurnAddressDataClearDestination(QelTurnAddressData* data) {
  if (data->destinationPresent) QelSharedPtr_QelTurnDestinationImplDestruct(&data->destination);
  data->destination = QelTurnDestination{};
  data->destinationPresent = 0;
  data->destinationGiven = 0;
}

void QelTurnAddressDataClearLocalAddress(QelTurnAddressData* data) {
  if (data->localAddressPresent) QelTransportAddressDestruct(&data->localAddress);
  data->localAddressPresent = 0;
  data->localAddressGiven = 0;
}
