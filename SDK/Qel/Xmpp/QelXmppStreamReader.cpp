#include "Xmpp/Private/QelXmppStreamReader.h"

#include "Os/QelLog.h"
#include "Xmpp/Bindings/QelXmppRoot.h"
#include "Xmpp/Private/QelXmppLog.h"

#include <cstring>
#include <string>

namespace {

using qel::xmpp::SignalingCategory;

struct StreamReaderElement {
  const char* name;
  const char* namespaceUri;
  QelXmppStreamEvent event;
};

constexpr const char kStreamReaderStreamsNs[] = "http://etherx.jabber.org/streams";
constexpr const char kStreamReaderSaslNs[] = "urn:ietf:params:xml:ns:xmpp-sasl";
constexpr const char kStreamReaderTlsNs[] = "urn:ietf:params:xml:ns:xmpp-tls";
constexpr const char kStreamReaderFramingNs[] = "urn:ietf:params:xml:ns:xmpp-framing";
constexpr const char kStreamReaderClientNs[] = "jabber:client";
constexpr const char kStreamReaderComponentNs[] = "jabber:component:accept";

// Stanzas first: they are nearly all that arrives once the stream is bound.
constexpr StreamReaderElement kStreamReaderElements[] = {
    {"presence", kStreamReaderClientNs, QEL_XMPPSTREAMEVENT_Presence},
    {"message", kStreamReaderClientNs, QEL_XMPPSTREAMEVENT_Message},
    {"iq", kStreamReaderClientNs, QEL_XMPPSTREAMEVENT_Iq},
    {"stream", kStreamReaderStreamsNs, QEL_XMPPSTREAMEVENT_StreamEnd},
    {"features", kStreamReaderStreamsNs, QEL_XMPPSTREAMEVENT_Features},
    {"error", kStreamReaderStreamsNs, QEL_XMPPSTREAMEVENT_StreamError},
    {"open", kStreamReaderFramingNs, QEL_XMPPSTREAMEVENT_Open},
    {"close", kStreamReaderFramingNs, QEL_XMPPSTREAMEVENT_Close},
    {"proceed", kStreamReaderTlsNs, QEL_XMPPSTREAMEVENT_Proceed},
    {"failure", kStreamReaderTlsNs, QEL_XMPPSTREAMEVENT_TlsFailure},
    {"challenge", kStreamReaderSaslNs, QEL_XMPPSTREAMEVENT_Challenge},
    {"success", kStreamReaderSaslNs, QEL_XMPPSTREAMEVENT_Success},
    {"failure", kStreamReaderSaslNs, QEL_XMPPSTREAMEVENT_SaslFailure},
    {"handshake", kStreamReaderComponentNs, QEL_XMPPSTREAMEVENT_Handshake},
    {"iq", kStreamReaderComponentNs, QEL_XMPPSTREAMEVENT_Iq},
    {"presence", kStreamReaderComponentNs, QEL_XMPPSTREAMEVENT_Presence},
    {"message", kStreamReaderComponentNs, QEL_XMPPSTREAMEVENT_Message},
};

// The schema reader's flags: sequences read as all groups, simple types
// validated, a failed validation failing its element.
constexpr QelUint kStreamReaderFlags =
    QEL_XSDPARSER_SequenceAsAll | QEL_XSDPARSER_Validate | QEL_XSDPARSER_ValidationFatal;

// The tokens of the token query's answer stay out of the log.
void StreamReaderRedactTokens(QelString* text) {
  for (const char* name : {"access_token", "refresh_token"}) {
    const std::string open = std::string("<") + name + ">";
    const std::string close = std::string("</") + name + ">";
    QelSizeT from = 0;
    for (;;) {
      const char* begin = std::strstr(QelStringCStr(text) + from, open.c_str());
      if (begin == nullptr) break;
      const QelSizeT start = static_cast<QelSizeT>(begin - QelStringCStr(text)) + open.size();
      const char* end = std::strstr(QelStringCStr(text) + start, close.c_str());
      const QelSizeT stop = end != nullptr ? static_cast<QelSizeT>(end - QelStringCStr(text)) : QelStringLength(text);
      if (QelStringReplaceCStr(text, start, stop - start, "...") == nullptr) return;
      from = start + 3;
    }
  }
}

// Logs what was received up to `upTo` as one record, when anyone listens.
void StreamReaderLogUpTo(QelXmppStreamReader* reader, const char* upTo, bool flush) {
  if (!QelLogIsEnabled(QEL_LOGLEVEL_Received, SignalingCategory())) {
    reader->logMark = upTo;
    return;
  }
  if (upTo > reader->logMark) {
    QelStringAppendCStrLen(&reader->receiveLog, reader->logMark, static_cast<QelSizeT>(upTo - reader->logMark));
  }
  reader->logMark = upTo;
  if (!flush || QelStringIsEmpty(&reader->receiveLog)) return;
  StreamReaderRedactTokens(&reader->receiveLog);
  QEL_LOG(QEL_LOGLEVEL_Received, SignalingCategory(), "%.*s", static_cast<int>(QelStringLength(&reader->receiveLog)),
          QelStringCStr(&reader->receiveLog));
  QelStringClear(&reader->receiveLog);
}

// Marks the end of a completed element inside the slice being parsed.
void StreamReaderMarkBoundary(QelXmppStreamReader* reader) {
  const char* at = reader->input->next;
  reader->boundary = at;
  StreamReaderLogUpTo(reader, at, true);
}

void StreamReaderOnStart(QelXsdParser*, const char* elementName, const char* typeName, void* value, void* userData) {
  auto* reader = static_cast<QelXmppStreamReader*>(userData);
  if (std::strcmp(elementName, "stream") != 0 || std::strcmp(typeName, "QelXmppStreamsMessage") != 0) return;
  StreamReaderMarkBoundary(reader);
  reader->ops->event(reader->owner, QEL_XMPPSTREAMEVENT_StreamHeader, value);
}

void StreamReaderOnElement(QelXsdParser*, const char* elementName, const char* namespaceUri, const char*, void* value,
                           QelBool* keep, void* userData) {
  auto* reader = static_cast<QelXmppStreamReader*>(userData);
  *keep = false;
  StreamReaderMarkBoundary(reader);
  const char* ns = namespaceUri != nullptr ? namespaceUri : "";
  for (const StreamReaderElement& element : kStreamReaderElements) {
    if (std::strcmp(element.name, elementName) != 0 || std::strcmp(element.namespaceUri, ns) != 0) continue;
    if (element.event == QEL_XMPPSTREAMEVENT_Proceed || element.event == QEL_XMPPSTREAMEVENT_Success) {
      // A new stream starts after this element: stop this slice here and
      // restart the reader once the parse has returned.
      reader->restart = element.event;
      reader->restartAt = reader->boundary;
      reader->input->end = reader->input->next;
    }
    reader->ops->event(reader->owner, element.event, value);
    return;
  }
}

// The tokenizer keeps the input's position current while handlers run, so
// that the end of each completed element is known exactly; a restart cuts
// the slice short there.
bool StreamReaderFeed(QelXmppStreamReader* reader, const char* bytes, QelSizeT length) {
  QelXmlParserInput input;
  QelXmlParserInputConstructBuffer(&input, bytes, length, false);
  reader->input = &input;
  const bool parsed = QelXsdParserParseStream(&reader->parser, &input);
  reader->input = nullptr;
  return parsed;
}

bool StreamReaderPrime(QelXmppStreamReader* reader) {
  QelXsdParserReset(&reader->parser);
  QelXsdParserDoPendingReset(&reader->parser);
  const char* start = QelStringCStr(&reader->priming);
  reader->logMark = start + QelStringLength(&reader->priming);  // our own text, never logged
  return StreamReaderFeed(reader, start, QelStringLength(&reader->priming));
}

bool StreamReaderFault(QelXmppStreamReader* reader, QelXmppStreamFault fault) {
  reader->closed = true;
  reader->ops->fault(reader->owner, fault);
  return false;
}

}  // namespace

