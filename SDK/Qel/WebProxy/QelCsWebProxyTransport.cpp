#include "WebProxy/QelCsWebProxyTransport.h"

#include "Net/QelTransportCalls.h"
#include "Os/QelSecretString.h"
#include "WebProxy/Private/QelCsWebProxyTransportPrivate.h"
#include "WebProxy/Private/QelProxyCarrierTls.h"
#include "WebProxy/QelCsWebProxyNtlm.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

using namespace qel::webproxy;

constexpr char kDefaultAddressType[] = "WebProxy";
constexpr char kPlugInPrefix[] = "QelCsWebProxy/";

// ----------------------------------------------------------- address data

QelCsWebProxyAddressData* NewData(QelCsWebProxyTransport* transport, const char* text, QelSizeT length) {
  auto* data = static_cast<QelCsWebProxyAddressData*>(
      QelAllocatorAllocate(transport->allocator, sizeof(QelCsWebProxyAddressData)));
  if (data == nullptr) return nullptr;
  data->allocator = transport->allocator;
  data->destinationBuilt = false;
  if (QelTransportAddressConstructCopy(&data->proxyAddress, &transport->proxyAddress) == nullptr) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error, "WebProxyTransportAddressCreate: TransportAddressConstructCopy failed.");
    QelAllocatorDeallocate(data->allocator, data, sizeof *data);
    return nullptr;
  }
  if (QelStringConstructCStrLen(&data->destinationText, text, length, transport->allocator) == nullptr) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error, "WebProxyTransportAddressCreate: Could not construct the address string.");
    QelTransportAddressDestruct(&data->proxyAddress);
    QelAllocatorDeallocate(data->allocator, data, sizeof *data);
    return nullptr;
  }
  return data;
}

void FreeData(QelCsWebProxyAddressData* data) {
  if (data->destinationBuilt) QelTransportAddressDestruct(&data->destination);
  QelStringDestruct(&data->destinationText);
  QelTransportAddressDestruct(&data->proxyAddress);
  QelAllocatorDeallocate(data->allocator, data, sizeof *data);
}

bool Attach(QelTransportAddress* address, QelCsWebProxyAddressData* data) {
  if (QelTransportAddressSetPlugInData(address, data)) return true;
  QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error, "WebProxyTransportAddressCreate: TransportAddressSetPlugInData failed.");
  FreeData(data);
  return false;
}

// --------------------------------------------------------- transport slots

QelBool InitAddress(QelTransport* base, QelTransportAddress* address) {
  QelCsWebProxyAddressData* data = NewData(TransportOf(base), "", 0);
  return data != nullptr && Attach(address, data);
}

QelBool ConstructAddressFromSocketAddress(QelTransport* base, QelTransportAddress* address,
                                          const QelSocketAddress* socketAddress) {
  QelCsWebProxyTransport* transport = TransportOf(base);
  QelTransportAddress carrierAddress;
  if (QelTransportAddressConstructFromSocketAddress(&carrierAddress, transport->carrier, socketAddress) == nullptr) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error, "WebProxyTransportAddressCreate: TransportAddressConstruct failed.");
    return false;
  }
  const QelBool wrapped = WrapCarrierAddress(transport, address, &carrierAddress);
  QelTransportAddressDestruct(&carrierAddress);
  return wrapped;
}

QelBool ConstructAddressFromString(QelTransport* base, QelTransportAddress* address, const char* text,
                                   QelSizeT length) {
  QelCsWebProxyAddressData* data = NewData(TransportOf(base), text, length);
  return data != nullptr && Attach(address, data);
}

QelBool CopyAddressPlugInData(QelTransport* base, QelTransportAddress* destination, const QelTransportAddress*,
                              const void* sourceData) {
  const auto* source = static_cast<const QelCsWebProxyAddressData*>(sourceData);
  QelCsWebProxyAddressData* data =
      NewData(TransportOf(base), QelStringCStr(&source->destinationText), QelStringLength(&source->destinationText));
  if (data == nullptr) return false;
  if (source->destinationBuilt) {
    if (QelTransportAddressConstructCopy(&data->destination, &source->destination) == nullptr) {
      FreeData(data);
      return false;
    }
    data->destinationBuilt = true;
  }
  return Attach(destination, data);
}

void DestroyAddressPlugInData(QelTransport*, QelTransportAddress*, void* data) {
  FreeData(static_cast<QelCsWebProxyAddressData*>(data));
}

char* GetAddressAsStr(QelTransport* base, const QelTransportAddress* address, char* buffer, QelSizeT size) {
  const QelCsWebProxyAddressData* data = OwnData(TransportOf(base), address);
  if (data == nullptr || size == 0) return nullptr;
  std::snprintf(buffer, size, "%s", QelStringCStr(&data->destinationText));
  return buffer;
}

const char* GetAddressType(QelTransport* base) { return QelStringCStr(&TransportOf(base)->addressType); }
const char* GetPlugInName(QelTransport* base) { return QelStringCStr(&TransportOf(base)->plugInName); }
QelBool Yes(QelTransport*) { return true; }
QelBool No(QelTransport*) { return false; }

