// The XMPP stream on the transaction stack: the stack protocol that makes
// one reader per stack connection, and the stream that reads what arrives,
// routes iq stanzas through the stack's transactions and hands everything
// else to the signalling connection. Outgoing stanzas travel unframed.
//
// The stack's iq transactions are matched on unpredictable, sender-bound ids
// (QelXmppIqIds). A stream that cannot be read any further (not
// well-formed, a stanza above the size limit) is closed with the stream
// error that says why. Only connections this side opened are read: the
// client accepts no XMPP streams, so an accepted connection gets no stream
// and is closed on its first bytes.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelString.h"
#include "Signaling/QelProtocolStack.h"
#include "Types/QelTypes.h"
#include "Xmpp/Private/QelXmppIqIds.h"
#include "Xmpp/Private/QelXmppStreamReader.h"

struct QelXmppProtocol;

// The signalling connection's side. Stream events are those of
// QelXmppStreamReader except the iq stanzas, which go to the stack; they
// arrive on the network thread serving the connection.
struct QelXmppProtocolHandlerOps {
  void (*event)(void* handler, QelXmppProtocol* protocol, QelInt event, void* value);
  // Reading ended with a fault; the stream error and closing were sent.
  void (*fault)(void* handler, QelXmppProtocol* protocol, QelInt fault);
  // The stack connection went away.
  void (*connectionLost)(void* handler, QelXmppProtocol* protocol);
};

struct QelXmppProtocolFactory {
  QelStackProtocol base;
  const QelXmppProtocolHandlerOps* handlerOps;
  void* handler;  // null once detached; read and called under handlerLock
  QelMutex handlerLock;
  QelXmppIqIds ids;
  QelUint nextIncomingNumber;  // atomic; numbers the requests received
  QelBool component;           // iq written in the component namespace
  QelAllocator* allocator;
};

struct QelXmppProtocol {
  QelStackStream base;
  QelXmppStreamReader reader;
  QelStackConnection* connection;
  QelXmppProtocolFactory* factory;
  QelBool framed;  // the server opened with the WebSocket framing's "open"
  QelAllocator* allocator;
};

QelXmppProtocolFactory* QelXmppProtocolFactoryConstruct(QelXmppProtocolFactory* factory,
                                                        const QelXmppProtocolHandlerOps* handlerOps, void* handler,
                                                        QelBool component, QelAllocator* allocator);
void QelXmppProtocolFactoryDestruct(QelXmppProtocolFactory* factory);
// The handler goes away: waits for a call into it already running on a
// network thread; no call reaches it afterwards, nor any request it would route.
void QelXmppProtocolFactoryDetachHandler(QelXmppProtocolFactory* factory);

// The stack's operations.
QelStackStream* QelXmppProtocolCreate(QelStackProtocol* factory, QelStackConnection* connection,
                                      QelRemoteEntity* entity);
void QelXmppProtocolDestroy(QelStackStream* protocol);
QelBool QelXmppProtocolStreamProcessData(QelStackStream* protocol, const void* bytes, QelSizeT length);
QelBool QelXmppProtocolSend(QelStackStream* protocol, QelTransportConnection* connection, QelTransport* transport,
                            const char* text, QelSizeT length);

// Starts a new stream on the same connection.
QelBool QelXmppProtocolStreamReset(QelXmppProtocol* protocol);

// Sends text that carries a secret (SASL auth and response) straight to the
// connection; the SENT log shows it with the secret, the `secretLength`
// bytes from `secretAt`, left out. Only while no stanza traffic runs, as
// during the stream's negotiation.
QelBool QelXmppProtocolSendSecret(QelXmppProtocol* protocol, const QelString* text, QelSizeT secretAt,
                                  QelSizeT secretLength);
