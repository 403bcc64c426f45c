// The browser plug-in: the NPAPI shell, the ActiveX control, the registry
// of page elements and the script bridge through which pages drive the
// client library.
#pragma once

#include "ZoketClientPlugIn/QelBrowserPlugInActiveX.h"
#include "ZoketClientPlugIn/QelBrowserPlugInActiveXControl.h"
#include "ZoketClientPlugIn/QelBrowserPlugInActiveXOle.h"
#include "ZoketClientPlugIn/QelBrowserPlugInInstance.h"
#include "ZoketClientPlugIn/QelBrowserPlugInNpapi.h"
#include "ZoketClientPlugIn/QelBrowserPlugInTypeLibrary.h"
#include "ZoketClientPlugIn/ZoketClientPlugInImpl.h"
#include "ZoketClientPlugIn/ZoketScriptBridge.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeArguments.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeEvents.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeRequest.h"
