// The receive side of one XMPP stream on the initiating side: the streaming
// schema reader over the stream root, primed with the root's start tag and
// fed the bytes as they arrive in pieces of any size. Each completed element
// of interest reaches the owner as one event, its value living for the call
// only. SASL success and TLS proceed restart the stream: the reader is reset
// and primed again; what follows a success in the same read is read by the
// new reader, what follows a proceed is dropped, since it came in the clear
// before the TLS handshake.
//
// Faults end reading for good: a tokenizer error (the stream is not
// well-formed; a stanza that only fails its schema costs itself) and a
// stanza, or whatever else stands between two completed elements, longer
// than QEL_XMPP_MAX_STANZA_BYTES (policy violation). The owner then closes
// the stream with that stream error.
//
// One thread at a time; the owner must not destroy the reader from inside
// an event.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelString.h"
#include "Types/QelTypes.h"
#include "Xml/QelXmlParser.h"
#include "Xml/QelXsdParser.h"

// As large as a stanza may be, the limit servers commonly apply.
constexpr QelSizeT QEL_XMPP_MAX_STANZA_BYTES = 256 * 1024;

enum QelXmppStreamEvent : QelInt {
  QEL_XMPPSTREAMEVENT_StreamHeader = 0,  // QelXmppStreamsMessage with its attributes
  QEL_XMPPSTREAMEVENT_StreamEnd = 1,     // QelXmppStreamsMessage
  QEL_XMPPSTREAMEVENT_Open = 2,          // QelXmppFramingOpen
  QEL_XMPPSTREAMEVENT_Close = 3,         // QelXmppFramingClose
  QEL_XMPPSTREAMEVENT_Features = 4,      // QelXmppStreamsFeatures
  QEL_XMPPSTREAMEVENT_StreamError = 5,   // QelXmppStreamsError
  QEL_XMPPSTREAMEVENT_Proceed = 6,       // TLS proceed
  QEL_XMPPSTREAMEVENT_TlsFailure = 7,    // TLS failure
  QEL_XMPPSTREAMEVENT_Challenge = 8,     // QelString, the Base64 text
  QEL_XMPPSTREAMEVENT_Success = 9,       // QelString, the Base64 text
  QEL_XMPPSTREAMEVENT_SaslFailure = 10,  // QelXmppSaslFailure
  QEL_XMPPSTREAMEVENT_Handshake = 11,    // component handshake accepted
  QEL_XMPPSTREAMEVENT_Iq = 12,           // QelXmppIq
  QEL_XMPPSTREAMEVENT_Presence = 13,     // QelXmppPresence
  QEL_XMPPSTREAMEVENT_Message = 14,      // QelXmppMessage
};

enum QelXmppStreamFault : QelInt {
  QEL_XMPPSTREAMFAULT_NotWellFormed = 0,
  QEL_XMPPSTREAMFAULT_PolicyViolation = 1,
};

struct QelXmppStreamReaderOps {
  void (*event)(void* owner, QelInt event, void* value);
  void (*fault)(void* owner, QelInt fault);
};

struct QelXmppStreamReader {
  QelXsdParser parser;
  QelString priming;  // the start tag of an empty root
  QelString receiveLog;
  const QelXmppStreamReaderOps* ops;
  void* owner;
  QelAllocator* allocator;
  QelSizeT pendingBytes;  // received since the last completed element
  QelBool closed;         // a fault ended reading
  // While one slice is parsed: its bytes not yet taken, where the text not
  // yet logged starts, the end of the last completed element, the restart
  // asked.
  QelXmlParserInput* input;
  const char* logMark;
  const char* boundary;
  QelInt restart;         // -1, or the event that restarts the stream
  const char* restartAt;  // the bytes after the restarting element
};

QelXmppStreamReader* QelXmppStreamReaderConstruct(QelXmppStreamReader* reader, const QelXmppStreamReaderOps* ops,
                                                  void* owner, QelAllocator* allocator);
void QelXmppStreamReaderDestruct(QelXmppStreamReader* reader);
// Feeds received bytes. False once a fault ended reading (reported once).
QelBool QelXmppStreamReaderProcessData(QelXmppStreamReader* reader, const char* bytes, QelSizeT length);
// Starts reading a new stream, as after a reconnection.
QelBool QelXmppStreamReaderReset(QelXmppStreamReader* reader);
