// Connection records, sending, closing and the opening handshake.
#include "Http/Private/QelHttpLog.h"
#include "Http/Private/QelWebsocketPrivate.h"
#include "Http/QelHttpConnection.h"
#include "Http/QelWebsocketFrame.h"
#include "Net/QelTransportCalls.h"
#include "Os/QelRandom.h"
#include "Utils/QelBase64.h"

#include <strings.h>

#include <cstring>

using qel::http::Unlocked;

namespace {

constexpr QelSizeT kKeyBytes = 16;
constexpr QelSizeT kKeyReserve = 26;
constexpr QelInt kSwitchingProtocols = 101;

bool HeaderIs(const QelHttpResponse* response, const char* name, const char* value) {
  const char* found = QelHttpResponseGetHeader(response, name);
  return found != nullptr && strcasecmp(found, value) == 0;
}

bool AcceptMatches(const QelWebsocketConnection* connection, const QelHttpResponse* response) {
  const char* accept = QelHttpResponseGetHeader(response, "Sec-Websocket-Accept");
  char expected[QEL_WEBSOCKET_ACCEPT_LENGTH + 1];
  return accept != nullptr &&
         QelWebsocketComputeAccept(QelStringCStr(&connection->key), QelStringLength(&connection->key), expected) &&
         std::strcmp(accept, expected) == 0;
}

bool UpgradeAccepted(const QelWebsocketConnection* connection, const QelHttpResponse* response) {
  return QelHttpResponseGetStatusCode(response) == kSwitchingProtocols && response->contentLength == 0 &&
         HeaderIs(response, "Connection", "Upgrade") && HeaderIs(response, "Upgrade", "websocket") &&
         AcceptMatches(connection, response);
}

void ReportConnect(QelWebsocketConnection* connection, QelBool success, QelHttpResponse* response) {
  Unlocked(connection, [&] { connection->connectComplete(connection, success, response, connection->userData); });
}

// An answer that cannot be read: closed (detached by the caller) and
// reported without a response.
void RefuseResponse(QelWebsocketConnection* connection, QelHttpResponse* parsed) {
  if (parsed != nullptr) QelHttpResponseDestruct(parsed);
  QelStringClear(&connection->receiveBuffer);
  connection->state = QEL_WEBSOCKET_STATE_Closed;
  ReportConnect(connection, false, nullptr);
}

}  // namespace

QelWebsocketConnection* QelWebsocketConnectionConstruct(QelWebsocketConnection* connection, QelBool isClient,
                                                        QelWebsocketConnectCompleteCallback connectComplete,
                                                        QelWebsocketDataCallback data, QelWebsocketCloseCallback closed,
                                                        void* userData, QelAllocator* allocator) {
  std::memset(connection, 0, sizeof *connection);
  connection->state = QEL_WEBSOCKET_STATE_Constructed;
  connection->connectComplete = connectComplete;
  connection->data = data;
  connection->closed = closed;
  connection->isClient = isClient;
  connection->userData = userData;
  connection->allocator = allocator;
  QelStringConstructDefault(&connection->key, allocator);
  QelStringConstructDefault(&connection->receiveBuffer, allocator);
  bool made = QelMutexConstruct(&connection->lock) != nullptr;
  if (made && isClient) {
    QelUint8 nonce[kKeyBytes];
    made = QelStringReserve(&connection->key, kKeyReserve) && QelRandomGetBytes(nonce, sizeof nonce) &&
           QelBase64EncodeAppend(nonce, sizeof nonce, &connection->key, false);
    if (!made) QelMutexDestruct(&connection->lock);
  }
  if (made) return connection;
  QelStringDestruct(&connection->key);
  QelStringDestruct(&connection->receiveBuffer);
  return nullptr;
}

