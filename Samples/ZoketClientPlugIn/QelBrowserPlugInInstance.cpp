// The element record and its hooks.
#include "ZoketClientPlugIn/QelBrowserPlugInInstance.h"

#include "Os/QelMallocAllocator.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeRequest.h"

QelBrowserPlugInInstance* QelBrowserPlugInInstanceConstruct(QelVoidPtr host, const QelProperties* attributes) {
  QelAllocator* allocator = QelAllocatorGetDefault();
  auto* instance =
      static_cast<QelBrowserPlugInInstance*>(QelAllocatorAllocate(allocator, sizeof(QelBrowserPlugInInstance)));
  if (instance == nullptr) return nullptr;
  *instance = {allocator, host, nullptr, {}, nullptr, nullptr, nullptr, nullptr};
  if (QelPropertiesConstructCopy(&instance->attributes, attributes) == nullptr) {
    QelAllocatorDeallocate(allocator, instance, sizeof(QelBrowserPlugInInstance));
    return nullptr;
  }
  if (!ZoketClientPlugInRegister(instance)) {
    QelPropertiesDestruct(&instance->attributes);
    QelAllocatorDeallocate(allocator, instance, sizeof(QelBrowserPlugInInstance));
    return nullptr;
  }
  return instance;
}

void QelBrowserPlugInInstanceDestruct(QelBrowserPlugInInstance* instance) {
  ZoketClientPlugInUnregister(instance);
  QelPropertiesDestruct(&instance->attributes);
  QelAllocatorDeallocate(instance->allocator, instance, sizeof(QelBrowserPlugInInstance));
}

QelProperties* QelBrowserPlugInInstanceGetAttributes(QelBrowserPlugInInstance* instance) {
  return &instance->attributes;
}

const char* QelBrowserPlugInInstanceGetAttribute(QelBrowserPlugInInstance* instance, const char* name) {
  const QelString* text = QelPropertiesGetString(&instance->attributes, name);
  return text != nullptr ? QelStringCStr(text) : nullptr;
}

QelBool QelBrowserPlugInInstanceAddWindow(QelBrowserPlugInInstance* instance, QelScene* scene,
                                          const QelRect* rectangle) {
  return instance->addWindow != nullptr && instance->addWindow(instance, scene, rectangle);
}

QelBool QelBrowserPlugInInstanceRemoveWindow(QelBrowserPlugInInstance* instance, QelScene* scene) {
  return instance->removeWindow != nullptr && instance->removeWindow(instance, scene);
}

QelBool QelBrowserPlugInInstanceResizeWindow(QelBrowserPlugInInstance* instance, QelScene* scene,
                                             const QelRect* rectangle) {
  return instance->resizeWindow != nullptr && instance->resizeWindow(instance, scene, rectangle);
}

QelBool QelBrowserPlugInInstanceRequest(QelBrowserPlugInInstance* instance, const QelUri* request, QelString* reply) {
  return instance->request != nullptr && instance->request(instance, request, reply);
}

QelBool QelBrowserPlugInInstanceRequestText(QelBrowserPlugInInstance* instance, const char* text, QelSizeT length,
                                            QelString* reply) {
  QelUri uri;
  if (!ZoketScriptBridgeParseRequest(&uri, text, length, instance->allocator)) return false;
  const QelBool answered = QelBrowserPlugInInstanceRequest(instance, &uri, reply);
  QelUriDestruct(&uri);
  return answered;
}
