// Renderers by view id: the registry of browser scenes, browser mode and the
// application's virtual hooks. A view id is text only; nothing here reads one
// as a window.
#include "Api/Private/ZoketLocalRendererImpl.h"
#include "Api/ZoketClient.h"
#include "Os/QelElementTraits.h"
#include "Os/QelLog.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelPair.h"
#include "Os/QelSharedPtrTraits.h"
#include "Os/QelStringTraits.h"
#include "Os/QelUnordered.h"
#include "Os/QelUnorderedDefine.h"

#include <atomic>
#include <cstring>

QEL_PAIR_DECLARE(QelString, ZoketLocalRenderer)
QEL_LIST_DECLARE(QelPair_QelString__ZoketLocalRenderer)
QEL_UNORDERED_DECLARE(QelString, ZoketLocalRenderer)
QEL_UNORDERED_DEFINE(QelString, ZoketLocalRenderer)

namespace {

using BrowserNode = QelListNode_QelPair_QelString__ZoketLocalRenderer;

struct BrowserRegistry {
  QelBool built;
  QelUnordered_QelString__ZoketLocalRenderer map;  // browser scene id to its renderer
  QelMutex lock;
};

BrowserRegistry browserRegistry{false, {}, QEL_MUTEX_INITIALIZER};
std::atomic<bool> browserMode{false};

struct VirtualHooks {
  ZoketLocalRendererConstructHook construct;
  ZoketLocalRendererDestructHook destruct;
  QelVoidPtr context;
  std::atomic<bool> registered;
};
VirtualHooks virtualHooks{nullptr, nullptr, nullptr, {false}};

QelInt BrowserCategory() { return ZoketClientGetLogCategory(); }

// A read-only string over an id, for look-ups; never destroyed.
QelString BrowserIdView(const char* id) {
  const QelSizeT length = std::strlen(id);
  return QelString{nullptr, const_cast<char*>(id), length, length};
}

// Under the registry lock.
BrowserNode* BrowserLookup(const char* id) {
  if (!browserRegistry.built || id == nullptr) return nullptr;
  QelString key = BrowserIdView(id);
  BrowserNode* node = QelUnordered_QelString__ZoketLocalRendererFind(&browserRegistry.map, &key);
  return node == QelUnordered_QelString__ZoketLocalRendererEnd(&browserRegistry.map) ? nullptr : node;
}

QelUint BrowserWidth(const QelRect* r) { return r->right > r->left ? static_cast<QelUint>(r->right - r->left) : 0; }
QelUint BrowserHeight(const QelRect* r) { return r->bottom > r->top ? static_cast<QelUint>(r->bottom - r->top) : 0; }

// Under the registry lock.
bool BrowserRegister(const char* id, QelScene* scene, const QelRect* rectangle, QelAllocator* allocator) {
  ZoketLocalRendererVariant variant{};
  variant.id = id;
  variant.name = id;
  variant.scene = scene;
  variant.rectangle = *rectangle;
  ZoketLocalRenderer renderer;
  if (ZoketLocalRendererMake_(&renderer, &variant, allocator) == nullptr) return false;
  QelAllocator* heap = QelAllocatorGetDefault();
  QelPair_QelString__ZoketLocalRenderer entry{BrowserIdView(id), renderer};
  entry.first.allocator = heap;
  const bool inserted = QelUnordered_QelString__ZoketLocalRendererInsert(&browserRegistry.map, &entry).second;
  ZoketLocalRendererDestruct(&renderer);  // the registry's copy is the one kept
  return inserted;
}

}  // namespace

QelBool ZoketLocalRendererInitialize(void) {
  qel::MutexLock hold(&browserRegistry.lock);
  if (browserRegistry.built) return true;
  QelAllocator* heap = QelAllocatorGetDefault();
  if (QelUnordered_QelString__ZoketLocalRendererConstruct(&browserRegistry.map, QelStringHash, 2, heap, heap) ==
      nullptr)
    return false;
  browserRegistry.built = true;
  return true;
}

void ZoketLocalRendererUninitialize(void) {
  // Releasing a renderer never takes the registry lock again.
  qel::MutexLock hold(&browserRegistry.lock);
  if (!browserRegistry.built) return;
  browserRegistry.built = false;
  QelUnordered_QelString__ZoketLocalRendererDestruct(&browserRegistry.map);
}

QelBool ZoketLocalRendererIsBrowserMode(void) { return browserMode.load(); }

QelBool ZoketLocalRendererSetVirtualHooks(ZoketLocalRendererConstructHook construct,
                                          ZoketLocalRendererDestructHook destruct, QelVoidPtr context) {
  virtualHooks.construct = construct;
  virtualHooks.destruct = destruct;
  virtualHooks.context = context;
  virtualHooks.registered.store(true);
  return true;
}

void ZoketLocalRendererNotifyDestructHook_(const QelString* id) {
  if (virtualHooks.registered.load() && virtualHooks.destruct != nullptr)
    virtualHooks.destruct(id, virtualHooks.context);
}

