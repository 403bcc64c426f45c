#include "WebProxy/QelCsZoketProxyUdpTransport.h"

#include "Net/QelTransportCalls.h"
#include "WebProxy/Private/QelCsZoketProxyUdpPrivate.h"
#include "WebProxy/Private/QelProxyCarrierTls.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

using namespace qel::zoketproxy;

namespace {

constexpr char kDefaultAddressType[] = "ZoketProxyUDP";
constexpr char kPlugInPrefix[] = "QelCsZoketProxyUdp/";
constexpr char kDefaultAddressText[] = "0.0.0.0:0";
constexpr QelSizeT kSocketAddressTextSize = 48;

// ----------------------------------------------------------- address data

bool AttachText(Transport* transport, QelTransportAddress* address, const char* text, QelSizeT length) {
  auto* data = static_cast<QelCsZoketProxyUdpAddressData*>(
      QelAllocatorAllocate(transport->allocator, sizeof(QelCsZoketProxyUdpAddressData)));
  if (data == nullptr) return false;
  data->allocator = transport->allocator;
  if (QelStringConstructCStrLen(&data->text, text, length, transport->allocator) == nullptr) {
    QelAllocatorDeallocate(data->allocator, data, sizeof *data);
    return false;
  }
  if (!QelTransportAddressSetPlugInData(address, data)) {
    QelStringDestruct(&data->text);
    QelAllocatorDeallocate(data->allocator, data, sizeof *data);
    return false;
  }
  // A numeric text also gives the address its socket address.
  QelSocketAddress socketAddress;
  if (QelSocketAddressConstructFromString(&socketAddress, text, length))
    QelTransportAddressSetSocketAddress(address, &socketAddress);
  return true;
}

QelBool InitAddress(QelTransport* base, QelTransportAddress* address) {
  return AttachText(TransportOf(base), address, kDefaultAddressText, sizeof kDefaultAddressText - 1);
}

QelBool ConstructAddressFromSocketAddress(QelTransport* base, QelTransportAddress* address,
                                          const QelSocketAddress* socketAddress) {
  char text[kSocketAddressTextSize];
  QelSocketAddressToString(socketAddress, text, sizeof text);
  return AttachText(TransportOf(base), address, text, std::strlen(text));
}

QelBool ConstructAddressFromString(QelTransport* base, QelTransportAddress* address, const char* text,
                                   QelSizeT length) {
  if (text == nullptr || length == 0) return InitAddress(base, address);
  return AttachText(TransportOf(base), address, text, length);
}

QelBool CopyAddressPlugInData(QelTransport* base, QelTransportAddress* destination, const QelTransportAddress*,
                              const void* sourceData) {
  const auto* source = static_cast<const QelCsZoketProxyUdpAddressData*>(sourceData);
  return AttachText(TransportOf(base), destination, QelStringCStr(&source->text), QelStringLength(&source->text));
}

void DestroyAddressPlugInData(QelTransport*, QelTransportAddress*, void* plugInData) {
  auto* data = static_cast<QelCsZoketProxyUdpAddressData*>(plugInData);
  QelStringDestruct(&data->text);
  QelAllocatorDeallocate(data->allocator, data, sizeof *data);
}

char* GetAddressAsStr(QelTransport* base, const QelTransportAddress* address, char* buffer, QelSizeT size) {
  const QelString* text = OwnText(TransportOf(base), address);
  if (text == nullptr || size == 0) return nullptr;
  std::snprintf(buffer, size, "%s", QelStringCStr(text));
  return buffer;
}

const char* GetAddressType(QelTransport* base) { return QelStringCStr(&TransportOf(base)->addressType); }
const char* GetPlugInName(QelTransport* base) { return QelStringCStr(&TransportOf(base)->plugInName); }
QelBool Yes(QelTransport*) { return true; }
QelBool No(QelTransport*) { return false; }

// ------------------------------------------------------------------ sockets

QelTransportSocketBase* CreateSocketOn(Transport* transport, const QelTransportAddress* local, QelInt* status) {
  if (OwnText(transport, local) == nullptr) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                            "ProxyUdpTransportCreateSocket: Address not created by this transport.");
    *status = QEL_CSZOKETPROXYUDP_STATUS_ForeignAddress;
    return nullptr;
  }
  Socket* socket = SocketCreate(transport, local, status);
  if (socket == nullptr) return nullptr;
  if (!SocketInitiateAndWait(socket, status)) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                            "ProxyUdpTransportCreateSocket: ProxyUdpTransportSocketInitiateAndWait failed "
                            "(statusCode=%d).",
                            *status);
    DestroySocket(&transport->base, &socket->base);
    return nullptr;
  }
  return &socket->base;
}

