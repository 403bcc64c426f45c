// The addresses users, rooms and services listen or connect on, built on the
// transport's shared transports, and the TLS material they carry.
#include "Api/Private/ZoketTransportImpl.h"
#include "Api/ZoketClient.h"
#include "Os/QelLog.h"

#include <cstdio>
#include <cstring>

namespace {

const QelString* TransportTextOrNone(const QelString* text) { return QelStringIsEmpty(text) ? nullptr : text; }

// Applies the configuration and frees the address when it is refused.
QelTransportAddress* TransportAddressWithTls(QelTransportAddress* address, const ZoketTlsConfig* config) {
  if (config == nullptr || ZoketTransportSetTlsInfo_(address, config)) return address;
  QelTransportAddressDestruct(address);
  return nullptr;
}

QelTransportAddress* TransportAddressFromText(QelTransportAddress* address, QelTransport* transport, const char* text) {
  return QelTransportAddressConstructFromString(address, transport, text, strlen(text));
}

}  // namespace

QelBool ZoketTransportSetTlsInfo_(QelTransportAddress* address, const ZoketTlsConfig* config) {
  // The peer's certificate is always verified, against the CA file or, when
  // there is none, the CA text; nothing is asked of a connecting client. An
  // empty certificate, key or password is none, so that a certificate
  // without its key is refused here rather than at the first handshake.
  return QelCsTlsTransportAddressSetTlsInfo(
      address, TransportTextOrNone(&config->certificate), TransportTextOrNone(&config->privateKey),
      TransportTextOrNone(&config->privateKeyPassword), &config->caFile, &config->caText, 0, 1);
}

QelTransportAddress* ZoketTransportBuildXmppAgentAddress(ZoketTransportImpl* transport, QelTransportAddress* address,
                                                         const char* hostAndPort, QelBool secure,
                                                         const ZoketTlsConfig* config) {
  if (!secure) return TransportAddressFromText(address, QelTcpTransportGetBase(&transport->tcpTransport), hostAndPort);
  if (config == nullptr) return nullptr;
  if (TransportAddressFromText(address, QelCsTlsTransportGetBase(&transport->tlsTransport), hostAndPort) == nullptr)
    return nullptr;
  return TransportAddressWithTls(address, config);
}

QelTransportAddress* ZoketTransportBuildListenAddress(ZoketTransportImpl* transport, QelTransportAddress* address,
                                                      const char* ipAddress, QelUint16 port, QelBool secure,
                                                      const ZoketTlsConfig* config) {
  char text[80];
  // A bracketed IPv6 literal keeps its colons apart from the port's.
  const bool ipv6 = strchr(ipAddress, ':') != nullptr;
  if (snprintf(text, sizeof text, ipv6 ? "[%s]:%u" : "%s:%u", ipAddress, port) >= static_cast<int>(sizeof text))
    return nullptr;
  if (!secure) return TransportAddressFromText(address, QelTcpTransportGetBase(&transport->tcpTransport), text);
  if (config == nullptr) return nullptr;
  QelTransport* tls = QelCsTlsTransportGetBase(&transport->tlsTransport);
  // Without a certificate of its own the listener cannot serve TLS on the
  // given address; it takes the TLS transport's default address.
  const bool made = QelStringIsEmpty(&config->certificate) ? QelTransportAddressConstruct(address, tls) != nullptr
                                                           : TransportAddressFromText(address, tls, text) != nullptr;
  return made ? TransportAddressWithTls(address, config) : nullptr;
}

QelTransportAddress* ZoketTransportBuildIpv4ListenAddress(ZoketTransportImpl* transport, QelTransportAddress* address,
                                                          QelUint16 port, QelBool secure,
                                                          const ZoketTlsConfig* config) {
  return ZoketTransportBuildListenAddress(transport, address, "0.0.0.0", port, secure, config);
}

QelTransportAddress* ZoketTransportBuildIpv6ListenAddress(ZoketTransportImpl* transport, QelTransportAddress* address,
                                                          QelUint16 port, QelBool secure,
                                                          const ZoketTlsConfig* config) {
  return ZoketTransportBuildListenAddress(transport, address, "::", port, secure, config);
}

QelTransportAddress* ZoketTransportBuildLocalTransportAddress(ZoketTransportImpl* transport,
                                                              QelTransportAddress* address, QelTransport* base,
                                                              const ZoketTlsConfig* config) {
  if (base == nullptr)
    base = config != nullptr ? QelCsTlsTransportGetBase(&transport->tlsTransport)
                             : QelTcpTransportGetBase(&transport->tcpTransport);
  if (QelTransportAddressConstruct(address, base) == nullptr) return nullptr;
  if (config == nullptr || ZoketTransportSetTlsInfo_(address, config)) return address;
  QEL_LOG(QEL_LOGLEVEL_Error, ZoketClientGetLogCategory(),
          "ZoketTransportBuildLocalTransportAddress failed TLS Transport Callback");
  QelTransportAddressDestruct(address);
  return nullptr;
}

QelCsZoketProxyUdpTransport* ZoketTransportCreateProxyTransport(ZoketTransportImpl* transport, const char* host,
                                                                QelUint16 port, QelUint8 useTls, QelUint8 tls12Only,
                                                                QelTransport* base, QelAllocator* allocator) {
  char address[300];
  if (snprintf(address, sizeof address, "%s:%d", host, port) >= static_cast<int>(sizeof address)) return nullptr;
  auto* proxy =
      static_cast<QelCsZoketProxyUdpTransport*>(QelAllocatorAllocate(allocator, sizeof(QelCsZoketProxyUdpTransport)));
  if (proxy == nullptr) return nullptr;
  if (QelCsZoketProxyUdpTransportConstruct(proxy, "PROXY", base, useTls, tls12Only, nullptr, address,
                                           ZoketTransportGetTimerManager(transport), allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, proxy, sizeof *proxy);
    return nullptr;
  }
  return proxy;
}

void ZoketTransportDestroyProxyTransport(QelCsZoketProxyUdpTransport* proxy, QelAllocator* allocator) {
  if (proxy == nullptr) return;
  QelCsZoketProxyUdpTransportDestruct(proxy);
  QelAllocatorDeallocate(allocator, proxy, sizeof *proxy);
}