void QelWebsocketConnectionDestruct(QelWebsocketConnection* connection) {
  if (connection->state != QEL_WEBSOCKET_STATE_Constructed && connection->state != QEL_WEBSOCKET_STATE_Closed) {
    QelWebsocketConnectionClose(connection, QEL_WEBSOCKET_CLOSE_GoingAway, nullptr);
    QelWebsocketClientDetach_(connection);
  }
  if (connection->requestStored) QelHttpRequestDestruct(&connection->pendingRequest);
  QelStringDestruct(&connection->key);
  QelWeakPtr_QelWebsocketConnectionDestruct(&connection->self);
  QelMutexDestruct(&connection->lock);
  QelStringDestruct(&connection->receiveBuffer);
}

QelInt QelWebsocketConnectionGetState(QelWebsocketConnection* connection) {
  qel::MutexLock lock(&connection->lock);
  return connection->state;
}

QelBool QelWebsocketConnectionSendFrame_(QelWebsocketConnection* connection, const void* payload, QelSizeT length,
                                         QelUint8 opcode, QelBool fin) {
  if (connection->transportConnection == nullptr) return false;
  QelUint8 maskKey[4];
  if (connection->isClient && !QelRandomGetBytes(maskKey, sizeof maskKey)) return false;
  const QelSizeT size = QEL_WEBSOCKET_MAX_HEADER_SIZE + length;
  auto* frame = static_cast<QelUint8*>(QelAllocatorAllocate(connection->allocator, size));
  if (frame == nullptr) return false;
  const QelSizeT header =
      QelWebsocketFrameHeaderWrite(frame, opcode, fin, length, connection->isClient ? maskKey : nullptr);
  if (length != 0) std::memcpy(frame + header, payload, length);
  if (connection->isClient) QelWebsocketMask(frame + header, length, maskKey, 0);
  const QelBool sent = QelTransportConnectionSend(connection->transportConnection, frame, header + length);
  QelAllocatorDeallocate(connection->allocator, frame, size);
  return sent;
}

QelBool QelWebsocketConnectionSend(QelSharedPtr_QelWebsocketConnection* handle, const void* data, QelSizeT length,
                                   QelBool text, QelBool final) {
  QelWebsocketConnection* connection = handle->object;
  qel::MutexLock lock(&connection->lock);
  if (connection->state != QEL_WEBSOCKET_STATE_Open) return false;
  const QelUint8 opcode = connection->messageInProgress ? QEL_WEBSOCKET_OPCODE_Continuation
                          : text                        ? QEL_WEBSOCKET_OPCODE_Text
                                                        : QEL_WEBSOCKET_OPCODE_Binary;
  if (!QelWebsocketConnectionSendFrame_(connection, data, length, opcode, final)) return false;
  connection->messageInProgress = !final;
  return true;
}

QelBool QelWebsocketConnectionClose(QelWebsocketConnection* connection, QelUint16 status, const char* reason) {
  {
    qel::MutexLock lock(&connection->lock);
    if (connection->state == QEL_WEBSOCKET_STATE_Open) {
      const QelSizeT reasonLength = reason != nullptr ? std::strlen(reason) : 0;
      QelUint8 payload[QEL_WEBSOCKET_MAX_CONTROL_PAYLOAD];
      // A reason that would not fit a control frame is cut.
      const QelSizeT kept = reasonLength < sizeof payload - 2 ? reasonLength : sizeof payload - 2;
      payload[0] = static_cast<QelUint8>(status >> 8);
      payload[1] = static_cast<QelUint8>(status);
      if (kept != 0) std::memcpy(payload + 2, reason, kept);
      connection->state = QEL_WEBSOCKET_STATE_CloseSent;
      return QelWebsocketConnectionSendFrame_(connection, payload, 2 + kept, QEL_WEBSOCKET_OPCODE_Close, true);
    }
    if (connection->state == QEL_WEBSOCKET_STATE_CloseSent) return true;
    connection->state = QEL_WEBSOCKET_STATE_Closed;
  }
  QelWebsocketClientDetach_(connection);
  return true;
}

