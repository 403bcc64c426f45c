// The bridge record: construction and destruction, the method table and
// dispatch, the user-data link, and the event queue's two doors.
#include "ZoketClientPlugIn/ZoketScriptBridge.h"

#include "ZoketClientPlugIn/ZoketScriptBridgeLog.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeMethods.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeTokens.h"

#include <cstdint>
#include <cstring>

namespace {

using Impl = ZoketScriptBridgeImpl;

// The handle's deleter; undoes construction in reverse, the token first so
// that no producer finds the bridge while it goes.
void DestroyImpl(Impl* impl, QelAllocator* allocator) {
  if (impl->constructed) {
    qel::bridge::ForgetToken(impl->token);
    ZoketScriptBridgeObjectTableDestruct(&impl->objects);
    ZoketScriptBridgeObjectIdSweep();
    ZoketScriptBridgeEventQueueDestruct(&impl->events);
    QelWeakPtr_ZoketScriptBridgeImplDestruct(&impl->self);
  }
  QelAllocatorDeallocate(allocator, impl, sizeof(Impl));
}

// The steps after the shared handle exists; false undoes the steps done.
bool ConstructImpl(ZoketScriptBridge* bridge, QelAllocator* allocator, ZoketScriptBridgeObjectTypeTable types) {
  Impl* impl = bridge->object;
  impl->allocator = allocator;
  QelWeakPtr_ZoketScriptBridgeImplConstructFromSharedPtr(&impl->self, bridge);
  impl->methods = ZoketScriptBridgeGetMethodTable();
  if (ZoketScriptBridgeObjectTableConstruct(&impl->objects, types, allocator)) {
    if (ZoketScriptBridgeEventQueueConstruct(&impl->events, allocator)) {
      impl->token = qel::bridge::RegisterToken(&impl->self);
      if (impl->token != 0) {
        impl->constructed = true;
        return true;
      }
      ZoketScriptBridgeEventQueueDestruct(&impl->events);
    }
    ZoketScriptBridgeObjectTableDestruct(&impl->objects);
  }
  QelWeakPtr_ZoketScriptBridgeImplDestruct(&impl->self);
  return false;
}

}  // namespace

ZoketScriptBridge* ZoketScriptBridgeConstruct(ZoketScriptBridge* bridge, QelAllocator* allocator) {
  return ZoketScriptBridgeConstructWithTypes(bridge, allocator, ZoketScriptBridgeObjectTypes);
}

ZoketScriptBridge* ZoketScriptBridgeConstructWithTypes(ZoketScriptBridge* bridge, QelAllocator* allocator,
                                                       ZoketScriptBridgeObjectTypeTable types) {
  qel::bridge::LogCategory();  // so that log filters can name it from the start
  auto* impl = static_cast<Impl*>(QelAllocatorAllocate(allocator, sizeof(Impl)));
  if (impl == nullptr) return nullptr;
  impl->constructed = false;
  if (QelSharedPtr_ZoketScriptBridgeImplConstruct(bridge, impl, DestroyImpl, allocator) == nullptr) {
    DestroyImpl(impl, allocator);
    return nullptr;
  }
  if (!ConstructImpl(bridge, allocator, types)) {
    QelSharedPtr_ZoketScriptBridgeImplDestruct(bridge);
    return nullptr;
  }
  return bridge;
}

ZoketScriptBridgeHandler ZoketScriptBridgeFindMethod(ZoketScriptBridge* bridge, const char* name) {
  return qel::bridge::FindMethod(bridge->object->methods, name, std::strlen(name));
}

QelBool ZoketScriptBridgeDispatch(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  const QelString* method = QelUriGetPathSegment(request, 1);
  if (method == nullptr) return false;
  const ZoketScriptBridgeHandler handler =
      qel::bridge::FindMethod(bridge->object->methods, QelStringCStr(method), method->length);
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
  return ZoketScriptBridgeQueueEventWith(bridge, record, nullptr, 0);
}

QelBool ZoketScriptBridgeQueueEventWith(ZoketScriptBridge* bridge, const QelJson* record,
                                        const ZoketScriptBridgeTextMember* members, QelSizeT count) {
  QelString text;
  QelStringConstructDefault(&text, ZoketScriptBridgeGetAllocator(bridge));
  const bool written = ZoketScriptBridgeWriteObject(record, members, count, &text);
  const QelBool queued = ZoketScriptBridgeEventQueuePush(&bridge->object->events, written ? &text : nullptr);
  QelStringDestruct(&text);
  return queued;
}

QelBool ZoketScriptBridgeGetCallbacks(ZoketScriptBridge* bridge, const QelUri*, QelString* reply) {
  QelSizeT dropped = 0;
  const QelBool written = ZoketScriptBridgeEventQueueWriteCallbacks(&bridge->object->events, reply, &dropped);
  // Logged here, outside the queue's lock and on the browser thread: the
  // producers that dropped them may have run inside the log.
  if (dropped != 0) {
    QEL_LOG(QEL_LOGLEVEL_Warning, qel::bridge::LogCategory(), "%zu events dropped: the page collected too few of them",
            dropped);
  }
  return written;
}
