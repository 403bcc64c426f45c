// The control's dual interface and its type information: the one method
// `get`, called directly through the interface or by name through IDispatch.
#pragma once

#include "Platform/QelPlatformBstr.h"
#include "Platform/QelPlatformDispatch.h"
#include "ZoketClientPlugIn/QelBrowserPlugInActiveXIdentifiers.h"

constexpr DISPID QEL_BROWSERPLUGIN_DISPID_GET = 0x60020000;

class IQelBrowserPlugIn : public IDispatch {
 public:
  // Runs a page's request; *reply is the reply, which the caller owns, or
  // null when the request yields none.
  virtual HRESULT get(BSTR request, BSTR* reply) = 0;

 protected:
  ~IQelBrowserPlugIn() = default;
};

// The type information of IQelBrowserPlugIn, one reference for the caller.
HRESULT QelBrowserPlugInTypeLibraryGetTypeInfo(ITypeInfo** typeInfo);
