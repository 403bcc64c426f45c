// The frame reader: frames taken from the receive buffer as their bytes
// arrive, data handed on in pieces, control frames answered.
#include "Http/Private/QelHttpLog.h"
#include "Http/Private/QelWebsocketPrivate.h"
#include "Http/QelWebsocketFrame.h"

using qel::http::Unlocked;

namespace {

const char* Completeness(QelBool complete) { return complete ? "complete" : "incomplete"; }
const char* Kind(QelBool text) { return text ? "text" : "binary"; }

void ProcessDataFrame(QelWebsocketConnection* connection, const QelUint8* data, QelSizeT size, QelBool text,
                      QelBool complete) {
  if (connection->state != QEL_WEBSOCKET_STATE_Open) {
    QEL_HTTP_LOG(QEL_LOGLEVEL_Debug, WebsocketCategory,
                 "Received %zu byte %s %s frame on websocket impl %p when in state %d", size, Completeness(complete),
                 Kind(text), static_cast<void*>(connection), connection->state);
    return;
  }
  QEL_HTTP_LOG(QEL_LOGLEVEL_Received, WebsocketCategory, "Received %zu byte %s %s frame on websocket impl %p", size,
               Completeness(complete), Kind(text), static_cast<void*>(connection));
  Unlocked(connection, [&] { connection->data(connection, data, size, text, complete, connection->userData); });
}

void ProcessCloseFrame(QelWebsocketConnection* connection, const QelUint8* payload, QelSizeT size) {
  if (connection->state != QEL_WEBSOCKET_STATE_Open) {
    QEL_HTTP_LOG(QEL_LOGLEVEL_Received, WebsocketCategory, "Received close frame on websocket impl %p",
                 static_cast<void*>(connection));
    connection->state = QEL_WEBSOCKET_STATE_Closed;
    return;
  }
  QelUint16 status = 0;
  QelString reason;
  QelStringConstructDefault(&reason, connection->allocator);
  if (size >= 2) {
    status = static_cast<QelUint16>(payload[0] << 8 | payload[1]);
    QelStringAssignCStrLen(&reason, reinterpret_cast<const char*>(payload + 2), size - 2);
  }
  QEL_HTTP_LOG(QEL_LOGLEVEL_Received, WebsocketCategory,
               "Received close frame on websocket impl %p, status %d, reason %s", static_cast<void*>(connection),
               status, QelStringCStr(&reason));
  connection->state = QEL_WEBSOCKET_STATE_CloseReceived;
  Unlocked(connection,
           [&] { connection->closed(connection, status, status != 0 ? &reason : nullptr, connection->userData); });
  QelStringDestruct(&reason);
  // Unless the user closed or shut the connection down meanwhile.
  if (connection->state == QEL_WEBSOCKET_STATE_CloseReceived) {
    QelWebsocketConnectionSendFrame_(connection, payload, size, QEL_WEBSOCKET_OPCODE_Close, true);
  }
  connection->state = QEL_WEBSOCKET_STATE_Closed;
}

void ProcessFrame(QelWebsocketConnection* connection, QelUint8 opcode, const QelUint8* data, QelSizeT size,
                  QelBool complete) {
  switch (opcode) {
    case QEL_WEBSOCKET_OPCODE_Continuation:
      ProcessDataFrame(connection, data, size, connection->messageIsText, complete);
      return;
    case QEL_WEBSOCKET_OPCODE_Text:
      ProcessDataFrame(connection, data, size, true, complete);
      connection->messageIsText = true;
      return;
    case QEL_WEBSOCKET_OPCODE_Binary:
      ProcessDataFrame(connection, data, size, false, complete);
      connection->messageIsText = false;
      return;
    case QEL_WEBSOCKET_OPCODE_Close: ProcessCloseFrame(connection, data, size); return;
    case QEL_WEBSOCKET_OPCODE_Ping:
      QelWebsocketConnectionSendFrame_(connection, data, size, QEL_WEBSOCKET_OPCODE_Pong, true);
      return;
    case QEL_WEBSOCKET_OPCODE_Pong: return;
    default:
      QEL_HTTP_LOG(QEL_LOGLEVEL_Warning, WebsocketCategory, "Websocket frame received with unknown opcode %d", opcode);
      QelWebsocketConnectionFail_(connection, "Unknown opcode");
  }
}

// Starts the next frame from its header. False when the header (or, for a
// control frame, its payload) is not all there, or when reading must stop.
bool StartFrame(QelWebsocketConnection* connection, const QelUint8* bytes, QelSizeT size, QelSizeT* consumed) {
  QelWebsocketFrameHeader header;
  const char* problem = nullptr;
  const QelInt result = QelWebsocketFrameHeaderRead(bytes, size, &header, &problem);
  if (result == QEL_WEBSOCKETFRAME_READ_NeedMore) return false;
  if (result == QEL_WEBSOCKETFRAME_READ_Invalid) {
    connection->inputDiscarded = true;
    QelWebsocketConnectionFail_(connection, problem);
    return false;
  }
  if (header.opcode >= QEL_WEBSOCKET_OPCODE_FirstControl && size - header.headerLength < header.payloadLength) {
    return false;
  }
  // An overlong length still frames the stream: the frame is read, its data
  // dropped, since the connection is no longer open.
  if (result == QEL_WEBSOCKETFRAME_READ_OverlongLength) QelWebsocketConnectionFail_(connection, problem);
  connection->frameInProgress = true;
  connection->opcode = header.opcode;
  connection->fin = header.fin;
  connection->masked = header.masked;
  connection->maskKeyIndex = 0;
  for (int i = 0; i < 4; ++i) connection->maskKey[i] = header.maskKey[i];
  connection->remaining = header.payloadLength;
  *consumed += header.headerLength;
  return true;
}

}  // namespace

void QelWebsocketConnectionReadFrames_(QelWebsocketConnection* connection) {
  QelSizeT consumed = 0;
  while (!connection->inputDiscarded && connection->state != QEL_WEBSOCKET_STATE_Closed) {
    // The buffer is only ever changed here and by arrivals on this thread.
    auto* bytes = reinterpret_cast<QelUint8*>(connection->receiveBuffer.buffer);
    const QelSizeT length = QelStringLength(&connection->receiveBuffer);
    if (!connection->frameInProgress && !StartFrame(connection, bytes + consumed, length - consumed, &consumed)) break;
    const QelSizeT available = length - consumed;
    const QelSizeT take = connection->remaining < available ? static_cast<QelSizeT>(connection->remaining) : available;
    if (take == 0 && connection->remaining != 0) break;
    QelUint8* piece = bytes + consumed;
    if (connection->masked) {
      connection->maskKeyIndex = QelWebsocketMask(piece, take, connection->maskKey, connection->maskKeyIndex);
    }
    connection->remaining -= take;
    consumed += take;
    const bool frameEnds = connection->remaining == 0;
    if (frameEnds) connection->frameInProgress = false;
    ProcessFrame(connection, connection->opcode, piece, take, frameEnds && connection->fin);
    if (!frameEnds) break;
  }
  if (connection->inputDiscarded) {
    QelStringClear(&connection->receiveBuffer);
  } else {
    QelStringErase(&connection->receiveBuffer, 0, consumed);
  }
}
