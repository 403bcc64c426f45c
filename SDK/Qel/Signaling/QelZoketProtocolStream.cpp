// One connection's stream: framing, progressive parsing and dispatch of
// received packets, and framing of sent ones.
#include "Net/QelTransportCalls.h"
#include "Os/QelLog.h"
#include "Signaling/Private/QelSignalingLog.h"
#include "Signaling/QelRemoteEntity.h"
#include "Signaling/QelZoketProtocol.h"

namespace {

using qel::signaling::SignalingCategory;

const QelStackStreamOps kStreamOps = {
    QelZoketProtocolStreamDestroy,
    QelZoketProtocolStreamProcessData,
    QelZoketProtocolStreamSend,
};

QelZoketProtocolStream* StreamOf(QelStackStream* stream) { return reinterpret_cast<QelZoketProtocolStream*>(stream); }

bool ReceivedLogging() { return QelLogIsEnabled(QEL_LOGLEVEL_Received, SignalingCategory()); }

// Every completed packet goes to the entity of its sender.
void ProcessMessage(QelXsdParser*, void* message, void* userData) {
  auto* stream = static_cast<QelZoketProtocolStream*>(userData);
  QelZoketProtocol* protocol = stream->protocol;
  const char* sender = protocol->handler->senderUri(protocol, message);
  QelRemoteEntity* entity =
      sender != nullptr ? QelProtocolStackGetRemote(stream->connection->stack, sender, stream->connection) : nullptr;
  if (stream->receivedText.length != 0) {
    QEL_LOG(QEL_LOGLEVEL_Received, SignalingCategory(), "%s", QelStringCStr(&stream->receivedText));
    QelStringClear(&stream->receivedText);
  }
  if (entity == nullptr) return;
  protocol->handler->processMessage(protocol, entity, message);
  QelRemoteEntityRelease(entity);
}

void ParseFramed(void*, const void* data, QelSizeT length, QelUint8 last, QelInt, void* userData) {
  auto* stream = static_cast<QelZoketProtocolStream*>(userData);
  const char* bytes = static_cast<const char*>(data);
  if (ReceivedLogging()) QelStringAppendCStrLen(&stream->receivedText, bytes, length);
  if (!stream->skip) {
    QelStackBufferInput input;
    QelStackBufferInputConstruct(&input, bytes, length, last);
    if (!QelXsdParserParseStream(&stream->parser, &input.base)) {
      stream->skip = true;
      const QelXmlParser* tokenizer = &stream->parser.tokenizer;
      QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Could not parse received message. Line %u, Column %u. %s",
              tokenizer->line, tokenizer->column, QelStringCStr(QelXmlParserGetErrorText(tokenizer)));
    }
  }
  if (!last) return;
  // Every packet is a document of its own: the next one starts afresh.
  stream->skip = false;
  QelXsdParserReset(&stream->parser);
  QelStringClear(&stream->receivedText);
}

QelBool SendBuffers(void*, const QelTransportBuffer* buffers, QelSizeT count, void* userData) {
  return QelTransportConnectionSendMsg(static_cast<QelTransportConnection*>(userData), buffers, count);
}

}  // namespace

QelStackBufferInput* QelStackBufferInputConstruct(QelStackBufferInput* input, const char* bytes, QelSizeT length,
                                                  QelBool last) {
  QelXmlParserInputConstruct(&input->base, QelStackBufferInputRead, input);
  input->position = bytes;
  input->end = bytes + length;
  input->last = last;
  return input;
}

int QelStackBufferInputRead(QelXmlParserInput* base, char* byte) {
  auto* input = static_cast<QelStackBufferInput*>(base->data);
  if (input->position == input->end) return input->last ? QEL_XMLPARSERINPUT_Ended : QEL_XMLPARSERINPUT_Suspended;
  *byte = *input->position++;
  return QEL_XMLPARSERINPUT_Byte;
}

QelZoketProtocolStream* QelZoketProtocolStreamConstruct(QelZoketProtocolStream* stream, QelZoketProtocol* protocol,
                                                        QelStackConnection* connection) {
  QelAllocator* allocator = protocol->allocator;
  stream->base.ops = &kStreamOps;
  if (QelPacketStreamFramerConstruct(&stream->framer, false, allocator) == nullptr) return nullptr;
  QelPacketStreamFramerSetMaxMessageSize(&stream->framer, protocol->maxPacketBytes);
  if (QelXsdParserConstruct(&stream->parser, protocol->handler->streamRoot(protocol), 0, allocator) == nullptr) {
    QelPacketStreamFramerDestruct(&stream->framer);
    return nullptr;
  }
  QelXsdParserSetUserData(&stream->parser, stream);
  QelXsdParserSetCompletionCallback(&stream->parser, ProcessMessage, stream);
  QelStringConstructDefault(&stream->receivedText, allocator);
  stream->skip = false;
  stream->connection = connection;
  stream->protocol = protocol;
  stream->allocator = allocator;
  return stream;
}

void QelZoketProtocolStreamDestruct(QelZoketProtocolStream* stream) {
  QelStringDestruct(&stream->receivedText);
  QelXsdParserDestruct(&stream->parser);
  QelPacketStreamFramerDestruct(&stream->framer);
}

void QelZoketProtocolStreamDestroy(QelStackStream* base) {
  QelZoketProtocolStream* stream = StreamOf(base);
  QelZoketProtocolStreamDestruct(stream);
  QelAllocatorDeallocate(stream->allocator, stream, sizeof *stream);
}

QelBool QelZoketProtocolStreamProcessData(QelStackStream* base, const void* bytes, QelSizeT length) {
  QelZoketProtocolStream* stream = StreamOf(base);
  QelStreamFramer* framer = &stream->framer.base;
  if (framer->input(framer, framer->framer, bytes, length, nullptr, ParseFramed, stream)) return true;
  QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Framing error. Protocol stream is hosed");
  return false;
}

QelBool QelZoketProtocolStreamSend(QelStackStream* base, QelTransportConnection* connection, QelTransport* transport,
                                   const char* text, QelSizeT length) {
  if (QelTransportIsMessageOriented(transport)) return QelTransportConnectionSend(connection, text, length);
  QelZoketProtocolStream* stream = StreamOf(base);
  QelStreamFramer* framer = &stream->framer.base;
  const QelTransportBuffer payload{text, length};
  return framer->output(framer, framer->framer, &payload, 1, 1, SendBuffers, connection);
}
