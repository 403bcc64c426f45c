// The browser plug-in interface (NPAPI) as far as the plug-in shell and the
// plug-in host use it: the two function tables in their slot order, the
// scriptable object and its class, variants and strings, the window record,
// and the constants the shell answers with. Slots that neither side calls
// keep their place in the tables as untyped entries.
#pragma once

#include <cstdint>

typedef int16_t NPError;
typedef uint8_t NPBool;
typedef int16_t NPReason;
typedef char NPUTF8;
typedef char* NPMIMEType;
typedef void* NPIdentifier;

// Results.
constexpr NPError NPERR_NO_ERROR = 0;
constexpr NPError NPERR_GENERIC_ERROR = 1;
constexpr NPError NPERR_INVALID_FUNCTABLE_ERROR = 3;
constexpr NPError NPERR_INCOMPATIBLE_VERSION_ERROR = 8;  // what a refused element is answered with
constexpr NPError NPERR_INVALID_PARAM = 9;

// Stream types: the shell takes streams only as files.
constexpr uint16_t NP_ASFILEONLY = 4;

// The variables the plug-in answers for (NPP_GetValue).
typedef int NPPVariable;
constexpr NPPVariable NPPVpluginNameString = 1;
constexpr NPPVariable NPPVpluginDescriptionString = 2;
// Answered with an NPBool: whether the window given is an XEmbed socket.
constexpr NPPVariable NPPVpluginNeedsXEmbed = 14;
constexpr NPPVariable NPPVpluginScriptableNPObject = 15;
// Browser variables (NPP_SetValue refuses them all).
typedef int NPNVariable;

// One embedded element: the plug-in's data and the browser's.
struct NPP_t {
  void* pdata;
  void* ndata;
};
typedef NPP_t* NPP;

struct NPSavedData {
  int32_t len;
  void* buf;
};

struct NPStream {
  void* pdata;
  void* ndata;
  const char* url;
  uint32_t end;
  uint32_t lastmodified;
  void* notifyData;
  const char* headers;
};

struct NPPrint;

struct NPRect {
  uint16_t top;
  uint16_t left;
  uint16_t bottom;
  uint16_t right;
};

enum NPWindowType {
  NPWindowTypeWindow = 1,
  NPWindowTypeDrawable = 2,
};

struct NPWindow {
  void* window;  // the native window handle
  int32_t x;
  int32_t y;
  uint32_t width;
  uint32_t height;
  NPRect clipRect;
  void* ws_info;
  NPWindowType type;
};

// UTF-8 text with its length; not terminated.
struct NPString {
  const NPUTF8* UTF8Characters;
  uint32_t UTF8Length;
};

struct NPObject;

enum NPVariantType {
  NPVariantType_Void = 0,
  NPVariantType_Null = 1,
  NPVariantType_Bool = 2,
  NPVariantType_Int32 = 3,
  NPVariantType_Double = 4,
  NPVariantType_String = 5,
  NPVariantType_Object = 6,
};

struct NPVariant {
  NPVariantType type;
  union {
    bool boolValue;
    int32_t intValue;
    double doubleValue;
    NPString stringValue;
    NPObject* objectValue;
  } value;
};

// The operations of a scriptable object's class.
typedef NPObject* (*NPAllocateFunctionPtr)(NPP npp, struct NPClass* aClass);
typedef void (*NPDeallocateFunctionPtr)(NPObject* npobj);
typedef void (*NPInvalidateFunctionPtr)(NPObject* npobj);
typedef bool (*NPHasMethodFunctionPtr)(NPObject* npobj, NPIdentifier name);
typedef bool (*NPInvokeFunctionPtr)(NPObject* npobj, NPIdentifier name, const NPVariant* args, uint32_t argCount,
                                    NPVariant* result);
typedef bool (*NPInvokeDefaultFunctionPtr)(NPObject* npobj, const NPVariant* args, uint32_t argCount,
                                           NPVariant* result);
typedef bool (*NPHasPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name);
typedef bool (*NPGetPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name, NPVariant* result);
typedef bool (*NPSetPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name, const NPVariant* value);
typedef bool (*NPRemovePropertyFunctionPtr)(NPObject* npobj, NPIdentifier name);
typedef bool (*NPEnumerationFunctionPtr)(NPObject* npobj, NPIdentifier** value, uint32_t* count);
typedef bool (*NPConstructFunctionPtr)(NPObject* npobj, const NPVariant* args, uint32_t argCount, NPVariant* result);

constexpr uint32_t NP_CLASS_STRUCT_VERSION = 3;

struct NPClass {
  uint32_t structVersion;
  NPAllocateFunctionPtr allocate;
  NPDeallocateFunctionPtr deallocate;
  NPInvalidateFunctionPtr invalidate;
  NPHasMethodFunctionPtr hasMethod;
  NPInvokeFunctionPtr invoke;
  NPInvokeDefaultFunctionPtr invokeDefault;
  NPHasPropertyFunctionPtr hasProperty;
  NPGetPropertyFunctionPtr getProperty;
  NPSetPropertyFunctionPtr setProperty;
  NPRemovePropertyFunctionPtr removeProperty;
  NPEnumerationFunctionPtr enumerate;
  NPConstructFunctionPtr construct;
};

// The header of every scriptable object; the browser keeps the count.
struct NPObject {
  NPClass* _class;
  uint32_t referenceCount;
};

// A table slot that neither the shell nor the host calls.
typedef void (*NPUnusedFunctionPtr)(void);

// The plug-in's handlers, filled by NP_Initialize (or NP_GetEntryPoints).
typedef NPError (*NPP_NewProcPtr)(NPMIMEType pluginType, NPP instance, uint16_t mode, int16_t argc, char* argn[],
                                  char* argv[], NPSavedData* saved);