// The second socket of a pair: on the host of `hostText` at the port after
// the first socket's proxy-side port.
QelTransportSocketBase* CreateSecondAfter(Transport* transport, QelTransportSocketBase* first,
                                          const QelString* hostText, QelInt* status) {
  QelTransportAddress firstLocal;
  if (!QelTransportSocketGetLocalAddress(first, &firstLocal)) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                            "ProxyUdpTransportCreateSocketPair: TransportSocketGetLocalAddress failed.");
    *status = QEL_CSZOKETPROXYUDP_STATUS_SocketFailed;
    return nullptr;
  }
  const QelString* firstText = OwnText(transport, &firstLocal);
  QelSizeT unused = 0;
  QelUint16 port = 0;
  const bool parsed =
      firstText != nullptr && SplitPort(QelStringCStr(firstText), QelStringLength(firstText), &unused, &port);
  QelTransportAddressDestruct(&firstLocal);
  if (!parsed) {
    QEL_CSZOKETPROXYUDP_LOG(
        QEL_LOGLEVEL_Error,
        "ProxyUdpTransportCreateSocketPair: ZoketProxyUdpTransportGetPortNum failed on local address.");
    *status = QEL_CSZOKETPROXYUDP_STATUS_SocketFailed;
    return nullptr;
  }
  if (port == 65535) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                            "ProxyUdpTransportCreateSocketPair: socket1 port number at end of range, aborting.");
    *status = QEL_CSZOKETPROXYUDP_STATUS_PortAtEndOfRange;
    return nullptr;
  }
  QelSizeT hostLength = QelStringLength(hostText);
  QelUint16 ignored = 0;
  SplitPort(QelStringCStr(hostText), QelStringLength(hostText), &hostLength, &ignored);
  QelString text;
  if (QelStringConstructFormat(&text, transport->allocator, "%.*s:%u", static_cast<int>(hostLength),
                               QelStringCStr(hostText), static_cast<unsigned>(port) + 1) == nullptr) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                            "ProxyUdpTransportCreateSocketPair: ZoketProxyUdpTransportConstructNewAddress failed with "
                            "local address string.");
    *status = QEL_CSZOKETPROXYUDP_STATUS_GeneralFailure;
    return nullptr;
  }
  QelTransportAddress second;
  const bool built = QelTransportAddressConstructFromString(&second, &transport->base, QelStringCStr(&text),
                                                            QelStringLength(&text)) != nullptr;
  QelStringDestruct(&text);
  if (!built) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                            "ProxyUdpTransportCreateSocketPair: TransportAddressConstructFromString failed with new "
                            "address string.");
    *status = QEL_CSZOKETPROXYUDP_STATUS_AddressFailed;
    return nullptr;
  }
  QelTransportSocketBase* socket = CreateSocketOn(transport, &second, status);
  QelTransportAddressDestruct(&second);
  if (socket == nullptr)
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                            "ProxyUdpTransportCreateSocketPair: creation of second socket failed (statusCode=%d).",
                            *status);
  return socket;
}

// --------------------------------------------------------- transport set-up

void DestructMembers(Transport* transport) {
  qel::webproxy::StopCarrierTls(&transport->tls, transport->allocator);
  for (QelString* text : {&transport->addressType, &transport->plugInName, &transport->caList, &transport->cipherList})
    QelStringDestruct(text);
}

bool Fail(Transport* transport, const char* message) {
  QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error, "%s", message);
  DestructMembers(transport);
  return false;
}

