// A page's object element and script as the ActiveX control meets them. The
// input is UTF-16 (two bytes per unit, little end first), cut at line feeds:
// the first three lines are the property-bag values "zoketclientplugin_type",
// "zoketclientplugin_id" and "id" (a line of one "-" is a value the bag
// lacks), every further line a request to `get`. Values and requests may hold
// anything: lone surrogates, NULs, texts too long for an attribute. Every
// reply must be well-formed UTF-16 holding a JSON object, and once the
// control is released only the class factory, which serves every input, may
// be left of the module's objects.
#include "Json/QelJson.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelString.h"
#include "Platform/QelPlatformOle.h"
#include "ZoketClientPlugIn/QelBrowserPlugInActiveX.h"
#include "ZoketClientPlugIn/QelBrowserPlugInActiveXIdentifiers.h"
#include "ZoketClientPlugIn/QelBrowserPlugInTypeLibrary.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

class FuzzPropertyBag final : public IPropertyBag {
 public:
  const std::u16string* values[3] = {};

  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
    static const std::u16string kNames[] = {u"zoketclientplugin_type", u"zoketclientplugin_id", u"id"};
    for (int i = 0; i < 3; ++i) {
      if (kNames[i] != name || values[i] == nullptr) continue;
      value->vt = VT_BSTR;
      value->bstrVal = SysAllocStringLen(values[i]->data(), static_cast<UINT>(values[i]->size()));
      return S_OK;
    }
    return E_INVALIDARG;
  }
  HRESULT Write(LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }
};

void CheckReply(BSTR reply) {
  QelString text;
  Check(QelStringConstructWCStr(&text, reply, QelAllocatorGetDefault()) != nullptr);
  Check(text.length != 0);
  QelJson parsed;
  Check(QelJsonConstruct(&parsed, QelStringCStr(&text), QelAllocatorGetDefault()) != nullptr);
  Check(QelJsonIsObject(&parsed));
  QelJsonDestruct(&parsed);
  QelStringDestruct(&text);
}

IClassFactory* Factory() {
  static IClassFactory* const factory = [] {
    void* object = nullptr;
    Check(DllGetClassObject(CLSID_QelBrowserPlugInObject, IID_IClassFactory, &object) == S_OK);
    return static_cast<IClassFactory*>(object);
  }();
  return factory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::u16string> lines(1);
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const char16_t unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (unit == u'\n') {
      lines.emplace_back();
    } else {
      lines.back().push_back(unit);
    }
  }

  void* object = nullptr;
  Check(Factory()->CreateInstance(nullptr, IID_IPersistPropertyBag, &object) == S_OK);
  auto* persist = static_cast<IPersistPropertyBag*>(object);
  FuzzPropertyBag bag;
  for (std::size_t i = 0; i < 3 && i < lines.size(); ++i) {
    if (lines[i] != u"-") bag.values[i] = &lines[i];
  }
  Check(persist->Load(&bag, nullptr) == S_OK);
  Check(persist->QueryInterface(IID_IDispatch, &object) == S_OK);
  auto* control = static_cast<IQelBrowserPlugIn*>(static_cast<IDispatch*>(object));
  persist->Release();

  for (std::size_t i = 3; i < lines.size(); ++i) {
    BSTR request = SysAllocStringLen(lines[i].data(), static_cast<UINT>(lines[i].size()));
    BSTR reply = nullptr;
    Check(control->get(request, &reply) == S_OK);
    if (reply != nullptr) CheckReply(reply);
    SysFreeString(reply);
    SysFreeString(request);
  }
  Check(control->Release() == 0);
  Check(ZoketModuleObjectCount.load() == 1);
  return 0;
}
