// What the client and its connections do for each other.
#pragma once

#include "Http/QelWebsocketClient.h"
#include "Http/QelWebsocketConnection.h"

// Sends the stored or given upgrade request (states 2 and 4); state 3 on success.
QelBool QelWebsocketConnectionSendUpgrade_(QelWebsocketConnection* connection, const QelHttpRequest* request);
void QelWebsocketConnectionConnectComplete_(QelWebsocketConnection* connection, QelBool connected);
void QelWebsocketConnectionClosed_(QelWebsocketConnection* connection);
void QelWebsocketConnectionDataReceived_(QelWebsocketConnection* connection, const void* data, QelSizeT length);
// Handshake response and frame reader; called with the lock held.
void QelWebsocketConnectionProcessHandshake_(QelWebsocketConnection* connection);
void QelWebsocketConnectionReadFrames_(QelWebsocketConnection* connection);
// Close with 1002 and `message`; tells the user when the connection was open.
void QelWebsocketConnectionFail_(QelWebsocketConnection* connection, const char* message);
// Writes one frame and sends it whole; called with the lock held.
QelBool QelWebsocketConnectionSendFrame_(QelWebsocketConnection* connection, const void* payload, QelSizeT length,
                                         QelUint8 opcode, QelBool fin);
// Clears the transport connection and client, destroys the transport
// connection and leaves the client's list. Call without the lock held: the
// transport waits for its callbacks, which take it. Idempotent.
void QelWebsocketClientDetach_(QelWebsocketConnection* connection);

namespace qel::http {

// Runs `call` with the connection's lock released, taking it again after.
// The lock is recursive: every level this thread holds is given up.
template <class Call>
void Unlocked(QelWebsocketConnection* connection, Call call) {
  const QelUint recursion = QelMutexGetRecursion_(&connection->lock);
  for (QelUint i = 0; i < recursion; ++i) QelMutexUnlock(&connection->lock);
  call();
  for (QelUint i = 0; i < recursion; ++i) QelMutexLock(&connection->lock);
}

}  // namespace qel::http
