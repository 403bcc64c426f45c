// The browser plug-in: the NPAPI shell, the ActiveX control, the registry
// of page elements and the script bridge through which pages drive the
// client library.
#pragma once

#include "QelBrowserPlugInActiveX.h"
#include "QelBrowserPlugInActiveXControl.h"
#include "QelBrowserPlugInActiveXOle.h"
#include "QelBrowserPlugInInstance.h"
#include "QelBrowserPlugInNpapi.h"
#include "QelBrowserPlugInTypeLibrary.h"
#include "ZoketClientPlugInImpl.h"
#include "ZoketScriptBridge.h"
#include "ZoketScriptBridgeArguments.h"
#include "ZoketScriptBridgeEvents.h"
