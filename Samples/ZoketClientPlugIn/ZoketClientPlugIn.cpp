// The MAIN plug-in, the registry of instance ids and the registration rules
// of elements.
#include "Api/ZoketClient.h"
#include "Api/ZoketLocalRenderer.h"
#include "Os/QelElementTraits.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelSharedPtrTraits.h"
#include "Os/QelStringTraits.h"
#include "Os/QelUnorderedDefine.h"
#include "ZoketClientPlugIn/QelBrowserPlugInInstance.h"
#include "ZoketClientPlugIn/ZoketClientPlugInImpl.h"

#include <unistd.h>
#include <cstdlib>
#include <cstring>

QEL_SHAREDPTR_ELEMENT(ZoketClientPlugInImpl)
QEL_UNORDERED_DEFINE(QelString, ZoketClientPlugIn)

namespace {

using Node = QelListNode_QelPair_QelString__ZoketClientPlugIn;

constexpr const char* kIdAttribute = "zoketclientplugin_id";
constexpr const char* kTypeAttribute = "zoketclientplugin_type";
// Longest temporary-directory path the plug-in moves into.
constexpr QelSizeT kMaxTemporaryDirectory = 260;

ZoketClientPlugInRegistry registry{false, {}, QEL_MUTEX_INITIALIZER};

// A read-only string over an id, for look-ups; never destroyed.
QelString IdView(const char* id, QelAllocator* allocator) {
  const QelSizeT length = std::strlen(id);
  return QelString{allocator, const_cast<char*>(id), length, length};
}

Node* Lookup(const char* id) {
  QelString key = IdView(id, nullptr);
  Node* node = QelUnordered_QelString__ZoketClientPlugInFind(&registry.map, &key);
  return node == QelUnordered_QelString__ZoketClientPlugInEnd(&registry.map) ? nullptr : node;
}

void FreeReference(QelBrowserPlugInInstance* instance) {
  QelAllocatorDeallocate(instance->allocator, instance->plugIn, sizeof(QelWeakPtr_ZoketClientPlugInImpl));
  instance->plugIn = nullptr;
}

// An element's scene is registered under its "id" attribute, the view id
// the page later names; an element without one shows no renderer.
QelBool AddWindow(QelBrowserPlugInInstance* instance, QelScene* scene, const QelRect* rectangle) {
  const char* viewId = QelBrowserPlugInInstanceGetAttribute(instance, "id");
  if (viewId == nullptr || instance->plugIn == nullptr) return false;
  ZoketClientPlugIn plugIn;
  if (QelSharedPtr_ZoketClientPlugInImplConstructFromWeakPtr(&plugIn, instance->plugIn) == nullptr) return false;
  const QelBool added = ZoketLocalRendererAddSceneFromBrowser(viewId, scene, rectangle, plugIn.object->allocator);
  QelSharedPtr_ZoketClientPlugInImplDestruct(&plugIn);
  return added;
}

QelBool RemoveWindow(QelBrowserPlugInInstance* instance, QelScene* scene) {
  const char* viewId = QelBrowserPlugInInstanceGetAttribute(instance, "id");
  return viewId != nullptr && ZoketLocalRendererRemoveSceneFromBrowser(viewId, scene);
}

QelBool ResizeWindow(QelBrowserPlugInInstance* instance, QelScene* scene, const QelRect* rectangle) {
  const char* viewId = QelBrowserPlugInInstanceGetAttribute(instance, "id");
  return viewId != nullptr && ZoketLocalRendererResizeSceneFromBrowser(viewId, scene, rectangle);
}

void Attach(QelBrowserPlugInInstance* instance, QelWeakPtr_ZoketClientPlugInImpl* reference) {
  instance->plugIn = reference;
  instance->addWindow = AddWindow;
  instance->removeWindow = RemoveWindow;
  instance->resizeWindow = ResizeWindow;
  instance->request = ZoketClientPlugInRequest;
}

// A RENDERER joins the MAIN element of its id. Under the registry lock.
bool RegisterRenderer(QelBrowserPlugInInstance* instance, const char* id) {
  Node* node = Lookup(id);
  if (node == nullptr) return false;
  auto* reference = static_cast<QelWeakPtr_ZoketClientPlugInImpl*>(
      QelAllocatorAllocate(instance->allocator, sizeof(QelWeakPtr_ZoketClientPlugInImpl)));
  if (reference == nullptr) return false;
  QelWeakPtr_ZoketClientPlugInImplConstructFromSharedPtr(reference, &node->element.second);
  Attach(instance, reference);
  return true;
}

// A MAIN element creates the page's plug-in under its id. Under the registry
// lock.
bool RegisterMain(QelBrowserPlugInInstance* instance, const char* id) {
  if (Lookup(id) != nullptr) return false;
  auto* reference = static_cast<QelWeakPtr_ZoketClientPlugInImpl*>(
      QelAllocatorAllocate(instance->allocator, sizeof(QelWeakPtr_ZoketClientPlugInImpl)));
  if (reference == nullptr) return false;
  ZoketClientPlugIn plugIn;
  if (ZoketClientPlugInConstruct(&plugIn, instance->allocator) == nullptr) {
    QelAllocatorDeallocate(instance->allocator, reference, sizeof(QelWeakPtr_ZoketClientPlugInImpl));
    return false;
  }
  const QelPair_QelString__ZoketClientPlugIn entry{IdView(id, instance->allocator), plugIn};
  const bool inserted = QelUnordered_QelString__ZoketClientPlugInInsert(&registry.map, &entry).second;
  if (inserted) {
    QelWeakPtr_ZoketClientPlugInImplConstructFromSharedPtr(reference, &plugIn);
    Attach(instance, reference);
  } else {
    QelAllocatorDeallocate(instance->allocator, reference, sizeof(QelWeakPtr_ZoketClientPlugInImpl));
  }
  // The map's copy is the one lasting reference.
  QelSharedPtr_ZoketClientPlugInImplDestruct(&plugIn);
  return inserted;
}

bool IsMain(const char* type) { return type == nullptr || std::strcmp(type, "MAIN") == 0; }

// The user's temporary directory, as the environment names it, else /tmp.
const char* TemporaryDirectory() {
  const char* directory = std::getenv("TMPDIR");
  if (directory == nullptr || directory[0] != '/' || std::strlen(directory) >= kMaxTemporaryDirectory) return "/tmp";
  return directory;
}

void DeletePlugIn(ZoketClientPlugInImpl* plugIn, QelAllocator* allocator) {
  QelSharedPtr_ZoketScriptBridgeImplDestruct(&plugIn->bridge);
  QelAllocatorDeallocate(allocator, plugIn, sizeof(ZoketClientPlugInImpl));
}

}  // namespace

