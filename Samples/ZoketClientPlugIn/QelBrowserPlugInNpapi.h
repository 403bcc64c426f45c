// The NPAPI shell: the module's exports, the plug-in's handlers, the
// per-element instance data and the scriptable object with its one method
// `get`. The shell only copies, checks and forwards: elements become
// QelBrowserPlugInInstance records, requests go to the script bridge. Every
// call arrives on the browser's thread.
#pragma once

#include "Os/QelAllocator.h"
#include "Platform/QelPlatformNpapi.h"
#include "ZoketClientPlugIn/QelBrowserPlugInInstance.h"

struct QelBrowserPlugInScriptObject;

// A RENDERER element's window, once the browser gave one: the element is
// attached to that one window handle for its life.
struct QelBrowserPlugInWindow {
  QelAllocator* allocator;
  QelBrowserPlugInScriptObject* owner;
  void* window;  // the native window handle, or none before the first NPP_SetWindow
};

// The instance data of one element, allocated from the browser. The same
// block is the element's scriptable object, so it lives until both the
// element and every script reference are gone; after the element's
// destruction the object answers every call with false.
struct QelBrowserPlugInScriptObject {
  NPObject header;       // filled and kept by the browser
  NPObject* scriptable;  // this block, once handed to the browser
  NPIdentifier getIdentifier;
  NPNetscapeFuncs browser;
  QelBrowserPlugInInstance* instance;  // none once the element is destroyed
  QelBrowserPlugInWindow* window;
};

// The class of the scriptable object: `get` only.
extern NPClass QelBrowserPlugInNpClass;

// The plug-in name and description answered to the browser.
constexpr const char* QEL_BROWSERPLUGIN_NAME = "ZoketClient Plug-in";

// The module's exports, for both conventions: browsers on Linux call
// NP_Initialize with both tables and have the plug-in's filled there; others
// fill it through NP_GetEntryPoints first and pass none to NP_Initialize.
extern "C" {
NPError NP_GetEntryPoints(NPPluginFuncs* pluginFuncs);
NPError NP_Initialize(NPNetscapeFuncs* browserFuncs, NPPluginFuncs* pluginFuncs);
NPError NP_Shutdown(void);
// The module's product name and description, asked before any element
// exists; every other variable is refused.
NPError NP_GetValue(void* future, NPPVariable variable, void* value);
// The content type and description, "type::description".
const char* NP_GetMIMEDescription(void);
}
