// HTTP/1.1 over the stream transports: request and response records, the
// connections that frame messages over a transport connection, and the client
// and server built on them; WebSocket connections and the transport that
// carries messages over them.
#pragma once

#include "Http/QelHttpClient.h"
#include "Http/QelHttpConnection.h"
#include "Http/QelHttpEndpoint.h"
#include "Http/QelHttpRequest.h"
#include "Http/QelHttpResponse.h"
#include "Http/QelHttpServer.h"
#include "Http/QelPortalHttpClient.h"
#include "Http/QelWebsocketClient.h"
#include "Http/QelWebsocketConnection.h"
#include "Http/QelWebsocketFrame.h"
#include "Http/QelWsTransport.h"
