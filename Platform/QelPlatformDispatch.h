// Late-bound calls: IDispatch, by which script calls an object's methods by
// name, and the type information behind it. The type information here is
// our own small form of it: a table of members, each with its name, its
// dispatch id, its number of arguments and a function that unpacks the
// arguments and calls the member on the object. DispGetIDsOfNames and
// DispInvoke implement IDispatch's lookup and call over such a table, as
// dual interfaces need. Names match ignoring the case of ASCII letters.
// Arguments are not converted between kinds: a member receives what the
// caller passed, and refuses a kind it does not take.
#pragma once

#include "Platform/QelPlatformComInterfaces.h"
#include "Platform/QelPlatformVariant.h"

constexpr DISPID DISPID_UNKNOWN = -1;

// Invoke flags: script calls a method with one or both of the first two.
constexpr WORD DISPATCH_METHOD = 1;
constexpr WORD DISPATCH_PROPERTYGET = 2;

// The arguments of a call, last argument first.
struct DISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

// Error details a member may give; no member here fills them.
struct EXCEPINFO;

// Type information: what DispGetIDsOfNames and DispInvoke need of it.
class ITypeInfo : public IUnknown {
 public:
  // Each name's id; a name that matches no member gets DISPID_UNKNOWN and
  // the call answers DISP_E_UNKNOWNNAME. The first name is the member, the
  // others name its arguments, which are never known by name.
  virtual HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) = 0;
  // Calls member `id` on `instance`, the interface the table describes.
  virtual HRESULT Invoke(void* instance, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* exception, UINT* argumentError) = 0;

 protected:
  ~ITypeInfo() = default;
};

class IDispatch : public IUnknown {
 public:
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** typeInfo) = 0;
  virtual HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* exception, UINT* argumentError) = 0;

 protected:
  ~IDispatch() = default;
};

inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_ITypeInfo = {0x00020401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// One member of a dispatch interface. `invoke` receives the interface
// pointer, exactly `argumentCount` arguments (last first) and the caller's
// result (possibly null); it reports an argument of the wrong kind with
// DISP_E_TYPEMISMATCH and that argument's index.
struct QelPlatformDispatchMember {
  const OLECHAR* name;
  DISPID id;
  UINT argumentCount;
  HRESULT (*invoke)(void* instance, VARIANTARG* arguments, VARIANT* result, UINT* argumentError);
};

// Type information over a table of members, which must outlive it. One
// reference for the caller; E_OUTOFMEMORY or E_POINTER on failure, with
// *typeInfo null.
HRESULT QelPlatformTypeInfoCreate(const QelPlatformDispatchMember* members, UINT count, ITypeInfo** typeInfo);

HRESULT DispGetIDsOfNames(ITypeInfo* typeInfo, LPOLESTR* names, UINT count, DISPID* ids);
HRESULT DispInvoke(void* instance, ITypeInfo* typeInfo, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argumentError);