QelXmppStreamReader* QelXmppStreamReaderConstruct(QelXmppStreamReader* reader, const QelXmppStreamReaderOps* ops,
                                                  void* owner, QelAllocator* allocator) {
  if (QelXsdParserConstruct(&reader->parser, &QelXsdRoot_QelXmppRoot_root, kStreamReaderFlags, allocator) == nullptr) {
    return nullptr;
  }
  QelStringConstructDefault(&reader->priming, allocator);
  QelStringConstructDefault(&reader->receiveLog, allocator);
  reader->ops = ops;
  reader->owner = owner;
  reader->allocator = allocator;
  reader->pendingBytes = 0;
  reader->closed = false;
  reader->input = nullptr;
  reader->logMark = nullptr;
  reader->boundary = nullptr;
  reader->restart = -1;
  reader->restartAt = nullptr;
  QelXsdParserSetNonStrict(&reader->parser, true);
  QelXsdParserSetUserData(&reader->parser, reader);
  bool ok = QelXsdParserSetStartCallback(&reader->parser, "stream", &StreamReaderOnStart);
  for (const StreamReaderElement& element : kStreamReaderElements) {
    ok = ok &&
         QelXsdParserSetElementCallback(&reader->parser, element.name, element.namespaceUri, &StreamReaderOnElement);
  }
  QelXmppRoot root;
  QelXmppRootConstruct(&root, allocator);
  ok = ok && QelXmppRootSerializeElement(&root, 0, &reader->priming);
  QelXmppRootDestruct(&root);
  const QelSizeT cut = QelStringFindLastChar(&reader->priming, QEL_STRING_NOT_FOUND, '<');
  ok = ok && cut != QEL_STRING_NOT_FOUND && QelStringErase(&reader->priming, cut, QEL_STRING_NOT_FOUND) != nullptr &&
       StreamReaderPrime(reader);
  if (!ok) {
    QelXmppStreamReaderDestruct(reader);
    return nullptr;
  }
  return reader;
}