// "[domain\]user:password": a backslash before the first ":" ends the domain.
bool SplitAuthInfo(QelCsWebProxyTransport* transport, const char* authInfo) {
  const char* colon = std::strchr(authInfo, ':');
  if (colon == nullptr) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error, "ProxyTransportConstruct: authorization info has no ':' delimiter.");
    return false;
  }
  const char* backslash = static_cast<const char*>(std::memchr(authInfo, '\\', colon - authInfo));
  const char* userStart = backslash != nullptr ? backslash + 1 : authInfo;
  if (QelStringAssignCStrLen(&transport->domain, authInfo, backslash != nullptr ? backslash - authInfo : 0) ==
          nullptr ||
      QelStringAssignCStrLen(&transport->user, userStart, colon - userStart) == nullptr ||
      QelStringAssignCStr(&transport->password, colon + 1) == nullptr ||
      QelStringAssignCStr(&transport->authInfo, authInfo) == nullptr) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error, "ProxyTransportConstruct: splitting the authorization info failed.");
    return false;
  }
  transport->hasCredentials = true;
  return true;
}

// The authorities are a path, PEM text or both; an empty one is not given.
bool ApplyTlsSettings(QelCsWebProxyTransport* transport, QelTransportAddress* address) {
  return ApplyCarrierTlsSettings(
      address, {transport->caGiven != 0, QelStringIsEmpty(&transport->caList) ? nullptr : &transport->caList,
                QelStringIsEmpty(&transport->caString) ? nullptr : &transport->caString, &transport->cipherList,
                transport->tls12Only != 0});
}

void DestructMembers(QelCsWebProxyTransport* transport) {
  StopCarrierTls(&transport->tls, transport->allocator);
  QelSecretStringDestruct(&transport->password);
  QelSecretStringDestruct(&transport->authInfo);
  QelStringDestruct(&transport->user);
  QelStringDestruct(&transport->domain);
  QelStringDestruct(&transport->proxyAddressText);
  QelStringDestruct(&transport->cipherList);
  QelStringDestruct(&transport->caString);
  QelStringDestruct(&transport->caList);
  QelStringDestruct(&transport->plugInName);
  QelStringDestruct(&transport->addressType);
}

}  // namespace

namespace qel::webproxy {

QelCsWebProxyAddressData* OwnData(QelCsWebProxyTransport* transport, const QelTransportAddress* address) {
  if (address == nullptr || address->plugIn != &transport->base) return nullptr;
  return static_cast<QelCsWebProxyAddressData*>(QelTransportAddressGetPlugInData(address));
}

QelBool BuildDestination(QelCsWebProxyTransport* transport, QelCsWebProxyAddressData* data) {
  if (data->destinationBuilt) return true;
  // No text: the carrier's default address (a client socket).
  const bool built = QelStringIsEmpty(&data->destinationText)
                         ? QelTransportAddressConstruct(&data->destination, transport->carrier) != nullptr
                         : QelTransportAddressConstructFromString(&data->destination, transport->carrier,
                                                                  QelStringCStr(&data->destinationText),
                                                                  QelStringLength(&data->destinationText)) != nullptr;
  if (!built) return false;
  if (transport->tls != nullptr && !ApplyTlsSettings(transport, &data->destination)) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error,
                       "WebProxyTransportAddressCreate: TlsTransportAddressSetTlsInfo or "
                       "TlsTransportAddressSetTlsCipherList failed.");
    QelTransportAddressDestruct(&data->destination);
    return false;
  }
  data->destinationBuilt = true;
  return true;
}

QelBool WrapCarrierAddress(QelCsWebProxyTransport* transport, QelTransportAddress* address,
                           const QelTransportAddress* carrierAddress) {
  char text[256];
  if (QelTransportAddressGetAddressAsStr(carrierAddress, text, sizeof text) == nullptr) text[0] = '\0';
  QelCsWebProxyAddressData* data = NewData(transport, text, std::strlen(text));
  if (data == nullptr) return false;
  if (QelTransportAddressConstructCopy(&data->destination, carrierAddress) == nullptr) {
    FreeData(data);
    return false;
  }
  data->destinationBuilt = true;
  if (QelTransportAddressConstruct(address, &transport->base) == nullptr) {
    FreeData(data);
    return false;
  }
  // The address's own default data goes first.
  if (!Attach(address, data)) {
    QelTransportAddressDestruct(address);
    return false;
  }
  if (const QelSocketAddress* socketAddress = QelTransportAddressGetSocketAddress(carrierAddress))
    QelTransportAddressSetSocketAddress(address, socketAddress);
  return true;
}

}  // namespace qel::webproxy

