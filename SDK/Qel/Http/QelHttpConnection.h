// One HTTP exchange path over a transport connection: the client side sends a
// request and assembles the response, the server side assembles a request.
// Incoming bytes form one message at a time (head, then a body framed by
// "Content-Length", chunked coding or, for an answer, the end of the
// connection; at most QEL_HTTP_MAX_MESSAGE_SIZE bytes); each finished exchange
// goes to the owner's callback.
#pragma once

#include "Http/QelHttpRequest.h"
#include "Http/QelHttpResponse.h"
#include "Net/QelTransportPlugIn.h"
#include "Os/QelMutex.h"
#include "Os/QelPointerList.h"
#include "Os/QelString.h"
#include "Os/QelThreadId.h"
#include "Types/QelTypes.h"

#include <atomic>

struct QelHttpConnection;
struct QelHttpEndpoint;

// Largest message (head and body as received) a connection assembles.
constexpr QelSizeT QEL_HTTP_MAX_MESSAGE_SIZE = 1023999;

// Called once per finished exchange, on the network thread.
typedef void (*QelHttpExchangeCallback)(QelHttpRequest* request, QelHttpResponse* response, void* owner,
                                        QelHttpConnection* connection);

// A client's hold on its connection: the connection's entry in its endpoint.
typedef QelListNode_QelVoidPtr* QelHttpConnectionHandle;

enum QelHttpConnectionRole : QelInt {
  QEL_HTTPCONNECTION_ROLE_Client = 0,
  QEL_HTTPCONNECTION_ROLE_Server = 1,
};

enum QelHttpMessageState : QelInt {
  QEL_HTTPMESSAGE_STATE_Idle = 0,
  QEL_HTTPMESSAGE_STATE_RequestSent = 1,
  QEL_HTTPMESSAGE_STATE_ReadingRequestBody = 2,
  QEL_HTTPMESSAGE_STATE_ReadingResponseBody = 3,
  QEL_HTTPMESSAGE_STATE_Complete = 4,  // also: a message dropped at the size limit
  QEL_HTTPMESSAGE_STATE_Closing = 5,   // released after the current callback
};

enum QelHttpChunkState : QelInt {
  QEL_HTTPCHUNK_STATE_SizeLine = 0,
  QEL_HTTPCHUNK_STATE_SkipSizeLine = 1,
  QEL_HTTPCHUNK_STATE_Data = 2,
};

// Transport states, as the connection's GetState reports them.
enum QelHttpTransportState : QelInt {
  QEL_HTTPTRANSPORT_STATE_Closed = 0,
  QEL_HTTPTRANSPORT_STATE_Connected = 1,
  QEL_HTTPTRANSPORT_STATE_Connecting = 2,
};

struct QelHttpConnection {
  QelAllocator* allocator;
  void* owner;
  QelHttpExchangeCallback callback;
  QelHttpConnectionHandle handle;  // entry in the endpoint's list; null once taken out
  QelInt role;                     // a QelHttpConnectionRole
  QelInt state;                    // a QelHttpMessageState
  QelTransportConnection* transportConnection;
  QelTransportSocketBase* socket;
  QelString receiveBuffer;  // the current message as received, chunk framing removed
  QelSizeT contentLength;   // "Content-Length", or the running sum of the chunk sizes
  QelSizeT bodyReceived;
  QelUint8 bodyUntilClose;  // an answer without length or chunks: its body ends with the connection
  QelUint8 chunked;
  QelInt chunkState;  // a QelHttpChunkState
  QelSizeT chunkPosition;
  QelSizeT chunkSize;
  QelMutex lock;  // exchange and transport state on the send, connect and failure paths
  QelHttpRequest* request;
  QelHttpResponse* response;
  QelInt transportState;  // a QelHttpTransportState
  QelHttpEndpoint* endpoint;
  QelSizeT bodyStart;  // offset of the body in the receive buffer
  // The network thread while it runs one of this connection's callbacks; a
  // release from inside it is finished when the callback returns.
  std::atomic<QelThreadId> callbackThread;
  QelUint8 releaseDeferred;
};

// Appends received bytes and delivers the exchange once the message is whole.
void QelHttpConnectionDataReceived(QelHttpConnection* connection, const void* data, QelSizeT length);
// Writes the connection's response and sends it; the transport's send result.
QelBool QelHttpConnectionSendResponse(QelHttpConnection* connection);
