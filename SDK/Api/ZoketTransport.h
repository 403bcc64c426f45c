// The process's one network stack, shared by every API object: the network
// threads ("Sockets-<n>") with their socket engines, the API timer threads
// ("Timer"), the TCP, UDP, TLS and WebSocket transports registered with the
// process's transport manager, and two caches filled on first use and kept
// until the transport goes: the WebSocket transports of XMPP servers and the
// TURN transports of TURN servers, each with the web proxy found for it.
#pragma once

#include "Api/ZoketTlsConfig.h"
#include "Api/ZoketTransportHandle.h"
#include "Http/QelWsTransport.h"
#include "Net/QelCsTlsTransport.h"
#include "Net/QelTcpTransport.h"
#include "Net/QelUdpTransport.h"
#include "Os/QelString.h"
#include "Os/QelTimer.h"
#include "Turn/QelTurnTransport.h"
#include "Utils/QelUri.h"
#include "WebProxy/QelCsWebProxyTransport.h"
#include "WebProxy/QelCsZoketProxyUdpTransport.h"
#include "WebProxy/QelWebProxyAddress.h"

// What a server was reached through: the proxy transport and the TLS
// transport over it, both null when no proxy applies.
struct ZoketTransportWebProxy {
  QelCsTlsTransport* tlsTransport;
  QelCsWebProxyTransport* proxyTransport;
  QelAllocator* allocator;
};

// One socket engine count and one timer thread count of at least 1 each.
// Null, with nothing left behind, on failure.
ZoketTransport* ZoketTransportConstruct(ZoketTransport* transport, QelUint socketEngineCount, QelUint timerThreadCount,
                                        QelAllocator* allocator);
// Stops and joins the network threads, last first, then the timer threads.
QelBool ZoketTransportStop(ZoketTransportImpl* transport);

QelTimerManager* ZoketTransportGetTimerManager(ZoketTransportImpl* transport);
QelTcpTransport* ZoketTransportGetBaseTransport(ZoketTransportImpl* transport);
QelUdpTransport* ZoketTransportGetUdpTransport(ZoketTransportImpl* transport);
QelCsTlsTransport* ZoketTransportGetTlsTransport(ZoketTransportImpl* transport);

// The credentials used for a discovered proxy that names a user without a
// password. False when memory runs out.
QelBool ZoketTransportSetWebProxyAddressCredentials(ZoketTransportImpl* transport, const QelString* address,
                                                    const QelString* userName, const QelString* password);

// How long a caller waits for proxy discovery before going on without a
// proxy; 10 s unless set.
void ZoketTransportSetProxyDiscoveryTimeout(ZoketTransportImpl* transport, QelTime timeout);
// The first proxy the system names for `uri`, within the discovery time-out.
// False for none, for a look-up that failed and for one still running when
// the time-out passes (it then finishes on its own and is dropped).
QelBool ZoketTransportDiscoverWebProxy(ZoketTransportImpl* transport, const QelUri* uri, QelWebProxyAddress* entry,
                                       QelAllocator* allocator);

// An empty record (no proxy) when `uri` is null or no proxy applies to it;
// else the proxy transport over the TCP transport with a TLS transport over
// it. Null when the proxy's credentials are missing or the transports cannot
// be made.
ZoketTransportWebProxy* ZoketTransportWebProxyConstruct(ZoketTransportWebProxy* proxy, ZoketTransportImpl* transport,
                                                        const QelUri* uri, QelAllocator* allocator);
void ZoketTransportWebProxyDestruct(ZoketTransportWebProxy* proxy);

// A proxy transport named "WEBPROXY" to "host:port" over `base`; with
// `useTls` a TLS transport sits between it and its base.
QelCsWebProxyTransport* ZoketTransportCreateWebProxyTransport(const char* host, QelUint16 port,
                                                              const char* authentication, QelUint8 useTls,
                                                              QelUint8 tls12Only, QelTransport* base,
                                                              QelAllocator* allocator);
