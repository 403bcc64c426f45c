// The control object and its three interfaces.
#include "ZoketClientPlugIn/QelBrowserPlugInActiveXControl.h"

#include "Os/QelMallocAllocator.h"
#include "Os/QelUtf.h"
#include "Platform/QelPlatformComObject.h"
#include "ZoketClientPlugIn/QelBrowserPlugInActiveX.h"
#include "ZoketClientPlugIn/QelBrowserPlugInActiveXAllocated.h"
#include "ZoketClientPlugIn/QelBrowserPlugInActiveXOle.h"
#include "ZoketClientPlugIn/QelBrowserPlugInInstance.h"
#include "ZoketClientPlugIn/QelBrowserPlugInTypeLibrary.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeRequest.h"

#include <new>

namespace {

// The element parameters a control reads from its property bag.
struct Parameter {
  const OLECHAR* bagName;
  const char* attribute;
};
constexpr Parameter kParameters[] = {
    {u"zoketclientplugin_type", "zoketclientplugin_type"},
    {u"zoketclientplugin_id", "zoketclientplugin_id"},
    {u"id", "id"},
};

// Room for a parameter's UTF-8 form, terminator included; a longer value is
// left out, as if the element lacked it, rather than cut to a different id.
constexpr QelSizeT kParameterSize = 260;

// The safety a container may ask of the control: dispatch for untrusted
// callers, property-bag loading for untrusted data.
constexpr DWORD kSafeForCallers = INTERFACESAFE_FOR_UNTRUSTED_CALLER;
constexpr DWORD kSafeForData = INTERFACESAFE_FOR_UNTRUSTED_DATA;

bool IsPersistence(REFIID iid) {
  return IsEqualGUID(iid, IID_IPersistStreamInit) || IsEqualGUID(iid, IID_IPersistStorage) ||
         IsEqualGUID(iid, IID_IPersistPropertyBag);
}

// A reply as a new BSTR: E_FAIL when it is not well-formed UTF-8 (or too
// long for a BSTR), E_OUTOFMEMORY when the BSTR cannot be made.
HRESULT MakeReply(const QelString* reply, BSTR* text) {
  QelSizeT length = 0;
  if (!QelUtf8ToUtf16(QelStringCStr(reply), nullptr, 0, &length) || length > UINT32_MAX) return E_FAIL;
  *text = SysAllocStringLen(nullptr, static_cast<UINT>(length));
  if (*text == nullptr) return E_OUTOFMEMORY;
  QelUtf8ToUtf16(QelStringCStr(reply), *text, length + 1, &length);
  return S_OK;
}

class CQelBrowserPlugInObj final : public IQelBrowserPlugIn,
                                   public IPersistPropertyBag,
                                   public IObjectSafety,
                                   public QelPlatformReferences<CQelBrowserPlugInObj>,
                                   public QelBrowserPlugInActiveXAllocated {
 public:
  CQelBrowserPlugInObj() {
    ZoketModuleObjectCount.fetch_add(1);
    if (FAILED(QelBrowserPlugInTypeLibraryGetTypeInfo(&typeInfo_))) typeInfo_ = nullptr;
    companion_ = CQelBrowserPlugInActiveXOle::Create();
  }

  // ---------------------------------------------------------------- IUnknown

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IDispatch)) {
      *object = static_cast<IQelBrowserPlugIn*>(this);
    } else if (IsEqualGUID(iid, IID_IOleObject)) {
      if (companion_ == nullptr) return E_NOINTERFACE;
      companion_->AddRef();
      *object = static_cast<IOleObject*>(companion_);
      return S_OK;
    } else if (IsEqualGUID(iid, IID_IPersistPropertyBag)) {
      *object = static_cast<IPersistPropertyBag*>(this);
    } else if (IsEqualGUID(iid, IID_IObjectSafety)) {
      *object = static_cast<IObjectSafety*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return AddReference(); }
  ULONG Release() override { return ReleaseReference(); }

  // ----------------------------------------------------------- the dispatch

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_INVALIDARG;
    *count = typeInfo_ != nullptr ? 1 : 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** typeInfo) override {
    if (typeInfo == nullptr) return E_INVALIDARG;
    *typeInfo = typeInfo_;
    if (typeInfo_ == nullptr) return E_NOTIMPL;
    typeInfo_->AddRef();
    return S_OK;
  }
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (typeInfo_ == nullptr) return E_NOTIMPL;
    if (!IsEqualGUID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    return DispGetIDsOfNames(typeInfo_, names, count, ids);
  }
  HRESULT Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                 UINT* argumentError) override {
    if (typeInfo_ == nullptr) return E_NOTIMPL;
    if (!IsEqualGUID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    return DispInvoke(static_cast<IQelBrowserPlugIn*>(this), typeInfo_, id, flags, params, result, exception,
                      argumentError);
  }

  // Without an element, or for a text that makes no request or is refused
  // as malformed, the caller gets no reply; a reply that cannot be handed
  // over is reported.
  HRESULT get(BSTR request, BSTR* reply) override {
    if (reply == nullptr) return E_POINTER;
    if (instance_ == nullptr) return S_OK;
    // Refused before the text is converted: UTF-8 has at least a byte for
    // each UTF-16 unit.
    if (request != nullptr && !ZoketScriptBridgeRequestLengthAcceptable(SysStringLen(request))) return S_OK;
    QelAllocator* heap = QelAllocatorGetDefault();
    QelString text;
    if (QelStringConstructWCStr(&text, request != nullptr ? request : u"", heap) == nullptr) return S_OK;
    QelString answer;
    QelStringConstructDefault(&answer, heap);
    QelBrowserPlugInInstanceRequestText(instance_, QelStringCStr(&text), text.length, &answer);
    QelStringDestruct(&text);
    const HRESULT result = answer.length != 0 ? MakeReply(&answer, reply) : S_OK;
    QelStringDestruct(&answer);
    return result;
  }

  // ------------------------------------------------------------ persistence

  HRESULT GetClassID(CLSID*) override { return E_NOTIMPL; }
  HRESULT InitNew() override { return E_NOTIMPL; }
  HRESULT Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }

  // The element is registered from the bag's parameters. A refused element
  // (no id, id taken, no MAIN element for a RENDERER) still loads: it has no
  // record, so `get` gives no reply. A control is one element: loading again
  // is refused.
  HRESULT Load(IPropertyBag* bag, IErrorLog*) override {
    if (bag == nullptr) return E_POINTER;
    if (instance_ != nullptr) return E_UNEXPECTED;
    QelProperties attributes;
    if (QelPropertiesConstruct(&attributes, QelAllocatorGetDefault()) == nullptr) return S_OK;
    for (const Parameter& parameter : kParameters) {
      char value[kParameterSize];
      if (ReadParameter(bag, parameter.bagName, value)) {
        QelPropertiesAddStringCStr(&attributes, parameter.attribute, value, true);
      }
    }
    instance_ = QelBrowserPlugInInstanceConstruct(this, &attributes);
    QelPropertiesDestruct(&attributes);
    return S_OK;
  }

  // ----------------------------------------------------------------- safety

  HRESULT GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) override {
    if (supported == nullptr || enabled == nullptr) return E_POINTER;
    *supported = 0;
    *enabled = 0;
    if (IsEqualGUID(iid, IID_IDispatch)) {
      *supported = kSafeForCallers;
    } else if (IsPersistence(iid)) {
      *supported = kSafeForData;
    } else {
      return E_FAIL;
    }
    *enabled = safetyOptions_ & *supported;
    return S_OK;
  }

  // Options are only ever added.
  HRESULT SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) override {
    safetyOptions_ |= mask & enabled;
    if (IsEqualGUID(iid, IID_IDispatch)) return (safetyOptions_ & kSafeForCallers) != 0 ? S_OK : E_FAIL;
    if (IsEqualGUID(iid, IID_IPersistPropertyBag)) return (safetyOptions_ & kSafeForData) != 0 ? S_OK : E_FAIL;
    return IsPersistence(iid) ? S_OK : E_FAIL;
  }

 private:
  friend class QelPlatformReferences<CQelBrowserPlugInObj>;
  ~CQelBrowserPlugInObj() {
    if (companion_ != nullptr) companion_->Release();
    if (instance_ != nullptr) QelBrowserPlugInInstanceDestruct(instance_);
    if (typeInfo_ != nullptr) typeInfo_->Release();
    ZoketModuleObjectCount.fetch_sub(1);
  }

  // A text parameter's UTF-8 form; false when the bag lacks it, holds
  // something else, or the value does not fit.
  static bool ReadParameter(IPropertyBag* bag, const OLECHAR* name, char (&value)[kParameterSize]) {
    VARIANT read;
    VariantInit(&read);
    read.vt = VT_BSTR;  // a null text until the bag fills it
    QelSizeT needed = 0;
    const bool taken = SUCCEEDED(bag->Read(name, &read, nullptr)) && read.vt == VT_BSTR &&
                       QelUtf16ToUtf8(read.bstrVal != nullptr ? read.bstrVal : u"", value, sizeof value, &needed) &&
                       needed < sizeof value;
    VariantClear(&read);
    return taken;
  }

  CQelBrowserPlugInActiveXOle* companion_ = nullptr;
  QelBrowserPlugInInstance* instance_ = nullptr;
  ITypeInfo* typeInfo_ = nullptr;
  DWORD safetyOptions_ = 0;
};

}  // namespace

IUnknown* QelBrowserPlugInActiveXControlCreate() {
  return static_cast<IQelBrowserPlugIn*>(new (std::nothrow) CQelBrowserPlugInObj());
}