QelBool QelWebsocketConnectionShutDown(QelSharedPtr_QelWebsocketConnection* handle, QelUint16 status,
                                       const char* reason) {
  QelWebsocketConnection* connection = handle->object;
  const QelBool closed = QelWebsocketConnectionClose(connection, status, reason);
  {
    qel::MutexLock lock(&connection->lock);
    connection->state = QEL_WEBSOCKET_STATE_Closed;
  }
  QelWebsocketClientDetach_(connection);
  return closed;
}

void QelWebsocketConnectionFail_(QelWebsocketConnection* connection, const char* message) {
  qel::MutexLock lock(&connection->lock);
  const bool wasOpen = connection->state == QEL_WEBSOCKET_STATE_Open;
  QelWebsocketConnectionClose(connection, QEL_WEBSOCKET_CLOSE_ProtocolError, message);
  if (!wasOpen) return;
  QelString reason;
  if (QelStringConstructCStr(&reason, message, connection->allocator) == nullptr) return;
  Unlocked(connection,
           [&] { connection->closed(connection, QEL_WEBSOCKET_CLOSE_ProtocolError, &reason, connection->userData); });
  QelStringDestruct(&reason);
}

QelBool QelWebsocketConnectionSendUpgrade_(QelWebsocketConnection* connection, const QelHttpRequest* request) {
  if (connection->state != QEL_WEBSOCKET_STATE_TransportConnected &&
      connection->state != QEL_WEBSOCKET_STATE_UpgradeFailed) {
    return false;
  }
  QelHttpRequest upgrade;
  if (QelHttpRequestConstructCopy(&upgrade, request) == nullptr) return false;
  QelString text;
  QelStringConstructDefault(&text, connection->allocator);
  const bool sent =
      QelHttpRequestAddHeader(&upgrade, "Upgrade", "websocket") != nullptr &&
      QelHttpRequestAddHeader(&upgrade, "Connection", "Upgrade") != nullptr &&
      QelHttpRequestAddHeader(&upgrade, "Sec-Websocket-Key", QelStringCStr(&connection->key)) != nullptr &&
      QelHttpRequestAddHeader(&upgrade, "Sec-Websocket-Version", "13") != nullptr &&
      QelHttpRequestFormat(&upgrade, &text) && connection->transportConnection != nullptr &&
      QelTransportConnectionSend(connection->transportConnection, QelStringCStr(&text), QelStringLength(&text));
  QelStringDestruct(&text);
  QelHttpRequestDestruct(&upgrade);
  if (sent) connection->state = QEL_WEBSOCKET_STATE_UpgradeSent;
  return sent;
}

void QelWebsocketConnectionConnectComplete_(QelWebsocketConnection* connection, QelBool connected) {
  {
    qel::MutexLock lock(&connection->lock);
    // Closed meanwhile by its user: the transport connection is going.
    if (connection->state != QEL_WEBSOCKET_STATE_TransportConnecting) return;
    if (!connected) {
      connection->state = QEL_WEBSOCKET_STATE_Closed;
    } else {
      connection->state = QEL_WEBSOCKET_STATE_TransportConnected;
      const char* scheme = QelStringCStr(&connection->pendingRequest.uri.scheme);
      QelUint8 secure = 0;
      if (strcasecmp(scheme, "wss") == 0 &&
          (!QelTransportConnectionGetSecure(connection->transportConnection, &secure) || !secure)) {
        QEL_HTTP_LOG(QEL_LOGLEVEL_Warning, WebsocketCategory,
                     "Connection failed: transport connection for secure URI %s not marked as secure",
                     QelStringCStr(&connection->pendingRequest.target));
        connection->state = QEL_WEBSOCKET_STATE_UpgradeFailed;
      } else if (QelWebsocketConnectionSendUpgrade_(connection, &connection->pendingRequest)) {
        return;
      } else {
        connection->state = QEL_WEBSOCKET_STATE_UpgradeFailed;
      }
    }
    if (connection->requestStored) {
      QelHttpRequestDestruct(&connection->pendingRequest);
      connection->requestStored = false;
    }
  }
  // An upgrade that could not go out leaves the transport connection up.
  if (!connected) QelWebsocketClientDetach_(connection);
  connection->connectComplete(connection, false, nullptr, connection->userData);
}

