// The MAIN plug-in of a page and the process-wide registry that maps a
// page's instance id to it. The registry holds the one lasting strong
// reference of each MAIN plug-in, and the plug-in the one lasting strong
// reference of its script bridge; requests in flight hold temporary ones.
// While initialised, the registry holds one use of the client library.
// Registry operations run on the browser thread; the map has a lock of its
// own all the same, held from look-up to insertion.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelList.h"
#include "Os/QelMutex.h"
#include "Os/QelPair.h"
#include "Os/QelSharedPtrInline.h"
#include "Os/QelString.h"
#include "Os/QelUnordered.h"
#include "ZoketClientPlugIn/ZoketScriptBridge.h"

struct ZoketClientPlugInImpl {
  QelAllocator* allocator;
  ZoketScriptBridge bridge;
};

QEL_SHAREDPTR_DECLARE(ZoketClientPlugInImpl)
typedef QelSharedPtr_ZoketClientPlugInImpl ZoketClientPlugIn;

QEL_PAIR_DECLARE(QelString, ZoketClientPlugIn)
QEL_LIST_DECLARE(QelPair_QelString__ZoketClientPlugIn)
QEL_UNORDERED_DECLARE(QelString, ZoketClientPlugIn)

struct ZoketClientPlugInRegistry {
  QelBool initialized;
  QelUnordered_QelString__ZoketClientPlugIn map;  // instance id to MAIN plug-in
  QelMutex lock;
};

struct QelBrowserPlugInInstance;

// Sets the process's current directory to the user's temporary directory
// (when there is one) and makes the plug-in's bridge; false when the bridge
// cannot be made.
QelBool ZoketClientPlugInImplConstruct(ZoketClientPlugInImpl* plugIn, QelAllocator* allocator);
// A new MAIN plug-in under a shared handle whose last release destroys its
// bridge; null when it cannot be made.
ZoketClientPlugIn* ZoketClientPlugInConstruct(ZoketClientPlugIn* plugIn, QelAllocator* allocator);

// Once per process: starts the client library and makes the map. Again
// while initialised: true.
QelBool ZoketClientPlugInRegistryInitialize(void);
// Destroys every MAIN plug-in that no request is using, then stops the
// client library. Elements that still exist keep weak references that no
// longer lock: their requests fail.
void ZoketClientPlugInRegistryUninitialize(void);

// Registers an element by its attributes: false when it is refused.
QelBool ZoketClientPlugInRegister(QelBrowserPlugInInstance* instance);
void ZoketClientPlugInUnregister(QelBrowserPlugInInstance* instance);
// The request hook of MAIN and RENDERER elements.
QelBool ZoketClientPlugInRequest(QelBrowserPlugInInstance* instance, const QelUri* request, QelString* reply);