typedef NPError (*NPP_DestroyProcPtr)(NPP instance, NPSavedData** save);
typedef NPError (*NPP_SetWindowProcPtr)(NPP instance, NPWindow* window);
typedef NPError (*NPP_NewStreamProcPtr)(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable,
                                        uint16_t* stype);
typedef NPError (*NPP_DestroyStreamProcPtr)(NPP instance, NPStream* stream, NPReason reason);
typedef void (*NPP_StreamAsFileProcPtr)(NPP instance, NPStream* stream, const char* fname);
typedef int32_t (*NPP_WriteReadyProcPtr)(NPP instance, NPStream* stream);
typedef int32_t (*NPP_WriteProcPtr)(NPP instance, NPStream* stream, int32_t offset, int32_t len, void* buffer);
typedef void (*NPP_PrintProcPtr)(NPP instance, NPPrint* platformPrint);
typedef int16_t (*NPP_HandleEventProcPtr)(NPP instance, void* event);
typedef void (*NPP_URLNotifyProcPtr)(NPP instance, const char* url, NPReason reason, void* notifyData);
typedef NPError (*NPP_GetValueProcPtr)(NPP instance, NPPVariable variable, void* value);
typedef NPError (*NPP_SetValueProcPtr)(NPP instance, NPNVariable variable, void* value);

struct NPPluginFuncs {
  uint16_t size;
  uint16_t version;
  NPP_NewProcPtr newp;
  NPP_DestroyProcPtr destroy;
  NPP_SetWindowProcPtr setwindow;
  NPP_NewStreamProcPtr newstream;
  NPP_DestroyStreamProcPtr destroystream;
  NPP_StreamAsFileProcPtr asfile;
  NPP_WriteReadyProcPtr writeready;
  NPP_WriteProcPtr write;
  NPP_PrintProcPtr print;
  NPP_HandleEventProcPtr event;
  NPP_URLNotifyProcPtr urlnotify;
  void* javaClass;
  NPP_GetValueProcPtr getvalue;
  NPP_SetValueProcPtr setvalue;
};

// The browser's services that the shell calls.
typedef void* (*NPN_MemAllocProcPtr)(uint32_t size);
typedef void (*NPN_MemFreeProcPtr)(void* ptr);
typedef NPIdentifier (*NPN_GetStringIdentifierProcPtr)(const NPUTF8* name);
typedef NPObject* (*NPN_CreateObjectProcPtr)(NPP npp, NPClass* aClass);
typedef NPObject* (*NPN_RetainObjectProcPtr)(NPObject* npobj);
typedef void (*NPN_ReleaseObjectProcPtr)(NPObject* npobj);

struct NPNetscapeFuncs {
  uint16_t size;
  uint16_t version;
  NPUnusedFunctionPtr geturl;
  NPUnusedFunctionPtr posturl;
  NPUnusedFunctionPtr requestread;
  NPUnusedFunctionPtr newstream;
  NPUnusedFunctionPtr write;
  NPUnusedFunctionPtr destroystream;
  NPUnusedFunctionPtr status;
  NPUnusedFunctionPtr uagent;
  NPN_MemAllocProcPtr memalloc;
  NPN_MemFreeProcPtr memfree;
  NPUnusedFunctionPtr memflush;
  NPUnusedFunctionPtr reloadplugins;
  NPUnusedFunctionPtr getJavaEnv;
  NPUnusedFunctionPtr getJavaPeer;
  NPUnusedFunctionPtr geturlnotify;
  NPUnusedFunctionPtr posturlnotify;
  NPUnusedFunctionPtr getvalue;
  NPUnusedFunctionPtr setvalue;
  NPUnusedFunctionPtr invalidaterect;
  NPUnusedFunctionPtr invalidateregion;
  NPUnusedFunctionPtr forceredraw;
  NPN_GetStringIdentifierProcPtr getstringidentifier;
  NPUnusedFunctionPtr getstringidentifiers;
  NPUnusedFunctionPtr getintidentifier;
  NPUnusedFunctionPtr identifierisstring;
  NPUnusedFunctionPtr utf8fromidentifier;
  NPUnusedFunctionPtr intfromidentifier;
  NPN_CreateObjectProcPtr createobject;
  NPN_RetainObjectProcPtr retainobject;
  NPN_ReleaseObjectProcPtr releaseobject;
  NPUnusedFunctionPtr invoke;
  NPUnusedFunctionPtr invokeDefault;
  NPUnusedFunctionPtr evaluate;
  NPUnusedFunctionPtr getproperty;
  NPUnusedFunctionPtr setproperty;
  NPUnusedFunctionPtr removeproperty;
  NPUnusedFunctionPtr hasproperty;
  NPUnusedFunctionPtr hasmethod;
  NPUnusedFunctionPtr releasevariantvalue;
  NPUnusedFunctionPtr setexception;
};

// The module's exports. Browsers on Linux call NP_Initialize with both
// tables and have the plug-in's filled there; they ask NP_GetValue, with no
// instance, for the plug-in's name and description. Browsers elsewhere fill
// the plug-in's table through NP_GetEntryPoints first.
extern "C" {
typedef NPError (*NP_GetEntryPointsFunc)(NPPluginFuncs* pluginFuncs);
typedef NPError (*NP_InitializeFunc)(NPNetscapeFuncs* browserFuncs, NPPluginFuncs* pluginFuncs);
typedef NPError (*NP_ShutdownFunc)(void);
typedef NPError (*NP_GetValueFunc)(void* future, NPPVariable variable, void* value);
// "type:suffixes:description", types separated by ";".
typedef const char* (*NP_GetMIMEDescriptionFunc)(void);
}
