// The ActiveX control: the dual interface IQelBrowserPlugIn with its one
// method `get`, property-bag loading, which turns the element's parameters
// into an element record as the NPAPI shell does with attributes, and object
// safety. Its OLE companion answers the container's embedding calls.
#pragma once

#include "Platform/QelPlatformComInterfaces.h"

// A new control with one reference for the caller; null without memory.
IUnknown* QelBrowserPlugInActiveXControlCreate();
