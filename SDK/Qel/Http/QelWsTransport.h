// The WebSocket transport: WebSocket connections behind the transport
// plug-in interface, so that a user sends and receives whole messages
// without seeing the opening handshake or frames. Every socket owns a
// WebSocket client on a base stream transport (TCP, or TLS for "wss"), every
// connection one WebSocket connection. Its address type is "WS"; an address
// stands for a resource URI ("ws://..." or "wss://...").
#pragma once

#include "Http/QelWebsocketClient.h"
#include "Net/QelTransportAddress.h"
#include "Net/QelTransportPlugIn.h"
#include "Os/QelCallbackGuard.h"
#include "Os/QelString.h"

struct QelWsTransport {
  QelTransport base;  // the shared table; first, so that this is a transport
  QelTransport* baseTransport;
  QelString plugInName;  // "WS/" and the base transport's name
  QelTransportAddress baseLocalAddress;
  QelString defaultSubprotocol;
  QelUint8 hasDefaultSubprotocol;
  QelUint8 defaultText;  // messages go out as text frames, else binary
  QelAllocator* allocator;
};

// Every address of the transport carries this as its plug-in data. The
// options marked as set override the transport's defaults.
struct QelWsTransportAddressData {
  QelString resourceUri;  // also the address's text form
  QelTransportAddress baseLocalAddress;
  QelString subprotocol;
  QelUint8 text;
  QelUint8 hasBaseLocalAddress;
  QelUint8 hasSubprotocol;
  QelUint8 baseLocalAddressSet;
  QelUint8 subprotocolSet;
  QelUint8 textSet;
  QelAllocator* allocator;
};

struct QelWsTransportSocket {
  QelTransportSocketBase base;
  QelWebsocketClient client;
  QelTransportReceiver* receiver;  // set by Start, cleared by Stop
  QelString subprotocol;
  QelAllocator* allocator;
  QelUint8 hasSubprotocol;
  QelUint8 text;
};

struct QelWsTransportConnection {
  QelTransportConnection base;  // first
  QelSharedPtr_QelWebsocketConnection websocket;
  QelWsTransportSocket* socket;
  QelUint8 text;
  void* userData;  // given to CreateConnection, passed to every receiver callback
  // Keeps the record alive while a receiver callback runs; a destroy from
  // inside one is finished when it returns.
  QelCallbackGuard guard;
  QelUint8 destroyPending;
};

// A null base local address: a fresh address of the base transport that
// only connects out. A null subprotocol: none by default. Null on failure.
QelWsTransport* QelWsTransportConstruct(QelWsTransport* transport, QelTransport* baseTransport,
                                        const QelTransportAddress* baseLocalAddress, const char* defaultSubprotocol,
                                        QelBool defaultText, QelAllocator* allocator);
void QelWsTransportDestruct(QelWsTransport* transport);

// Options of one address; null clears the option but still marks it as set.
QelBool QelWsTransportAddressSetLocalAddress(QelWsTransportAddressData* data, const QelTransportAddress* address);
QelBool QelWsTransportAddressSetSubprotocol(QelWsTransportAddressData* data, const char* subprotocol);
void QelWsTransportAddressSetText(QelWsTransportAddressData* data, QelBool text);
