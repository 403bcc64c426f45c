// The scalar types, result codes and identifiers of COM-style interfaces, as
// far as the ActiveX control, its container and the registry stand-in use
// them. Linux has no COM: these declarations are written for this code, so
// that the control is built and tested here exactly as a container would
// drive it. Calls use the compiler's ordinary calling convention.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int32_t HRESULT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint32_t UINT;
typedef int32_t BOOL;
typedef uint32_t LCID;
typedef LONG DISPID;
typedef char16_t OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;

// Results. Failures have the top bit set.
constexpr HRESULT QelPlatformResult(uint32_t code) { return static_cast<HRESULT>(code); }
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = QelPlatformResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = QelPlatformResult(0x80004002u);
constexpr HRESULT E_POINTER = QelPlatformResult(0x80004003u);
constexpr HRESULT E_FAIL = QelPlatformResult(0x80004005u);
constexpr HRESULT E_UNEXPECTED = QelPlatformResult(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = QelPlatformResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = QelPlatformResult(0x80070057u);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = QelPlatformResult(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = QelPlatformResult(0x80020003u);
constexpr HRESULT DISP_E_TYPEMISMATCH = QelPlatformResult(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = QelPlatformResult(0x80020006u);
constexpr HRESULT DISP_E_NONAMEDARGS = QelPlatformResult(0x80020007u);
constexpr HRESULT DISP_E_BADVARTYPE = QelPlatformResult(0x80020008u);
constexpr HRESULT DISP_E_BADPARAMCOUNT = QelPlatformResult(0x8002000Eu);
constexpr HRESULT OLE_E_NOCONNECTION = QelPlatformResult(0x80040004u);
constexpr HRESULT CLASS_E_NOAGGREGATION = QelPlatformResult(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = QelPlatformResult(0x80040111u);
constexpr HRESULT OLEOBJ_E_NOVERBS = QelPlatformResult(0x80040180u);
constexpr HRESULT SELFREG_E_CLASS = QelPlatformResult(0x80040201u);

constexpr bool SUCCEEDED(HRESULT result) { return result >= 0; }
constexpr bool FAILED(HRESULT result) { return result < 0; }

// A 128-bit identifier of a class, an interface or a type library.
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

constexpr bool IsEqualGUID(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}

constexpr GUID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// The braced registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with
// upper-case digits: 38 characters and a terminator.
constexpr std::size_t QEL_PLATFORM_GUID_TEXT_SIZE = 39;
void QelPlatformGuidToText(const GUID& guid, char (&text)[QEL_PLATFORM_GUID_TEXT_SIZE]);