void QelXmppStreamReaderDestruct(QelXmppStreamReader* reader) {
  QelStringDestruct(&reader->receiveLog);
  QelStringDestruct(&reader->priming);
  QelXsdParserDestruct(&reader->parser);
}

QelBool QelXmppStreamReaderReset(QelXmppStreamReader* reader) {
  QelXsdParserReset(&reader->parser);
  QelStringClear(&reader->receiveLog);
  reader->pendingBytes = 0;
  reader->closed = false;
  return StreamReaderPrime(reader);
}

QelBool QelXmppStreamReaderProcessData(QelXmppStreamReader* reader, const char* bytes, QelSizeT length) {
  if (reader->closed) return false;
  while (length != 0) {
    // At most one byte beyond the limit is read before the limit is noticed.
    QelSizeT slice = QEL_XMPP_MAX_STANZA_BYTES + 1 - reader->pendingBytes;
    if (slice > length) slice = length;
    reader->logMark = bytes;
    reader->boundary = nullptr;
    reader->restart = -1;
    if (!StreamReaderFeed(reader, bytes, slice)) {
      const QelXmlParser* tokenizer = &reader->parser.tokenizer;
      QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Could not parse received message. Line %u, Column %u. %s",
              tokenizer->line, tokenizer->column, QelStringCStr(QelXmlParserGetErrorText(tokenizer)));
      return StreamReaderFault(reader, QEL_XMPPSTREAMFAULT_NotWellFormed);
    }
    const char* sliceEnd = bytes + slice;
    if (reader->restart >= 0) {
      const QelInt restart = reader->restart;
      reader->restart = -1;
      // An empty-element tag completes at its "/": its ">" still belongs to
      // the old stream.
      if (reader->restartAt != sliceEnd && *reader->restartAt == '>' && reader->restartAt != bytes &&
          reader->restartAt[-1] == '/') {
        ++reader->restartAt;
      }
      if (!StreamReaderPrime(reader)) return StreamReaderFault(reader, QEL_XMPPSTREAMFAULT_NotWellFormed);
      reader->pendingBytes = 0;
      if (restart == QEL_XMPPSTREAMEVENT_Proceed) {
        const QelSizeT dropped = static_cast<QelSizeT>(bytes + length - reader->restartAt);
        if (dropped != 0) {
          QEL_LOG(QEL_LOGLEVEL_Warning, SignalingCategory(), "Dropped %zu bytes received before the TLS handshake",
                  dropped);
        }
        return true;
      }
      length -= static_cast<QelSizeT>(reader->restartAt - bytes);
      bytes = reader->restartAt;
      continue;
    }
    StreamReaderLogUpTo(reader, sliceEnd, false);
    reader->pendingBytes =
        reader->boundary != nullptr ? static_cast<QelSizeT>(sliceEnd - reader->boundary) : reader->pendingBytes + slice;
    if (reader->pendingBytes > QEL_XMPP_MAX_STANZA_BYTES) {
      QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Received stanza exceeds %zu bytes",
              static_cast<QelSizeT>(QEL_XMPP_MAX_STANZA_BYTES));
      QelStringClear(&reader->receiveLog);
      return StreamReaderFault(reader, QEL_XMPPSTREAMFAULT_PolicyViolation);
    }
    if (reader->parser.state == QEL_XSDPARSERSTATE_ResetPending && !StreamReaderPrime(reader)) {
      return StreamReaderFault(reader, QEL_XMPPSTREAMFAULT_NotWellFormed);
    }
    length -= slice;
    bytes = sliceEnd;
  }
  return true;
}
