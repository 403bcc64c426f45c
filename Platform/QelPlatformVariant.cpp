#include "Platform/QelPlatformVariant.h"

#include <cstring>

// Every byte, so that whichever member is read next reads as zero or null
// (value-initialising the union would promise only its first member).
void VariantInit(VARIANT* variant) { std::memset(variant, 0, sizeof *variant); }

HRESULT VariantClear(VARIANT* variant) {
  switch (variant->vt) {
    case VT_BSTR: SysFreeString(variant->bstrVal); break;
    case VT_EMPTY:
    case VT_I4:
    case VT_BSTR | VT_BYREF: break;
    default: return DISP_E_BADVARTYPE;
  }
  VariantInit(variant);
  return S_OK;
}