void ZoketTransportDestroyWebProxyTransport(QelCsWebProxyTransport* transport, QelAllocator* allocator);

// Ensures one cache entry for the server; a second call for the same text
// builds nothing. False when the entry cannot be made (nothing is cached
// then, so a later call tries again).
QelBool ZoketTransportAddWebSocketServer(ZoketTransportImpl* transport, const QelUri* server);
// The cached WebSocket transport of the server, or null.
QelWsTransport* ZoketTransportGetWebSocketTransport(ZoketTransportImpl* transport, const QelUri* server);
QelBool ZoketTransportAddTurnServer(ZoketTransportImpl* transport, const char* turnAddress);
// The cached TURN transport of the address, or null.
QelTransport* ZoketTransportGetTurnTransport(ZoketTransportImpl* transport, const char* turnAddress);
// A TURN transport for "turn:" or "turns:" `uri` over `base`, or without one
// over the TLS transport ("turns"), the TCP transport ("transport=tcp") or the
// UDP transport. Null when the server address cannot be built.
QelTurnUdpTransport* ZoketTransportCreateTurnTransport(ZoketTransportImpl* transport, const QelUri* uri,
                                                       QelTransport* base);
// Destroys a transport made by ZoketTransportCreateTurnTransport.
void ZoketTransportDestroyTurnTransport(ZoketTransportImpl* transport, QelTurnUdpTransport* turn);

// Gives a TLS address the configuration's certificate, key and authorities;
// the peer's certificate is then always verified against the CA file, or the
// CA text when there is none. False when the address refuses them (not a TLS
// address, a certificate without a key, no authority at all).
QelBool ZoketTransportSetTlsInfo_(QelTransportAddress* address, const ZoketTlsConfig* config);

// The addresses below are built into `address` and returned, or null with
// nothing left to destroy. A secure address needs a TLS configuration: it
// rides on the TLS transport with the configuration applied; otherwise the
// address is on the TCP transport.

// The XMPP server's address from "host:port".
QelTransportAddress* ZoketTransportBuildXmppAgentAddress(ZoketTransportImpl* transport, QelTransportAddress* address,
                                                         const char* hostAndPort, QelBool secure,
                                                         const ZoketTlsConfig* config);
// A local address to listen on. A secure listener without a certificate of
// its own takes the TLS transport's default address.
QelTransportAddress* ZoketTransportBuildListenAddress(ZoketTransportImpl* transport, QelTransportAddress* address,
                                                      const char* ipAddress, QelUint16 port, QelBool secure,
                                                      const ZoketTlsConfig* config);
// The same on the IPv4 and the IPv6 "any" address.
QelTransportAddress* ZoketTransportBuildIpv4ListenAddress(ZoketTransportImpl* transport, QelTransportAddress* address,
                                                          QelUint16 port, QelBool secure, const ZoketTlsConfig* config);
QelTransportAddress* ZoketTransportBuildIpv6ListenAddress(ZoketTransportImpl* transport, QelTransportAddress* address,
                                                          QelUint16 port, QelBool secure, const ZoketTlsConfig* config);
// An unbound local address of `base`; without a base, of the TLS transport
// when a configuration is given (and applied), else of the TCP transport.
QelTransportAddress* ZoketTransportBuildLocalTransportAddress(ZoketTransportImpl* transport,
                                                              QelTransportAddress* address, QelTransport* base,
                                                              const ZoketTlsConfig* config);

// A conference-server proxy transport named "PROXY" to "host:port" over
// `base`, on the transport's timers; with `useTls` the proxy is reached over
// TLS.
QelCsZoketProxyUdpTransport* ZoketTransportCreateProxyTransport(ZoketTransportImpl* transport, const char* host,
                                                                QelUint16 port, QelUint8 useTls, QelUint8 tls12Only,
                                                                QelTransport* base, QelAllocator* allocator);
void ZoketTransportDestroyProxyTransport(QelCsZoketProxyUdpTransport* proxy, QelAllocator* allocator);
