// The NPAPI exports, handlers and scriptable class.
#include "ZoketClientPlugIn/QelBrowserPlugInNpapi.h"

#include "Os/QelMallocAllocator.h"
#include "ZoketClientPlugIn/QelBrowserPlugInVersion.h"
#include "ZoketClientPlugIn/ZoketClientPlugInImpl.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The browser's table, copied at NP_Initialize.
NPNetscapeFuncs browser = {};

// A plug-in table must reach the set-value handler; a browser table must
// reach every function the shell calls.
constexpr std::size_t kPluginTableSize = offsetof(NPPluginFuncs, setvalue) + sizeof(NPP_SetValueProcPtr);
constexpr std::size_t kBrowserTableSize = offsetof(NPNetscapeFuncs, releaseobject) + sizeof(NPN_ReleaseObjectProcPtr);

QelBrowserPlugInScriptObject* DataOf(NPP instance) {
  return instance != nullptr ? static_cast<QelBrowserPlugInScriptObject*>(instance->pdata) : nullptr;
}

bool IsRenderer(QelBrowserPlugInInstance* instance) {
  const char* type = QelBrowserPlugInInstanceGetAttribute(instance, "zoketclientplugin_type");
  return type != nullptr && std::strcmp(type, "RENDERER") == 0;
}

// The element's attributes as a bag of texts; an attribute given twice keeps
// its first value.
bool MakeAttributes(QelProperties* attributes, int16_t argc, char* argn[], char* argv[]) {
  if (QelPropertiesConstruct(attributes, QelAllocatorGetDefault()) == nullptr) return false;
  for (int16_t i = 0; i < argc; ++i) {
    if (argn[i] != nullptr && argv[i] != nullptr) QelPropertiesAddStringCStr(attributes, argn[i], argv[i], true);
  }
  return true;
}

// Runs the page's request text on the element and gives the reply to the
// browser as a string it owns. False when the reply cannot be handed over.
bool Request(QelBrowserPlugInScriptObject* data, const NPString* text, NPVariant* result) {
  QelString reply;
  QelStringConstructDefault(&reply, QelAllocatorGetDefault());
  QelBrowserPlugInInstanceRequestText(data->instance, text->UTF8Characters, text->UTF8Length, &reply);
  bool handed = true;
  if (reply.length != 0) {
    // The browser counts sizes in 32 bits; a reply it cannot take is lost
    // rather than written past the browser's block.
    char* copy = reply.length < UINT32_MAX
                     ? static_cast<char*>(data->browser.memalloc(static_cast<uint32_t>(reply.length + 1)))
                     : nullptr;
    if (copy != nullptr) {
      std::memcpy(copy, QelStringCStr(&reply), reply.length + 1);
      result->type = NPVariantType_String;
      result->value.stringValue = {copy, static_cast<uint32_t>(reply.length)};
    } else {
      handed = false;
    }
  }
  QelStringDestruct(&reply);
  return handed;
}

// ------------------------------------------------------------ scriptable class

NPObject* Allocate(NPP npp, NPClass*) { return reinterpret_cast<NPObject*>(DataOf(npp)); }

void Deallocate(NPObject* object) {
  auto* data = reinterpret_cast<QelBrowserPlugInScriptObject*>(object);
  data->browser.memfree(data);
}

void Invalidate(NPObject*) {}

bool HasMethod(NPObject* object, NPIdentifier name) {
  return name == reinterpret_cast<QelBrowserPlugInScriptObject*>(object)->getIdentifier;
}

bool Invoke(NPObject* object, NPIdentifier name, const NPVariant* args, uint32_t argCount, NPVariant* result) {
  auto* data = reinterpret_cast<QelBrowserPlugInScriptObject*>(object);
  if (data->instance == nullptr) return false;  // script outlived the element
  if (name != data->getIdentifier || argCount == 0 || args[0].type != NPVariantType_String) return false;
  return Request(data, &args[0].value.stringValue, result);
}

bool InvokeDefault(NPObject*, const NPVariant*, uint32_t, NPVariant*) { return false; }
bool HasProperty(NPObject*, NPIdentifier) { return false; }
bool GetProperty(NPObject*, NPIdentifier, NPVariant*) { return false; }
bool SetProperty(NPObject*, NPIdentifier, const NPVariant*) { return false; }
bool RemoveProperty(NPObject*, NPIdentifier) { return false; }
bool Enumerate(NPObject*, NPIdentifier**, uint32_t*) { return false; }
bool Construct(NPObject*, const NPVariant*, uint32_t, NPVariant*) { return false; }

