// Listener set-up and its callbacks, in and out of an engine.
#include "Net/QelSocketListener.h"

#include "Net/Private/QelNetLog.h"
#include "Net/Private/QelSocketEnginePrivate.h"
#include "Net/QelSocketEngine.h"

#include <cstring>

namespace {

const char* const kConditionWords[] = {"readable", "writable", "accepting", "connected"};

void* CallbackAddress(const QelSocketListenerEntry* entry) {
  return entry->withPacketInfo ? reinterpret_cast<void*>(entry->callback.withPacketInfo)
                               : reinterpret_cast<void*>(entry->callback.plain);
}

// One of the two callbacks is given, or neither to clear.
struct Callback {
  QelSocketListenerCallback plain;
  QelSocketListenerPacketInfoCallback withPacketInfo;
  bool set() const { return plain != nullptr || withPacketInfo != nullptr; }
  void* address() const {
    return plain != nullptr ? reinterpret_cast<void*>(plain) : reinterpret_cast<void*>(withPacketInfo);
  }
};

// Stores the entry as when no engine is involved: clearing a callback clears
// its negative callback and its run too.
void Store(QelSocketListenerEntry* entry, Callback callback, void* userData) {
  if (callback.withPacketInfo != nullptr) {
    entry->callback.withPacketInfo = callback.withPacketInfo;
  } else {
    entry->callback.plain = callback.plain;
  }
  entry->withPacketInfo = callback.withPacketInfo != nullptr;
  entry->userData = userData;
  if (!callback.set()) {
    entry->negativeCallback = nullptr;
    entry->negativeUserData = nullptr;
    entry->runStart = QEL_TIME_INFINITE;
  }
}

bool ExcludedByOther(const QelSocketListener* listener, QelSocketCondition condition) {
  if (condition == QEL_SOCKETCONDITION_Writable) {
    return qel::net::IsArmed(listener->entries[QEL_SOCKETCONDITION_Connected]);
  }
  if (condition == QEL_SOCKETCONDITION_Connected) {
    return qel::net::IsArmed(listener->entries[QEL_SOCKETCONDITION_Writable]);
  }
  return false;
}

// Holds the lock of the engine the listener is on, if any. The listener may
// leave its engine on another thread before the lock is taken: then the
// engine is read again.
class EngineLock {
 public:
  explicit EngineLock(const QelSocketListener* listener) {
    for (;;) {
      engine_ = qel::net::LoadEngine(listener);
      if (engine_ == nullptr) return;
      QelMutexLock(&engine_->lock);
      if (listener->engine == engine_) return;
      QelMutexUnlock(&engine_->lock);
    }
  }
  ~EngineLock() {
    if (engine_ != nullptr) QelMutexUnlock(&engine_->lock);
  }
  EngineLock(const EngineLock&) = delete;
  EngineLock& operator=(const EngineLock&) = delete;
  QelSocketEngine* engine() const { return engine_; }

 private:
  QelSocketEngine* engine_;
};

// Plain and packet-info callbacks share one slot; the flag tells them apart.
QelBool SetCallback(QelSocketListener* listener, Callback callback, QelSocketCondition condition, void* userData) {
  if (condition < 0 || condition >= QEL_SOCKETCONDITION_COUNT) return false;
  QelSocketListenerEntry* entry = &listener->entries[condition];
  const EngineLock lock(listener);
  if (callback.set() && ExcludedByOther(listener, condition)) {
    QEL_NET_LOG(QEL_LOGLEVEL_Warning, SocketEngineCategory, "Condition %s not valid for current state of listener %p",
                kConditionWords[condition], static_cast<void*>(listener));
    return false;
  }
  QelSocketEngine* engine = lock.engine();
  if (engine == nullptr) {
    Store(entry, callback, userData);
    return true;
  }
  QEL_NET_LOG(QEL_LOGLEVEL_Debug, SocketEngineCategory,
              "Setting listener %p (socket %p/%d) %s callback to %p (was %p) on socket engine %p",
              static_cast<void*>(listener), static_cast<void*>(listener->socket), listener->socket->handle,
              kConditionWords[condition], callback.address(), CallbackAddress(entry), static_cast<void*>(engine));
  if (!qel::net::WaitWhileRunning(engine, listener, condition, false)) return false;
  const bool wasArmed = qel::net::IsArmed(*entry);
  const bool wasPacketInfo = entry->withPacketInfo != 0;
  Store(entry, callback, userData);
  const bool armed = callback.set();
  if (listener->active) {
    if (!wasArmed && armed) entry->cycle = engine->cycle;
    if (wasArmed && !armed) entry->cycle = 0;
    if (wasPacketInfo) --engine->packetInfoCount;
    if (entry->withPacketInfo) ++engine->packetInfoCount;
    if (wasArmed != armed && !qel::net::UpdateWatch(engine, listener) && armed) {
      if (entry->withPacketInfo) --engine->packetInfoCount;
      Store(entry, Callback{}, nullptr);
      entry->cycle = 0;
      return false;
    }
  }
  qel::net::WakeInternally(engine);
  return true;
}

}  // namespace

