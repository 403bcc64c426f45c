// VARIANT: a tagged value, with the kinds that property bags and dispatch
// calls of the control carry: nothing, a 32-bit number, a text, and a
// reference to a text held by the caller.
#pragma once

#include "Platform/QelPlatformBstr.h"
#include "Platform/QelPlatformComTypes.h"

typedef uint16_t VARTYPE;

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;
// Combined with a kind: the value is a pointer to the caller's value of
// that kind, which the VARIANT does not own.
constexpr VARTYPE VT_BYREF = 0x4000;

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONG lVal;       // VT_I4
    BSTR bstrVal;    // VT_BSTR, owned by the VARIANT
    BSTR* pbstrVal;  // VT_BSTR | VT_BYREF
  };
};
typedef VARIANT VARIANTARG;

// Makes the VARIANT empty without looking at what it held.
void VariantInit(VARIANT* variant);
// Frees what the VARIANT owns and makes it empty. A kind other than those
// above is left as it is: DISP_E_BADVARTYPE.
HRESULT VariantClear(VARIANT* variant);