bool Build(Transport* transport, const char* addressType, const char* caList, const char* proxyAddress) {
  if (transport->useTls && !qel::webproxy::StartCarrierTls(transport->baseTransport, transport->allocator,
                                                           &transport->tls, &transport->carrier))
    return Fail(transport, "ProxyUdpTransportConstruct: TlsTransportConstruct failed.");
  if (QelStringAssignCStr(&transport->cipherList, qel::webproxy::kCarrierCipherList) == nullptr)
    return Fail(transport, "ProxyUdpTransportConstruct: String construct of ciphers failed.");
  if (caList != nullptr && QelStringAssignCStr(&transport->caList, caList) == nullptr)
    return Fail(transport, "ProxyUdpTransportConstruct: String construct of caList failed.");
  if (QelStringAssignCStr(&transport->addressType, addressType != nullptr ? addressType : kDefaultAddressType) ==
      nullptr)
    return Fail(transport, "ProxyUdpTransportConstruct: StringConstructCStr of addressType failed.");
  if (QelStringAssignCStr(&transport->plugInName, kPlugInPrefix) == nullptr ||
      QelStringAppendCStr(&transport->plugInName, QelTransportGetPlugInName(transport->carrier)) == nullptr)
    return Fail(transport, "ProxyUdpTransportConstruct: StringConstructCStr of plugInName failed.");
  if (QelTransportAddressConstructFromString(&transport->proxyAddress, transport->carrier, proxyAddress,
                                             std::strlen(proxyAddress)) == nullptr)
    return Fail(transport, "ProxyUdpTransportConstruct: TransportAddressConstructFromString failed.");
  return true;
}

}  // namespace

namespace qel::zoketproxy {

const QelString* OwnText(Transport* transport, const QelTransportAddress* address) {
  if (address == nullptr || address->plugIn != &transport->base) return nullptr;
  const auto* data = static_cast<const QelCsZoketProxyUdpAddressData*>(QelTransportAddressGetPlugInData(address));
  return data != nullptr ? &data->text : nullptr;
}

bool SplitPort(const char* text, QelSizeT length, QelSizeT* hostLength, QelUint16* port) {
  const char* end = text + length;
  const char* colon = nullptr;
  if (length > 0 && text[0] == '[') {
    const void* bracket = std::memchr(text, ']', length);
    if (bracket == nullptr) return false;
    colon = static_cast<const char*>(bracket) + 1;
    if (colon >= end || *colon != ':') return false;
  } else {
    colon = static_cast<const char*>(std::memchr(text, ':', length));
    // A bare IPv6 literal has several colons and no port.
    if (colon == nullptr || std::memchr(colon + 1, ':', end - colon - 1) != nullptr) return false;
  }
  QelUint value = 0;
  const char* digit = colon + 1;
  if (digit == end) return false;
  for (; digit < end; ++digit) {
    if (*digit < '0' || *digit > '9') return false;
    value = value * 10 + static_cast<QelUint>(*digit - '0');
    if (value > 65535) return false;
  }
  *hostLength = static_cast<QelSizeT>(colon - text);
  *port = static_cast<QelUint16>(value);
  return true;
}

}  // namespace qel::zoketproxy

