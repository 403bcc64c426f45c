// The module's class factory and its lifetime exports.
#include "ZoketClientPlugIn/QelBrowserPlugInActiveX.h"

#include "Platform/QelPlatformComObject.h"
#include "ZoketClientPlugIn/QelBrowserPlugInActiveXAllocated.h"
#include "ZoketClientPlugIn/QelBrowserPlugInActiveXControl.h"
#include "ZoketClientPlugIn/QelBrowserPlugInActiveXIdentifiers.h"
#include "ZoketClientPlugIn/ZoketClientPlugInImpl.h"

#include <new>

std::atomic<LONG> ZoketModuleObjectCount{0};

namespace {

class CQelBrowserPlugInObjFactory final
    : public QelPlatformObject<CQelBrowserPlugInObjFactory, IClassFactory, IID_IClassFactory>,
      public QelBrowserPlugInActiveXAllocated {
 public:
  CQelBrowserPlugInObjFactory() { ZoketModuleObjectCount.fetch_add(1); }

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
  friend class QelPlatformReferences<CQelBrowserPlugInObjFactory>;
  ~CQelBrowserPlugInObjFactory() { ZoketModuleObjectCount.fetch_sub(1); }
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
