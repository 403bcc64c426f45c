#include "Http/Private/QelHttpLog.h"

#include <atomic>

namespace qel::http {

// Registering a name again gives its first index, so every call is a look-up
// that also survives a restart of the log.
QelInt ConnectionCategory() { return QelLogRegisterCategory("HTTP Server", "HTTP connections and their messages"); }
QelInt ServerCategory() { return QelLogRegisterCategory("QelHttpServer", "HTTP server"); }

// Logged from per frame: the index is kept while the log still holds our
// name there (names are kept as given, so the pointer tells).
QelInt WebsocketCategory() {
  static constexpr char kName[] = "QelWebsocket";
  static std::atomic<QelInt> cached{-1};
  const QelInt index = cached.load(std::memory_order_relaxed);
  if (index >= 0 && QelLogCategoryGetName(index) == kName) return index;
  const QelInt registered = QelLogRegisterCategory(kName, "Websockets");
  cached.store(registered, std::memory_order_relaxed);
  return registered;
}

}  // namespace qel::http