QelCsZoketProxyUdpTransport* QelCsZoketProxyUdpTransportConstruct(QelCsZoketProxyUdpTransport* transport,
                                                                  const char* addressType, QelTransport* baseTransport,
                                                                  QelUint8 useTls, QelUint8 tls12Only,
                                                                  const char* caList, const char* proxyAddress,
                                                                  QelTimerManager* timerManager,
                                                                  QelAllocator* allocator) {
  if (baseTransport == nullptr || proxyAddress == nullptr || timerManager == nullptr || allocator == nullptr)
    return nullptr;
  std::memset(static_cast<void*>(transport), 0, sizeof *transport);
  transport->allocator = allocator;
  transport->baseTransport = baseTransport;
  transport->carrier = baseTransport;
  transport->timerManager = timerManager;
  transport->useTls = useTls;
  transport->tls12Only = tls12Only;
  transport->caGiven = caList != nullptr;
  for (QelString* text : {&transport->addressType, &transport->plugInName, &transport->caList, &transport->cipherList})
    QelStringConstructDefault(text, allocator);
  if (!Build(transport, addressType, caList, proxyAddress)) return nullptr;
  QelTransportPlugInConstruct(&transport->transportTable, &QelCsZoketProxyUdpTransportCreateSocket,
                              &QelCsZoketProxyUdpTransportCreateSocketPair, &DestroySocket, &InitAddress,
                              &ConstructAddressFromSocketAddress, &ConstructAddressFromString, &CopyAddressPlugInData,
                              &DestroyAddressPlugInData, &GetAddressAsStr, &GetAddressType, &GetPlugInName, &No, &Yes,
                              &Yes, &No);
  QelTransportSocketPlugInConstruct(&transport->socketTable, &QelCsZoketProxyUdpTransportSocketStart, nullptr,
                                    &SocketStop, &QelCsZoketProxyUdpTransportSocketCreateConnection,
                                    &SocketDestroyConnection, &QelCsZoketProxyUdpTransportSocketGetLocalAddress,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &SocketMatchesAddress);
  ConnectionTableConstruct(&transport->connectionTable);
  QelTransportReceiverPlugInConstruct(
      &transport->receiverTable,
      [](QelTransportReceiver*, QelTransportSocketBase*, QelTransportConnection*, QelTransport*) -> void* {
        return nullptr;  // nothing listens
      },
      nullptr, nullptr, &QelCsZoketProxyReceiverConnectComplete, &QelCsZoketProxyReceiverConnectionClosed,
      &QelCsZoketProxyReceiverProcessData,
      [](QelTransportReceiver*, QelTransportSocketBase*, const void*, QelSizeT, QelTransport*,
         const QelTransportAddress*, const QelSocketPacketInfo*) {});
  transport->carrierReceiver.table = &transport->receiverTable;
  transport->base.table = &transport->transportTable;
  QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Info,
                          "Zoket Proxy UDP Client transport %p constructed (proxyAddress:%s, useTls:%d, "
                          "useTls12Only:%d, caList=%s)",
                          static_cast<void*>(transport), proxyAddress, useTls, tls12Only,
                          caList != nullptr ? caList : "NULL");
  return transport;
}

void QelCsZoketProxyUdpTransportDestruct(QelCsZoketProxyUdpTransport* transport) {
  QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Info, "Destructing Zoket Proxy UDP Client transport %p",
                          static_cast<void*>(transport));
  QelTransportAddressDestruct(&transport->proxyAddress);
  DestructMembers(transport);
}

QelTransport* QelCsZoketProxyUdpTransportGetBase(QelCsZoketProxyUdpTransport* transport) { return &transport->base; }

QelTransportSocketBase* QelCsZoketProxyUdpTransportCreateSocket(QelTransport* base, const QelTransportAddress* local,
                                                                QelInt* status) {
  return CreateSocketOn(TransportOf(base), local, status);
}

QelBool QelCsZoketProxyUdpTransportCreateSocketPair(QelTransport* base, const QelTransportAddress* first,
                                                    const QelTransportAddress* second, QelTransportSocketBase** socket1,
                                                    QelTransportSocketBase** socket2, QelInt* status1,
                                                    QelInt* status2) {
  Transport* transport = TransportOf(base);
  *socket1 = CreateSocketOn(transport, first, status1);
  if (*socket1 == nullptr) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                            "ProxyUdpTransportCreateSocketPair: creation of first socket failed (statusCode=%d).",
                            *status1);
    return false;
  }
  const QelString* secondText = OwnText(transport, second);
  QelSizeT hostLength = 0;
  QelUint16 port = 0;
  if (secondText != nullptr && SplitPort(QelStringCStr(secondText), QelStringLength(secondText), &hostLength, &port) &&
      port != 0) {
    *socket2 = CreateSocketOn(transport, second, status2);
    if (*socket2 == nullptr)
      QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                              "ProxyUdpTransportCreateSocketPair: creation of second socket failed using specified "
                              "address (statusCode=%d).",
                              *status2);
  } else {
    const QelString* hostText = secondText != nullptr ? secondText : OwnText(transport, first);
    *socket2 = CreateSecondAfter(transport, *socket1, hostText, status2);
  }
  if (*socket2 != nullptr) return true;
  DestroySocket(base, *socket1);
  *socket1 = nullptr;
  return false;
}