const char* QelSocketConditionToString(QelInt condition) {
  return condition >= 0 && condition < QEL_SOCKETCONDITION_COUNT ? kConditionWords[condition] : "unknown";
}

QelSocketListener* QelSocketListenerConstruct(QelSocketListener* listener, QelSocket* socket) {
  std::memset(listener, 0, sizeof *listener);
  for (QelSocketListenerEntry& entry : listener->entries) entry.runStart = QEL_TIME_INFINITE;
  listener->socket = socket;
  return listener;
}

void QelSocketListenerDestruct(QelSocketListener* listener) {
  QelSocketEngine* engine = qel::net::LoadEngine(listener);
  if (engine != nullptr) QelSocketEngineRemoveListener(engine, listener);
}

QelBool QelSocketListenerSetCallback(QelSocketListener* listener, QelSocketListenerCallback callback,
                                     QelSocketCondition condition, void* userData) {
  return SetCallback(listener, Callback{callback, nullptr}, condition, userData);
}

QelBool QelSocketListenerSetCallbackWithPacketInfo(QelSocketListener* listener,
                                                   QelSocketListenerPacketInfoCallback callback,
                                                   QelSocketCondition condition, void* userData) {
  return SetCallback(listener, Callback{nullptr, callback}, condition, userData);
}

QelBool QelSocketListenerSetNegativeCallback(QelSocketListener* listener, QelSocketListenerNegativeCallback callback,
                                             QelSocketCondition condition, void* userData) {
  if (condition < 0 || condition >= QEL_SOCKETCONDITION_COUNT) return false;
  QelSocketListenerEntry* entry = &listener->entries[condition];
  const EngineLock lock(listener);
  if (callback != nullptr && !qel::net::IsArmed(*entry)) {
    QEL_NET_LOG(QEL_LOGLEVEL_Warning, SocketEngineCategory,
                "Cannot set negative condition %s in listener %p: positive condition not set",
                kConditionWords[condition], static_cast<void*>(listener));
    return false;
  }
  QelSocketEngine* engine = lock.engine();
  if (engine == nullptr) {
    entry->negativeCallback = callback;
    entry->negativeUserData = userData;
    return true;
  }
  QEL_NET_LOG(QEL_LOGLEVEL_Debug, SocketEngineCategory,
              "Setting listener %p (socket %p/%d) negative %s callback to %p (was %p) on socket engine %p",
              static_cast<void*>(listener), static_cast<void*>(listener->socket), listener->socket->handle,
              kConditionWords[condition], reinterpret_cast<void*>(callback),
              reinterpret_cast<void*>(entry->negativeCallback), static_cast<void*>(engine));
  if (!qel::net::WaitWhileRunning(engine, listener, condition, true)) return false;
  if (callback != nullptr && listener->active && listener->negativeNode == nullptr) {
    QelSocketListenerPtr element = listener;
    listener->negativeNode = QelList_QelSocketListenerPtrInsert(
        &engine->negativeListeners, QelList_QelSocketListenerPtrEnd(&engine->negativeListeners), &element);
    if (listener->negativeNode == nullptr) {
      QEL_NET_LOG(QEL_LOGLEVEL_Error, SocketEngineCategory,
                  "Error inserting listener %p in negative listener list for socket engine %p",
                  static_cast<void*>(listener), static_cast<void*>(engine));
      return false;
    }
  }
  entry->negativeCallback = callback;
  entry->negativeUserData = userData;
  qel::net::WakeInternally(engine);
  return true;
}