QelBool ZoketClientPlugInImplConstruct(ZoketClientPlugInImpl* plugIn, QelAllocator* allocator) {
  // Relative paths of the library (log files, for instance) land in the
  // temporary directory; a directory that cannot be entered changes nothing.
  (void)chdir(TemporaryDirectory());
  if (ZoketScriptBridgeConstruct(&plugIn->bridge, allocator) == nullptr) return false;
  plugIn->allocator = allocator;
  return true;
}

ZoketClientPlugIn* ZoketClientPlugInConstruct(ZoketClientPlugIn* plugIn, QelAllocator* allocator) {
  auto* impl = static_cast<ZoketClientPlugInImpl*>(QelAllocatorAllocate(allocator, sizeof(ZoketClientPlugInImpl)));
  if (impl == nullptr) return nullptr;
  if (!ZoketClientPlugInImplConstruct(impl, allocator)) {
    QelAllocatorDeallocate(allocator, impl, sizeof(ZoketClientPlugInImpl));
    return nullptr;
  }
  if (QelSharedPtr_ZoketClientPlugInImplConstruct(plugIn, impl, DeletePlugIn, allocator) == nullptr) {
    DeletePlugIn(impl, allocator);
    return nullptr;
  }
  return plugIn;
}

QelBool ZoketClientPlugInRegistryInitialize(void) {
  if (registry.initialized) return true;
  if (!ZoketClientInitialize()) return false;
  QelAllocator* heap = QelAllocatorGetDefault();
  if (QelUnordered_QelString__ZoketClientPlugInConstruct(&registry.map, QelStringHash, 2, heap, heap) == nullptr) {
    ZoketClientUninitialize();
    return false;
  }
  registry.initialized = true;
  return true;
}

void ZoketClientPlugInRegistryUninitialize(void) {
  if (!registry.initialized) return;
  {
    qel::MutexLock hold(&registry.lock);
    registry.initialized = false;
  }
  // Nothing reaches the map now. The plug-ins go outside the lock: their
  // bridges release the objects the pages held.
  QelUnordered_QelString__ZoketClientPlugInDestruct(&registry.map);
  ZoketClientUninitialize();
}

QelBool ZoketClientPlugInRegister(QelBrowserPlugInInstance* instance) {
  const char* id = QelBrowserPlugInInstanceGetAttribute(instance, kIdAttribute);
  const char* type = QelBrowserPlugInInstanceGetAttribute(instance, kTypeAttribute);
  if (id == nullptr) return false;
  if (!IsMain(type) && std::strcmp(type, "RENDERER") != 0) return true;  // takes part in nothing
  qel::MutexLock hold(&registry.lock);
  if (!registry.initialized) return false;
  return IsMain(type) ? RegisterMain(instance, id) : RegisterRenderer(instance, id);
}

void ZoketClientPlugInUnregister(QelBrowserPlugInInstance* instance) {
  const char* id = QelBrowserPlugInInstanceGetAttribute(instance, kIdAttribute);
  const char* type = QelBrowserPlugInInstanceGetAttribute(instance, kTypeAttribute);
  ZoketClientPlugIn removed{};
  if (IsMain(type) && id != nullptr && instance->plugIn != nullptr) {
    qel::MutexLock hold(&registry.lock);
    Node* node = registry.initialized ? Lookup(id) : nullptr;
    // Only this element's own plug-in goes with it.
    if (node != nullptr && node->element.second.ref == instance->plugIn->ref) {
      removed = node->element.second;  // the map's reference moves out
      node->element.second.ref = nullptr;
      QelUnordered_QelString__ZoketClientPlugInErase(&registry.map, node);
    }
  }
  // Unless a request is using it, the plug-in, its bridge and every object
  // the page held go here, outside the lock.
  QelSharedPtr_ZoketClientPlugInImplDestruct(&removed);
  if (instance->plugIn != nullptr) {
    QelWeakPtr_ZoketClientPlugInImplDestruct(instance->plugIn);
    FreeReference(instance);
  }
}

QelBool ZoketClientPlugInRequest(QelBrowserPlugInInstance* instance, const QelUri* request, QelString* reply) {
  ZoketClientPlugIn plugIn;
  if (instance->plugIn == nullptr ||
      QelSharedPtr_ZoketClientPlugInImplConstructFromWeakPtr(&plugIn, instance->plugIn) == nullptr) {
    return false;
  }
  const QelBool dispatched = ZoketScriptBridgeDispatch(&plugIn.object->bridge, request, reply);
  // When the MAIN element went during the request, the plug-in goes now.
  QelSharedPtr_ZoketClientPlugInImplDestruct(&plugIn);
  return dispatched;
}