// ------------------------------------------------------------------ handlers

NPError New(NPMIMEType, NPP instance, uint16_t, int16_t argc, char* argn[], char* argv[], NPSavedData*) {
  if (instance == nullptr) return NPERR_INCOMPATIBLE_VERSION_ERROR;
  auto* data = static_cast<QelBrowserPlugInScriptObject*>(browser.memalloc(sizeof(QelBrowserPlugInScriptObject)));
  if (data == nullptr) return NPERR_INCOMPATIBLE_VERSION_ERROR;
  QelProperties attributes;
  if (!MakeAttributes(&attributes, argc, argn, argv)) {
    browser.memfree(data);
    return NPERR_INCOMPATIBLE_VERSION_ERROR;
  }
  QelBrowserPlugInInstance* record = QelBrowserPlugInInstanceConstruct(data, &attributes);
  QelPropertiesDestruct(&attributes);
  if (record == nullptr) {
    browser.memfree(data);
    return NPERR_INCOMPATIBLE_VERSION_ERROR;
  }
  *data = {{}, nullptr, browser.getstringidentifier("get"), browser, record, nullptr};
  data->window =
      static_cast<QelBrowserPlugInWindow*>(QelAllocatorAllocate(record->allocator, sizeof(QelBrowserPlugInWindow)));
  if (data->window == nullptr) {
    QelBrowserPlugInInstanceDestruct(record);
    browser.memfree(data);
    return NPERR_INCOMPATIBLE_VERSION_ERROR;
  }
  *data->window = {record->allocator, data, nullptr};
  instance->pdata = data;
  return NPERR_NO_ERROR;
}

NPError Destroy(NPP instance, NPSavedData**) {
  QelBrowserPlugInScriptObject* data = DataOf(instance);
  if (data == nullptr) return NPERR_NO_ERROR;
  instance->pdata = nullptr;
  QelAllocatorDeallocate(data->window->allocator, data->window, sizeof(QelBrowserPlugInWindow));
  data->window = nullptr;
  QelBrowserPlugInInstanceDestruct(data->instance);
  data->instance = nullptr;
  // A scriptable object frees the block when script lets it go too.
  if (data->scriptable != nullptr) {
    data->browser.releaseobject(data->scriptable);
  } else {
    data->browser.memfree(data);
  }
  return NPERR_NO_ERROR;
}

// RENDERER elements attach to the first window they are given and follow its
// size; the picture itself comes with the renderers.
NPError SetWindow(NPP instance, NPWindow* window) {
  QelBrowserPlugInScriptObject* data = DataOf(instance);
  if (data == nullptr || window == nullptr || !IsRenderer(data->instance)) return NPERR_NO_ERROR;
  if (data->window->window == nullptr) data->window->window = window->window;
  return NPERR_NO_ERROR;
}

NPError NewStream(NPP, NPMIMEType, NPStream*, NPBool, uint16_t* type) {
  if (type != nullptr) *type = NP_ASFILEONLY;
  return NPERR_NO_ERROR;
}

NPError DestroyStream(NPP, NPStream*, NPReason) { return NPERR_NO_ERROR; }
void StreamAsFile(NPP, NPStream*, const char*) {}
int32_t WriteReady(NPP, NPStream*) { return 0; }
int32_t Write(NPP, NPStream*, int32_t, int32_t, void*) { return 0; }
void Print(NPP, NPPrint*) {}
int16_t HandleEvent(NPP, void*) { return 0; }
void UrlNotify(NPP, const char*, NPReason, void*) {}

NPError GetValue(NPP instance, NPPVariable variable, void* value) {
  if (variable == NPPVpluginNameString || variable == NPPVpluginDescriptionString) {
    *static_cast<const char**>(value) = QEL_BROWSERPLUGIN_NAME;
    return NPERR_NO_ERROR;
  }
  // A browser on Linux hands over an XEmbed socket as the window.
  if (variable == NPPVpluginNeedsXEmbed) {
    *static_cast<NPBool*>(value) = true;
    return NPERR_NO_ERROR;
  }
  if (variable != NPPVpluginScriptableNPObject) return NPERR_NO_ERROR;
  QelBrowserPlugInScriptObject* data = DataOf(instance);
  if (data == nullptr) return NPERR_GENERIC_ERROR;
  if (data->scriptable == nullptr) {
    // The shell keeps the creation's reference until NPP_Destroy.
    data->scriptable = data->browser.createobject(instance, &QelBrowserPlugInNpClass);
    if (data->scriptable == nullptr) return NPERR_GENERIC_ERROR;
  }
  *static_cast<NPObject**>(value) = data->browser.retainobject(data->scriptable);
  return NPERR_NO_ERROR;
}