ZoketLocalRenderer* ZoketLocalRendererConstructFromViewId(ZoketLocalRenderer* renderer, const char* viewId, QelInt,
                                                          QelInt, QelUint, QelUint, QelAllocator* allocator) {
  renderer->ref = nullptr;
  if (viewId == nullptr) return nullptr;
  if (!browserMode.load() && virtualHooks.registered.load() && virtualHooks.construct != nullptr) {
    QelString id;
    if (QelStringConstructCStr(&id, viewId, allocator) == nullptr) return nullptr;
    ZoketLocalRenderer* made = virtualHooks.construct(renderer, &id, virtualHooks.context, allocator);
    QelStringDestruct(&id);
    return made;
  }
  // A view id names a RENDERER element's scene, in the browser or before
  // its first element arrived; it never names a native window.
  ZoketLocalRenderer* found = ZoketLocalRendererGetFromBrowser(renderer, viewId);
  if (found == nullptr)
    QEL_LOG(QEL_LOGLEVEL_Error, BrowserCategory(), "ZoketLocalRendererConstructFromViewId no view named %s", viewId);
  return found;
}

QelBool ZoketLocalRendererCheckIfViewId(ZoketLocalRendererImpl* renderer, const char* viewId) {
  QEL_LOG(QEL_LOGLEVEL_Info, BrowserCategory(), "ZoketLocalRendererCheckIfViewId %s", QelStringCStr(&renderer->name));
  // A window renderer is known by its native parent window, which no view
  // id names.
  if (viewId == nullptr || renderer->window != nullptr) return false;
  if (!browserMode.load() && !renderer->isVirtual) return false;
  return std::strcmp(QelStringCStr(&renderer->id), viewId) == 0;
}

QelBool ZoketLocalRendererAddSceneFromBrowser(const char* id, QelScene* scene, const QelRect* rectangle,
                                              QelAllocator* allocator) {
  if (id == nullptr || rectangle == nullptr) return false;
  QEL_LOG(QEL_LOGLEVEL_Info, BrowserCategory(), "ZoketLocalRendererAddSceneFromBrowser id - %s, scene - %p", id,
          static_cast<void*>(scene));
  browserMode.store(true);
  qel::MutexLock hold(&browserRegistry.lock);
  if (!browserRegistry.built) return false;
  BrowserNode* node = BrowserLookup(id);
  if (node == nullptr) return BrowserRegister(id, scene, rectangle, allocator);
  ZoketLocalRendererImpl* renderer = node->element.second.object;
  if (renderer->scene != nullptr && renderer->scene != scene) {
    // The conference scene moves with the tiles; until rendering exists a
    // renderer has neither, and the new scene only takes the old one's place.
    renderer->scene = nullptr;
    if (scene != nullptr) {
      renderer->scene = scene;
      renderer->width = BrowserWidth(rectangle);
      renderer->height = BrowserHeight(rectangle);
    }
  }
  return true;
}

QelBool ZoketLocalRendererRemoveSceneFromBrowser(const char* id, QelScene* scene) {
  if (id == nullptr) return false;
  QEL_LOG(QEL_LOGLEVEL_Info, BrowserCategory(), "ZoketLocalRendererRemoveSceneFromBrowser id - %s, scene - %p", id,
          static_cast<void*>(scene));
  qel::MutexLock hold(&browserRegistry.lock);
  BrowserNode* node = BrowserLookup(id);
  if (node == nullptr) return false;
  if (node->element.second.object->scene == scene) {
    node->element.second.object->scene = nullptr;
    QelUnordered_QelString__ZoketLocalRendererErase(&browserRegistry.map, node);
  }
  return true;
}

QelBool ZoketLocalRendererResizeSceneFromBrowser(const char* id, QelScene* scene, const QelRect* rectangle) {
  if (id == nullptr || rectangle == nullptr) return false;
  QEL_LOG(QEL_LOGLEVEL_Debug, BrowserCategory(), "ZoketLocalRendererResizeSceneFromBrowser %s %dx%d - %dx%d", id,
          rectangle->right - rectangle->left, rectangle->bottom - rectangle->top, rectangle->left, rectangle->top);
  qel::MutexLock hold(&browserRegistry.lock);
  BrowserNode* node = BrowserLookup(id);
  if (node == nullptr) return false;
  ZoketLocalRendererImpl* renderer = node->element.second.object;
  if (renderer->scene == scene) {
    renderer->width = BrowserWidth(rectangle);
    renderer->height = BrowserHeight(rectangle);
  }
  return true;
}

ZoketLocalRenderer* ZoketLocalRendererGetFromBrowser(ZoketLocalRenderer* renderer, const char* id) {
  renderer->ref = nullptr;
  if (id == nullptr) return nullptr;
  QEL_LOG(QEL_LOGLEVEL_Info, BrowserCategory(), "ZoketLocalRendererGetFromBrowser %s", id);
  qel::MutexLock hold(&browserRegistry.lock);
  BrowserNode* node = BrowserLookup(id);
  if (node == nullptr) return nullptr;
  return ZoketLocalRendererConstructCopy(renderer, &node->element.second);
}
