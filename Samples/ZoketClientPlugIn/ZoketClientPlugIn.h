// The browser plug-in: the NPAPI shell, the registry of page elements and
// the script bridge through which pages drive the client library.
#pragma once

#include "QelBrowserPlugInInstance.h"
#include "QelBrowserPlugInNpapi.h"
#include "ZoketClientPlugInImpl.h"
#include "ZoketScriptBridge.h"
#include "ZoketScriptBridgeArguments.h"
#include "ZoketScriptBridgeEvents.h"
