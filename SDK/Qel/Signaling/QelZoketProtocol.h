// The stack protocol that carries XML messages: on stream transports every
// packet travels in the packet-stream framing and its fragments are fed, as
// they arrive, to a streaming schema-driven reader; on transports that keep
// message boundaries a packet is one datagram parsed in one piece. The
// vocabulary belongs to the signalling protocol, which supplies a handler.
//
// Everything parsed comes from peers: one packet may carry at most a budget
// of bytes (a setting), beyond which it is malformed, so that a packet of
// endless or countless tiny elements cannot exhaust memory.
#pragma once

#include "Net/QelPacketStreamFramer.h"
#include "Os/QelAllocator.h"
#include "Os/QelString.h"
#include "Signaling/QelProtocolStack.h"
#include "Types/QelTypes.h"
#include "Xml/QelXmlParser.h"
#include "Xml/QelXsdDescriptors.h"
#include "Xml/QelXsdParser.h"

struct QelZoketProtocol;

// The six operations a signalling protocol supplies.
struct QelZoketProtocolHandler {
  QelBool (*buildEnvelope)(QelZoketProtocol* protocol, const QelString* localUri, const QelString* remoteUri,
                           QelString* header, QelString* trailer);
  // The root particle a stream's reader reads.
  const QelXsdParticle* const* (*streamRoot)(QelZoketProtocol* protocol);
  // A whole packet (NUL-terminated) -> message or null.
  void* (*parsePacket)(QelZoketProtocol* protocol, const char* packet);
  const char* (*senderUri)(QelZoketProtocol* protocol, void* message);
  // Routes the message's requests, responses and acknowledgements.
  void (*processMessage)(QelZoketProtocol* protocol, QelRemoteEntity* entity, void* message);
  void (*destroyMessage)(QelZoketProtocol* protocol, void* message);
};

// The stack's own bound on one message, the default packet budget.
constexpr QelUint QEL_ZOKETPROTOCOL_DEFAULT_MAX_PACKET_BYTES = 65536;

struct QelZoketProtocol {
  QelStackProtocol base;
  const QelZoketProtocolHandler* handler;
  QelAllocator* allocator;
  QelUint maxPacketBytes;
};

struct QelZoketProtocolStream {
  QelStackStream base;
  QelPacketStreamFramer framer;  // partial mode
  QelXsdParser parser;
  QelBool skip;            // after a parse error, until the end of the packet
  QelString receivedText;  // the current message's bytes, while RECEIVED logging is on
  QelStackConnection* connection;
  QelZoketProtocol* protocol;
  QelAllocator* allocator;
};

// The reader's input over one fragment: at its end, the end of the document
// when the fragment ends its packet, else more input later.
struct QelStackBufferInput {
  QelXmlParserInput base;
  const char* position;
  const char* end;
  QelBool last;
};

QelZoketProtocol* QelZoketProtocolConstruct(QelZoketProtocol* protocol, const QelZoketProtocolHandler* handler,
                                            QelAllocator* allocator);
void QelZoketProtocolDestruct(QelZoketProtocol* protocol);
// Streams made afterwards and datagrams received afterwards use the new bound.
void QelZoketProtocolSetMaxPacketBytes(QelZoketProtocol* protocol, QelUint bytes);
QelBool QelZoketProtocolBuildEnvelope(QelStackProtocol* protocol, const QelString* localUri, const QelString* remoteUri,
                                      QelString* header, QelString* trailer);
QelStackStream* QelZoketProtocolCreateStream(QelStackProtocol* protocol, QelStackConnection* connection,
                                             QelRemoteEntity* entity);
void QelZoketProtocolProcessPacket(QelStackProtocol* protocol, const char* packet, QelSizeT length,
                                   QelProtocolStack* stack, QelTransport* transport, const QelTransportAddress* source,
                                   void* tunnelData);

QelZoketProtocolStream* QelZoketProtocolStreamConstruct(QelZoketProtocolStream* stream, QelZoketProtocol* protocol,
                                                        QelStackConnection* connection);
void QelZoketProtocolStreamDestruct(QelZoketProtocolStream* stream);
void QelZoketProtocolStreamDestroy(QelStackStream* stream);
QelBool QelZoketProtocolStreamProcessData(QelStackStream* stream, const void* bytes, QelSizeT length);
QelBool QelZoketProtocolStreamSend(QelStackStream* stream, QelTransportConnection* connection, QelTransport* transport,
                                   const char* text, QelSizeT length);

QelStackBufferInput* QelStackBufferInputConstruct(QelStackBufferInput* input, const char* bytes, QelSizeT length,
                                                  QelBool last);
int QelStackBufferInputRead(QelXmlParserInput* input, char* byte);
