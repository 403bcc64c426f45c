#include "Http/Private/QelHttpLog.h"

namespace qel::http {

// Registering a name again gives its first index, so every call is a look-up
// that also survives a restart of the log.
QelInt ConnectionCategory() { return QelLogRegisterCategory("HTTP Server", "HTTP connections and their messages"); }
QelInt ServerCategory() { return QelLogRegisterCategory("QelHttpServer", "HTTP server"); }
QelInt WebsocketCategory() { return QelLogRegisterCategory("QelWebsocket", "Websockets"); }

}  // namespace qel::http
