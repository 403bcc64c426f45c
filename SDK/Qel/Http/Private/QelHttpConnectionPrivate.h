// What the endpoint does with its connection records.
#pragma once

#include "Http/QelHttpConnection.h"

// Null when memory runs out.
QelHttpConnection* QelHttpConnectionConstruct_(QelHttpConnection* connection, QelHttpEndpoint* endpoint, QelInt role,
                                               QelInt transportState);
// Frees a server connection's own request and response.
void QelHttpConnectionDestruct_(QelHttpConnection* connection);
// Ready for the next exchange: buffer emptied, counters cleared, exchange forgotten.
void QelHttpConnectionReset_(QelHttpConnection* connection);
// The same, but only the first `consumed` bytes of the buffer (the message
// just delivered) go: the bytes of a pipelined request after them stay.
void QelHttpConnectionResetKeeping_(QelHttpConnection* connection, QelSizeT consumed);
// The peer closed: an answer whose body ends with the connection is complete
// and delivered. False when no such answer was being read.
QelBool QelHttpConnectionFinishAtClose_(QelHttpConnection* connection);
// Stores a client exchange and sends it, now or on connect completion.
QelBool QelHttpConnectionSetExchange_(QelHttpConnection* connection, QelHttpRequest* request,
                                      QelHttpResponse* response);
void QelHttpConnectionConnected_(QelHttpConnection* connection, QelTransportConnection* transportConnection);
void QelHttpConnectionFailed_(QelHttpConnection* connection);
