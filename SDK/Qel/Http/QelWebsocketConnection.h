// The client side of a WebSocket over a stream transport connection: the
// opening handshake, frames in both directions, answers to pings and the
// closing handshake. Received data frames are handed on piece by piece as
// their bytes arrive, so no message is ever held whole; only control frames
// (at most 125 bytes) wait until complete.
//
// A connection lives in a shared handle: its creator holds one, its client's
// list another until it is detached, and each receiver callback a third for
// its duration. Callbacks to the user run with the connection unlocked.
#pragma once

#include "Http/QelHttpRequest.h"
#include "Http/QelHttpResponse.h"
#include "Net/QelTransportPlugIn.h"
#include "Os/QelMutex.h"
#include "Os/QelPointerList.h"
#include "Os/QelSharedPtrInline.h"
#include "Os/QelString.h"
#include "Types/QelTypes.h"

struct QelWebsocketConnection;
struct QelWebsocketClient;

QEL_SHAREDPTR_DECLARE(QelWebsocketConnection)

enum QelWebsocketState : QelInt {
  QEL_WEBSOCKET_STATE_Constructed = 0,
  QEL_WEBSOCKET_STATE_TransportConnecting = 1,  // upgrade request stored
  QEL_WEBSOCKET_STATE_TransportConnected = 2,
  QEL_WEBSOCKET_STATE_UpgradeSent = 3,
  QEL_WEBSOCKET_STATE_UpgradeFailed = 4,  // transport still up; a new upgrade may be sent
  QEL_WEBSOCKET_STATE_Open = 5,
  QEL_WEBSOCKET_STATE_CloseSent = 6,
  QEL_WEBSOCKET_STATE_CloseReceived = 7,  // the echo is being sent
  QEL_WEBSOCKET_STATE_Closed = 8,         // and detached
};

// Close status codes this side sends.
constexpr QelUint16 QEL_WEBSOCKET_CLOSE_Normal = 1000;
constexpr QelUint16 QEL_WEBSOCKET_CLOSE_GoingAway = 1001;
constexpr QelUint16 QEL_WEBSOCKET_CLOSE_ProtocolError = 1002;

// Success with the 101 response; failure with the refusing response, or
// without one when the transport failed first.
typedef void (*QelWebsocketConnectCompleteCallback)(QelWebsocketConnection* connection, QelBool success,
                                                    QelHttpResponse* response, void* userData);
// The peer's close (status 0 and no reason when it gave none), a protocol
// failure (1002), or the transport's end (0).
typedef void (*QelWebsocketCloseCallback)(QelWebsocketConnection* connection, QelUint16 status, const QelString* reason,
                                          void* userData);
// One piece of a data frame as it arrived; `complete` on the piece that ends
// a message.
typedef void (*QelWebsocketDataCallback)(QelWebsocketConnection* connection, const QelUint8* data, QelSizeT size,
                                         QelBool text, QelBool complete, void* userData);

struct QelWebsocketConnection {
  QelInt state;                                 // a QelWebsocketState
  QelTransportConnection* transportConnection;  // null when detached
  QelWebsocketClient* client;                   // null when detached
  QelWebsocketConnectCompleteCallback connectComplete;
  QelWebsocketCloseCallback closed;
  QelWebsocketDataCallback data;
  QelHttpRequest pendingRequest;  // kept while the transport connects
  QelUint8 requestStored;
  QelString key;            // Base64 of 16 random bytes
  QelString receiveBuffer;  // bytes not yet taken by the frame reader
  // Frame reader, kept between arrivals.
  QelUint8 frameInProgress;
  QelUint8 opcode;
  QelUint8 fin;
  QelUint8 masked;
  QelUint8 maskKeyIndex;
  QelUint8 messageIsText;
  QelUint8 maskKey[4];
  QelUint64 remaining;
  // After a framing error no frame boundary can be trusted: input is dropped.
  QelUint8 inputDiscarded;
  QelUint8 isClient;           // frames sent are masked
  QelUint8 messageInProgress;  // the next piece sent goes out as a continuation
  void* userData;
  QelMutex lock;
  QelAllocator* allocator;
  QelWeakPtr_QelWebsocketConnection self;        // what the transport connection reports with
  QelSharedPtr_QelWebsocketConnection listHold;  // the client list's reference, until detached
  QelListNode_QelVoidPtr* listEntry;             // in the client's list
};

// A client connection in state 0 with a fresh key. Null, nothing left
// behind, when memory or random bytes run out.
QelWebsocketConnection* QelWebsocketConnectionConstruct(QelWebsocketConnection* connection, QelBool isClient,
                                                        QelWebsocketConnectCompleteCallback connectComplete,
                                                        QelWebsocketDataCallback data, QelWebsocketCloseCallback closed,
                                                        void* userData, QelAllocator* allocator);
// Closes with 1001 first when still active.
void QelWebsocketConnectionDestruct(QelWebsocketConnection* connection);

// One piece of a message: text or binary for the first piece, continuation
// for the rest; `final` ends the message. Only while open.
QelBool QelWebsocketConnectionSend(QelSharedPtr_QelWebsocketConnection* handle, const void* data, QelSizeT length,
                                   QelBool text, QelBool final);
// Open: sends the close frame and waits for the peer's. Closing already:
// nothing. Otherwise: closed and detached at once.
QelBool QelWebsocketConnectionClose(QelWebsocketConnection* connection, QelUint16 status, const char* reason);
// Close, then closed and detached at once.
QelBool QelWebsocketConnectionShutDown(QelSharedPtr_QelWebsocketConnection* handle, QelUint16 status,
                                       const char* reason);
QelInt QelWebsocketConnectionGetState(QelWebsocketConnection* connection);
