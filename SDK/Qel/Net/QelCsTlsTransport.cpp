#include "Net/QelCsTlsTransport.h"

#include "Net/Private/QelCsTlsTransportOpenSslPrivate.h"
#include "Net/Private/QelCsTlsTransportSlots.h"
#include "Net/QelCsTlsTransportOpenSsl.h"
#include "Net/QelTransportCalls.h"

using namespace qel::cstls;

namespace {

const char* CsTlsTransportAddressType(QelTransport* transport) {
  return QelStringCStr(&TransportOf(transport)->addressType);
}
const char* PlugInName(QelTransport* transport) { return QelStringCStr(&TransportOf(transport)->plugInName); }
QelBool CsTlsTransportYes(QelTransport*) { return true; }
QelBool CsTlsTransportNo(QelTransport*) { return false; }
QelBool IsRelayed(QelTransport* transport) { return QelTransportIsRelayed(TransportOf(transport)->baseTransport); }

void DestructNames(QelCsTlsTransport* transport) {
  QelStringDestruct(&transport->plugInName);
  QelStringDestruct(&transport->addressType);
}

void FillTables(QelCsTlsTransport* transport) {
  QelTransportPlugInConstruct(
      &transport->transportTable, QelCsTlsTransportCreateSocket, nullptr, QelCsTlsTransportDestroySocket, InitAddress,
      AddressFromSocketAddress, AddressFromString, CopyAddressPlugInData, DestroyAddressPlugInData, GetAddressAsStr,
      CsTlsTransportAddressType, PlugInName, CsTlsTransportYes, CsTlsTransportNo, CsTlsTransportNo, IsRelayed);
  QelTransportSocketPlugInConstruct(&transport->socketTable, QelCsTlsTransportSocketStart, nullptr,
                                    QelCsTlsTransportSocketStop, QelCsTlsTransportSocketCreateConnection,
                                    QelCsTlsTransportSocketDestroyConnection, SocketGetLocalAddress, nullptr, nullptr,
                                    nullptr, nullptr, SocketGetPrecedence, SocketSetPrecedence, SocketMatchesAddress);
  QelTransportConnectionPlugInConstruct(
      &transport->connectionTable, ConnectionGetState, QelCsTlsTransportConnectionShutDown, ConnectionSend,
      ConnectionSendMsg, ConnectionGetLocalAddress, ConnectionGetRemoteAddress, ConnectionGetRemoteAddressStr,
      ConnectionGetSendBufferSize, ConnectionSetSendBufferSize, ConnectionGetReceiveBufferSize,
      ConnectionSetReceiveBufferSize, ConnectionGetPrecedence, ConnectionSetPrecedence, ConnectionGetOptionFlag,
      ConnectionSetOptionFlag, ConnectionGetSecure, ConnectionSetSecure);
  QelTransportReceiverPlugInConstruct(&transport->receiverTable, BaseNewConnection, nullptr, nullptr,
                                      BaseConnectComplete, BaseConnectionClosed, BaseProcessData, BaseProcessPacket);
  transport->base.table = &transport->transportTable;
}

}  // namespace

QelCsTlsTransport* QelCsTlsTransportConstruct(QelCsTlsTransport* transport, const char* addressType,
                                              QelTransport* baseTransport, QelTimerManager* timerManager,
                                              QelAllocator* allocator) {
  if (transport == nullptr || baseTransport == nullptr || allocator == nullptr) return nullptr;
  if (!QelCsTlsTransportOpenSslInitialize()) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TlsTransportConstruct: OpenSslInitialize failed.");
    return nullptr;
  }
  if (QelStringConstructCStr(&transport->addressType, addressType != nullptr ? addressType : "TLS", allocator) ==
      nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TlsTransportConstruct: StringConstructCStr of addressType failed.");
    return nullptr;
  }
  if (QelStringConstructFormat(&transport->plugInName, allocator, "%s/%s", "QelCsTls",
                               QelTransportGetPlugInName(baseTransport)) == nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TlsTransportConstruct: StringConstructCStr of plugInName failed.");
    QelStringDestruct(&transport->addressType);
    return nullptr;
  }
  FillTables(transport);
  transport->baseTransport = baseTransport;
  transport->allocator = allocator;
  transport->dhParameters = QelCsTlsTransportOpenSslDhCreate();
  if (transport->dhParameters == nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TlsTransportConstruct: OpenSslDhCreate failed.");
    DestructNames(transport);
    return nullptr;
  }
  if (QelCsTlsAcceptListConstruct(&transport->acceptList, timerManager, allocator) == nullptr) {
    // The list's mutex does not fail in practice: with a timer, the timer did.
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, timerManager != nullptr ? "TlsTransportConstruct: QelTimerConstruct failed."
                                                              : "TlsTransportConstruct: QelMutexConstruct failed.");
    EVP_PKEY_free(transport->dhParameters);
    DestructNames(transport);
    return nullptr;
  }
  QEL_CSTLS_LOG(QEL_LOGLEVEL_Info, "TLS Transport %p constructed (addressType:%s, cleanupTimer:%s)",
                static_cast<void*>(transport), QelStringCStr(&transport->addressType),
                timerManager != nullptr ? "Y" : "N");
  return transport;
}

void QelCsTlsTransportDestruct(QelCsTlsTransport* transport) {
  QEL_CSTLS_LOG(QEL_LOGLEVEL_Info, "Destructing TLS Transport %p", static_cast<void*>(transport));
  QelCsTlsAcceptListDestruct(&transport->acceptList);
  EVP_PKEY_free(transport->dhParameters);
  DestructNames(transport);
}

QelTransport* QelCsTlsTransportGetBase(QelCsTlsTransport* transport) { return &transport->base; }
