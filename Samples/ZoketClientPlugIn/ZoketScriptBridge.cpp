// The bridge record: construction and destruction, the method table and
// dispatch, the user-data link, and the event queue's two doors.
#include "ZoketClientPlugIn/ZoketScriptBridge.h"

#include "Os/QelElementTraits.h"
#include "Os/QelLog.h"
#include "Os/QelStringTraits.h"
#include "Os/QelUnorderedDefine.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeTokens.h"

#include <cstdint>
#include <cstring>

QEL_PLAIN_ELEMENT(ZoketScriptBridgeHandler)
QEL_UNORDERED_DEFINE(QelString, ZoketScriptBridgeHandler)

namespace {

using Impl = ZoketScriptBridgeImpl;

// A read-only string over a NUL-terminated name, for look-ups; never
// destroyed.
QelString NameView(const char* name) {
  const QelSizeT length = std::strlen(name);
  return QelString{nullptr, const_cast<char*>(name), length, length};
}

// The handle's deleter; undoes construction in reverse, the token first so
// that no producer finds the bridge while it goes.
void DestroyImpl(Impl* impl, QelAllocator* allocator) {
  if (impl->constructed) {
    qel::bridge::ForgetToken(impl->token);
    ZoketScriptBridgeObjectTableDestruct(&impl->objects);
    ZoketScriptBridgeObjectIdSweep();
    ZoketScriptBridgeEventQueueDestruct(&impl->events);
    QelUnordered_QelString__ZoketScriptBridgeHandlerDestruct(&impl->methods);
    QelWeakPtr_ZoketScriptBridgeImplDestruct(&impl->self);
  }
  QelAllocatorDeallocate(allocator, impl, sizeof(Impl));
}

// The steps after the shared handle exists; false undoes the steps done.
bool ConstructImpl(ZoketScriptBridge* bridge, QelAllocator* allocator, ZoketScriptBridgeObjectTypeTable types) {
  Impl* impl = bridge->object;
  impl->allocator = allocator;
  QelWeakPtr_ZoketScriptBridgeImplConstructFromSharedPtr(&impl->self, bridge);
  if (ZoketScriptBridgeObjectTableConstruct(&impl->objects, types, allocator)) {
    if (ZoketScriptBridgeEventQueueConstruct(&impl->events, allocator)) {
      if (QelUnordered_QelString__ZoketScriptBridgeHandlerConstruct(&impl->methods, QelStringHash, 2, allocator,
                                                                    allocator) != nullptr) {
        impl->token = qel::bridge::RegisterToken(&impl->self);
        if (impl->token != 0) {
          impl->constructed = true;
          return true;
        }
        QelUnordered_QelString__ZoketScriptBridgeHandlerDestruct(&impl->methods);
      }
      ZoketScriptBridgeEventQueueDestruct(&impl->events);
    }
    ZoketScriptBridgeObjectTableDestruct(&impl->objects);
  }
  QelWeakPtr_ZoketScriptBridgeImplDestruct(&impl->self);
  return false;
}

// Registering again gives the first index, so each use may ask.
QelInt LogCategory() { return QelLogRegisterCategory("ZoketScriptBridge", "Script bridge of the browser plug-in"); }

}  // namespace

ZoketScriptBridge* ZoketScriptBridgeConstruct(ZoketScriptBridge* bridge, QelAllocator* allocator) {
  return ZoketScriptBridgeConstructWithTypes(bridge, allocator, ZoketScriptBridgeObjectTypes);
}

ZoketScriptBridge* ZoketScriptBridgeConstructWithTypes(ZoketScriptBridge* bridge, QelAllocator* allocator,
                                                       ZoketScriptBridgeObjectTypeTable types) {
  LogCategory();  // so that log filters can name it from the start
  auto* impl = static_cast<Impl*>(QelAllocatorAllocate(allocator, sizeof(Impl)));
  if (impl == nullptr) return nullptr;
  impl->constructed = false;
  if (QelSharedPtr_ZoketScriptBridgeImplConstruct(bridge, impl, DestroyImpl, allocator) == nullptr) {
    DestroyImpl(impl, allocator);
    return nullptr;
  }
  if (!ConstructImpl(bridge, allocator, types) || !ZoketScriptBridgeRegisterMethods(bridge)) {
    QelSharedPtr_ZoketScriptBridgeImplDestruct(bridge);
    return nullptr;
  }
  return bridge;
}

QelBool ZoketScriptBridgeAddMethod(ZoketScriptBridge* bridge, const char* name, ZoketScriptBridgeHandler handler) {
  Impl* impl = bridge->object;
  QelString key = NameView(name);
  key.allocator = impl->allocator;  // the map's copy of the name takes the bridge's allocator
  const QelPair_QelString__ZoketScriptBridgeHandler pair{key, handler};
  return QelUnordered_QelString__ZoketScriptBridgeHandlerInsert(&impl->methods, &pair).second;
}

ZoketScriptBridgeHandler ZoketScriptBridgeFindMethod(ZoketScriptBridge* bridge, const char* name) {
  Impl* impl = bridge->object;
  QelString key = NameView(name);
  const auto* node = QelUnordered_QelString__ZoketScriptBridgeHandlerFind(&impl->methods, &key);
  return node == QelUnordered_QelString__ZoketScriptBridgeHandlerEnd(&impl->methods) ? nullptr : node->element.second;
}

QelBool ZoketScriptBridgeDispatch(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  const char* method = QelUriGetPathSegmentCStr(request, 1);
  if (method == nullptr) return false;
  const ZoketScriptBridgeHandler handler = ZoketScriptBridgeFindMethod(bridge, method);
  return handler != nullptr && handler(bridge, request, reply);
}

QelAllocator* ZoketScriptBridgeGetAllocator(ZoketScriptBridge* bridge) { return bridge->object->allocator; }

QelVoidPtr ZoketScriptBridgeGetUserData(ZoketScriptBridge* bridge) {
  return reinterpret_cast<QelVoidPtr>(static_cast<std::uintptr_t>(bridge->object->token));
}

ZoketScriptBridge* ZoketScriptBridgeAcquire(ZoketScriptBridge* bridge, QelVoidPtr userData) {
  const auto token = static_cast<QelUint64>(reinterpret_cast<std::uintptr_t>(userData));
  return token != 0 ? qel::bridge::AcquireByToken(bridge, token) : nullptr;
}

void ZoketScriptBridgeSetEventQueueLimit(ZoketScriptBridge* bridge, QelSizeT records) {
  ZoketScriptBridgeEventQueue* queue = &bridge->object->events;
  qel::MutexLock hold(&queue->lock);
  queue->limit = records != 0 ? records : 1;
}

QelBool ZoketScriptBridgeQueueEvent(ZoketScriptBridge* bridge, const QelJson* record) {
  return ZoketScriptBridgeEventQueuePush(&bridge->object->events, record);
}

QelBool ZoketScriptBridgeGetCallbacks(ZoketScriptBridge* bridge, const QelUri*, QelString* reply) {
  QelSizeT dropped = 0;
  const QelBool written = ZoketScriptBridgeEventQueueWriteCallbacks(&bridge->object->events, reply, &dropped);
  // Logged here, outside the queue's lock and on the browser thread: the
  // producers that dropped them may have run inside the log.
  if (dropped != 0) {
    QEL_LOG(QEL_LOGLEVEL_Warning, LogCategory(), "%zu events dropped: the page collected too few of them", dropped);
  }
  return written;
}