QelCsWebProxyTransport* QelCsWebProxyTransportConstruct(QelCsWebProxyTransport* transport, const char* addressType,
                                                        QelTransport* baseTransport, QelUint8 useTls,
                                                        QelUint8 tls12Only, const char* caList, const char* caString,
                                                        const char* proxyAddress, const char* authInfo,
                                                        QelAllocator* allocator) {
  if (baseTransport == nullptr || proxyAddress == nullptr || allocator == nullptr) return nullptr;
  std::memset(static_cast<void*>(transport), 0, sizeof *transport);
  transport->allocator = allocator;
  transport->baseTransport = baseTransport;
  transport->carrier = baseTransport;
  transport->useTls = useTls;
  transport->tls12Only = tls12Only;
  transport->rememberedScheme = QEL_CSWEBPROXY_AUTH_None;
  for (QelString* text : {&transport->addressType, &transport->plugInName, &transport->caList, &transport->caString,
                          &transport->cipherList, &transport->proxyAddressText, &transport->authInfo, &transport->user,
                          &transport->password, &transport->domain})
    QelStringConstructDefault(text, allocator);
  if (useTls &&
      !StartCarrierTls(transport->baseTransport, transport->allocator, &transport->tls, &transport->carrier)) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error, "ProxyTransportConstruct: TlsTransportConstruct failed.");
    DestructMembers(transport);
    return nullptr;
  }
  bool built = QelStringAssignCStr(&transport->caList, caList != nullptr ? caList : "") != nullptr &&
               QelStringAssignCStr(&transport->caString, caString != nullptr ? caString : "") != nullptr &&
               QelStringAssignCStr(&transport->cipherList, qel::webproxy::kCarrierCipherList) != nullptr &&
               QelStringAssignCStr(&transport->proxyAddressText, proxyAddress) != nullptr &&
               QelStringAssignCStr(&transport->addressType,
                                   addressType != nullptr ? addressType : kDefaultAddressType) != nullptr &&
               QelStringAssignCStr(&transport->plugInName, kPlugInPrefix) != nullptr &&
               QelStringAppendCStr(&transport->plugInName, QelTransportGetPlugInName(transport->carrier)) != nullptr;
  if (!built) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error, "ProxyTransportConstruct: StringConstructCStr of plugInName failed.");
    DestructMembers(transport);
    return nullptr;
  }
  transport->caGiven = caList != nullptr || (caString != nullptr && *caString != '\0');
  if (authInfo != nullptr) {
    if (!SplitAuthInfo(transport, authInfo)) {
      DestructMembers(transport);
      return nullptr;
    }
    transport->permissions = {1, static_cast<QelUint8>(QelCsWebProxyNtlmIsAvailable() ? 1 : 0), 0};
  } else {
    transport->permissions = {0, 0, static_cast<QelUint8>(QelCsWebProxyNegotiateInit() ? 1 : 0)};
  }
  if (QelTransportAddressConstructFromString(&transport->proxyAddress, transport->carrier, proxyAddress,
                                             std::strlen(proxyAddress)) == nullptr) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error, "ProxyTransportConstruct: TransportAddressConstructFromString failed.");
    DestructMembers(transport);
    return nullptr;
  }
  QelTransportPlugInConstruct(&transport->transportTable, &QelCsWebProxyTransportCreateSocket, nullptr, &DestroySocket,
                              &InitAddress, &ConstructAddressFromSocketAddress, &ConstructAddressFromString,
                              &CopyAddressPlugInData, &DestroyAddressPlugInData, &GetAddressAsStr, &GetAddressType,
                              &GetPlugInName, &Yes, &No, &No, &No);
  QelTransportSocketPlugInConstruct(&transport->socketTable, &SocketStart, nullptr, &SocketStop,
                                    &QelCsWebProxyTransportSocketCreateConnection, &SocketDestroyConnection,
                                    &SocketGetLocalAddress, nullptr, nullptr, nullptr, nullptr, &SocketGetPrecedence,
                                    &SocketSetPrecedence, &SocketMatchesAddress);
  ConnectionTableConstruct(&transport->connectionTable);
  QelTransportReceiverPlugInConstruct(&transport->receiverTable, &QelCsWebProxyReceiverNewConnection, nullptr, nullptr,
                                      &QelCsWebProxyReceiverConnectComplete, &QelCsWebProxyReceiverConnectionClosed,
                                      &QelCsWebProxyReceiverProcessData, nullptr);
  transport->base.table = &transport->transportTable;
  QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Info,
                     "Web Proxy transport %p constructed (addressType:%s, proxyaddress:%s, useTls:%d, "
                     "useTls12Only:%d, caList=%s)",
                     static_cast<void*>(transport), QelStringCStr(&transport->addressType), proxyAddress, useTls,
                     tls12Only, caList != nullptr ? caList : "NULL");
  return transport;
}

void QelCsWebProxyTransportDestruct(QelCsWebProxyTransport* transport) {
  QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Info, "Destructing Web Proxy transport %p", static_cast<void*>(transport));
  QelTransportAddressDestruct(&transport->proxyAddress);
  DestructMembers(transport);
}

QelTransport* QelCsWebProxyTransportGetBase(QelCsWebProxyTransport* transport) { return &transport->base; }