void QelWebsocketConnectionClosed_(QelWebsocketConnection* connection) {
  QelInt state;
  {
    qel::MutexLock lock(&connection->lock);
    state = connection->state;
    connection->state = QEL_WEBSOCKET_STATE_Closed;
  }
  QelWebsocketClientDetach_(connection);
  if (state == QEL_WEBSOCKET_STATE_TransportConnected || state == QEL_WEBSOCKET_STATE_UpgradeSent) {
    connection->connectComplete(connection, false, nullptr, connection->userData);
  } else if (state == QEL_WEBSOCKET_STATE_Open) {
    connection->closed(connection, 0, nullptr, connection->userData);
  }
}

void QelWebsocketConnectionProcessHandshake_(QelWebsocketConnection* connection) {
  const char* buffer = QelStringCStr(&connection->receiveBuffer);
  const QelSizeT buffered = QelStringLength(&connection->receiveBuffer);
  const char* end = static_cast<const char*>(memmem(buffer, buffered, "\r\n\r\n", 4));
  // A response is held until whole: one that would outgrow what an HTTP
  // connection assembles is refused rather than buffered without end.
  if (end == nullptr) {
    if (buffered > QEL_HTTP_MAX_MESSAGE_SIZE) RefuseResponse(connection, nullptr);
    return;
  }
  const QelSizeT headLength = static_cast<QelSizeT>(end - buffer) + 4;
  QelHttpResponse response;
  QelHttpResponseConstruct(&response, connection->allocator);
  if (!QelHttpResponseParseHead(&response, buffer, headLength) || response.contentLength < 0 ||
      headLength + static_cast<QelSizeT>(response.contentLength) > QEL_HTTP_MAX_MESSAGE_SIZE) {
    RefuseResponse(connection, &response);
    return;
  }
  const QelSizeT bodyLength = static_cast<QelSizeT>(response.contentLength);
  if (buffered - headLength < bodyLength) {
    QelHttpResponseDestruct(&response);
    return;
  }
  // The body stays with the response for the user to read: a refusal page.
  const bool bodyKept = bodyLength == 0 || QelHttpResponseAppendBody(&response, buffer + headLength);
  QelStringErase(&connection->receiveBuffer, 0, headLength + bodyLength);
  const bool accepted = bodyKept && UpgradeAccepted(connection, &response);
  connection->state = accepted ? QEL_WEBSOCKET_STATE_Open : QEL_WEBSOCKET_STATE_UpgradeFailed;
  ReportConnect(connection, accepted, &response);
  QelHttpResponseDestruct(&response);
  // Frames that came with the response are read now: the server may send
  // nothing more until they are answered.
  if (connection->state == QEL_WEBSOCKET_STATE_Open && !QelStringIsEmpty(&connection->receiveBuffer)) {
    QelWebsocketConnectionReadFrames_(connection);
  }
}

void QelWebsocketConnectionDataReceived_(QelWebsocketConnection* connection, const void* data, QelSizeT length) {
  {
    qel::MutexLock lock(&connection->lock);
    if (connection->inputDiscarded) return;
    if (QelStringAppendCStrLen(&connection->receiveBuffer, static_cast<const char*>(data), length) == nullptr) {
      QelWebsocketConnectionFail_(connection, "Data received in bad state");
    } else if (connection->state == QEL_WEBSOCKET_STATE_UpgradeSent) {
      QelWebsocketConnectionProcessHandshake_(connection);
    } else if (connection->state >= QEL_WEBSOCKET_STATE_Open) {
      QelWebsocketConnectionReadFrames_(connection);
    } else {
      QEL_HTTP_LOG(QEL_LOGLEVEL_Warning, WebsocketCategory, "Data received in surprising websocket connection state %d",
                   connection->state);
      QelWebsocketConnectionFail_(connection, "Data received in bad state");
    }
  }
  QelWebsocketClientDetach_(connection);
}
