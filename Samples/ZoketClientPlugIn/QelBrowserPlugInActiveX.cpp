// The module's class factory and its lifetime exports.
#include "QelBrowserPlugInActiveX.h"

#include "QelBrowserPlugInActiveXAllocated.h"
#include "QelBrowserPlugInActiveXControl.h"
#include "QelBrowserPlugInActiveXIdentifiers.h"
#include "ZoketClientPlugInImpl.h"

#include <new>

std::atomic<LONG> ZoketModuleObjectCount{0};

namespace {

class CQelBrowserPlugInObjFactory final : public IClassFactory, public QelBrowserPlugInActiveXAllocated {
 public:
  CQelBrowserPlugInObjFactory() { ZoketModuleObjectCount.fetch_add(1); }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IClassFactory)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    IUnknown* control = QelBrowserPlugInActiveXControlCreate();
    if (control == nullptr) return E_OUTOFMEMORY;
    // The control starts with the creation's reference: a failed query
    // frees it.
    const HRESULT result = control->QueryInterface(iid, object);
    control->Release();
    return result;
  }

  HRESULT LockServer(BOOL) override { return E_NOTIMPL; }

 private:
  ~CQelBrowserPlugInObjFactory() { ZoketModuleObjectCount.fetch_sub(1); }

  std::atomic<ULONG> references_{1};
};

}  // namespace

HRESULT DllGetClassObject(REFCLSID classId, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!IsEqualGUID(classId, CLSID_QelBrowserPlugInObject)) return CLASS_E_CLASSNOTAVAILABLE;
  // The first object of the module starts the instance registry, and with it
  // the client library, whose allocator holds the module's objects; without
  // it the module has nothing to offer.
  if (ZoketModuleObjectCount.load() == 0 && !ZoketClientPlugInRegistryInitialize()) return E_FAIL;
  auto* factory = new (std::nothrow) CQelBrowserPlugInObjFactory();
  if (factory == nullptr) return E_OUTOFMEMORY;
  const HRESULT result = factory->QueryInterface(iid, object);
  factory->Release();
  return result;
}

HRESULT DllCanUnloadNow(void) {
  if (ZoketModuleObjectCount.load() != 0) return S_FALSE;
  ZoketClientPlugInRegistryUninitialize();
  return S_OK;
}
