// The type library of the control, as a table of its interface's members.
#include "ZoketClientPlugIn/QelBrowserPlugInTypeLibrary.h"

namespace {

// `get` by name: one text argument, given as a text or a reference to one;
// the reply is the call's result, nothing when there is no reply.
HRESULT InvokeGet(void* instance, VARIANTARG* arguments, VARIANT* result, UINT* argumentError) {
  const VARIANTARG& argument = arguments[0];
  BSTR request = nullptr;
  if (argument.vt == VT_BSTR) {
    request = argument.bstrVal;
  } else if (argument.vt == (VT_BSTR | VT_BYREF) && argument.pbstrVal != nullptr) {
    request = *argument.pbstrVal;
  } else {
    if (argumentError != nullptr) *argumentError = 0;
    return DISP_E_TYPEMISMATCH;
  }
  BSTR reply = nullptr;
  const HRESULT called = static_cast<IQelBrowserPlugIn*>(instance)->get(request, &reply);
  if (result == nullptr) {
    SysFreeString(reply);
  } else {
    VariantInit(result);
    if (reply != nullptr) {
      result->vt = VT_BSTR;
      result->bstrVal = reply;
    }
  }
  return called;
}

constexpr QelPlatformDispatchMember kMembers[] = {
    {u"get", QEL_BROWSERPLUGIN_DISPID_GET, 1, InvokeGet},
};

}  // namespace

HRESULT QelBrowserPlugInTypeLibraryGetTypeInfo(ITypeInfo** typeInfo) {
  return QelPlatformTypeInfoCreate(kMembers, sizeof kMembers / sizeof kMembers[0], typeInfo);
}