NPError SetValue(NPP, NPNVariable, void*) { return NPERR_GENERIC_ERROR; }

// The handlers go into the slots from new instance to set value; the slot
// between the URL-notify and get-value handlers, and the size and version
// words, stay as the browser wrote them.
void FillPluginTable(NPPluginFuncs* pluginFuncs) {
  pluginFuncs->newp = New;
  pluginFuncs->destroy = Destroy;
  pluginFuncs->setwindow = SetWindow;
  pluginFuncs->newstream = NewStream;
  pluginFuncs->destroystream = DestroyStream;
  pluginFuncs->asfile = StreamAsFile;
  pluginFuncs->writeready = WriteReady;
  pluginFuncs->write = Write;
  pluginFuncs->print = Print;
  pluginFuncs->event = HandleEvent;
  pluginFuncs->urlnotify = UrlNotify;
  pluginFuncs->getvalue = GetValue;
  pluginFuncs->setvalue = SetValue;
}

bool PluginTableFits(const NPPluginFuncs* pluginFuncs) {
  return pluginFuncs != nullptr && pluginFuncs->size >= kPluginTableSize;
}

// A table that lacks a function the shell calls is refused rather than
// copied with holes.
bool BrowserTableFits(const NPNetscapeFuncs* browserFuncs) {
  return browserFuncs != nullptr && browserFuncs->size >= kBrowserTableSize && browserFuncs->memalloc != nullptr &&
         browserFuncs->memfree != nullptr && browserFuncs->getstringidentifier != nullptr &&
         browserFuncs->createobject != nullptr && browserFuncs->retainobject != nullptr &&
         browserFuncs->releaseobject != nullptr;
}

}  // namespace

NPClass QelBrowserPlugInNpClass = {NP_CLASS_STRUCT_VERSION,
                                   Allocate,
                                   Deallocate,
                                   Invalidate,
                                   HasMethod,
                                   Invoke,
                                   InvokeDefault,
                                   HasProperty,
                                   GetProperty,
                                   SetProperty,
                                   RemoveProperty,
                                   Enumerate,
                                   Construct};

extern "C" NPError NP_GetEntryPoints(NPPluginFuncs* pluginFuncs) {
  if (!PluginTableFits(pluginFuncs)) return NPERR_INVALID_FUNCTABLE_ERROR;
  FillPluginTable(pluginFuncs);
  return NPERR_NO_ERROR;
}

// Without a plug-in table the browser took the handlers through
// NP_GetEntryPoints. Nothing is copied, filled or started unless both tables
// pass.
extern "C" NPError NP_Initialize(NPNetscapeFuncs* browserFuncs, NPPluginFuncs* pluginFuncs) {
  if (!BrowserTableFits(browserFuncs) || (pluginFuncs != nullptr && !PluginTableFits(pluginFuncs))) {
    return NPERR_INVALID_FUNCTABLE_ERROR;
  }
  if (pluginFuncs != nullptr) FillPluginTable(pluginFuncs);
  browser = {};
  std::memcpy(&browser, browserFuncs, browserFuncs->size < sizeof browser ? browserFuncs->size : sizeof browser);
  return ZoketClientPlugInRegistryInitialize() ? NPERR_NO_ERROR : NPERR_GENERIC_ERROR;
}

extern "C" NPError NP_Shutdown(void) {
  ZoketClientPlugInRegistryUninitialize();
  return NPERR_NO_ERROR;
}

extern "C" const char* NP_GetMIMEDescription(void) { return QEL_BROWSERPLUGIN_MIME_DESCRIPTION; }

extern "C" NPError NP_GetValue(void*, NPPVariable variable, void* value) {
  if (value == nullptr) return NPERR_INVALID_PARAM;
  switch (variable) {
    case NPPVpluginNameString:
      *static_cast<const char**>(value) = QEL_BROWSERPLUGIN_PRODUCT_NAME;
      return NPERR_NO_ERROR;
    case NPPVpluginDescriptionString:
      *static_cast<const char**>(value) = QEL_BROWSERPLUGIN_FILE_DESCRIPTION;
      return NPERR_NO_ERROR;
    default: return NPERR_INVALID_PARAM;
  }
}
