// The ActiveX control as a container drives it: through the module's
// exports and the control's interfaces only.
#include "Api/ZoketClient.h"
#include "Platform/QelPlatformOle.h"
#include "ZoketClientPlugIn/QelBrowserPlugInActiveX.h"
#include "ZoketClientPlugIn/QelBrowserPlugInActiveXIdentifiers.h"
#include "ZoketClientPlugIn/QelBrowserPlugInTypeLibrary.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeRequest.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A reference count of the tests' own objects; they live on the stack and
// only check that every reference taken is given back.
class Counted {
 public:
  ULONG references() const { return references_; }

 protected:
  ULONG Up() { return ++references_; }
  ULONG Down() { return --references_; }

 private:
  ULONG references_ = 0;
};

// The element's parameters, as a page's object element gives them.
class TestPropertyBag final : public IPropertyBag, public Counted {
 public:
  std::map<std::u16string, std::u16string> texts;
  std::map<std::u16string, LONG> numbers;

  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return Up(); }
  ULONG Release() override { return Down(); }

  HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
    if (auto text = texts.find(name); text != texts.end()) {
      value->vt = VT_BSTR;
      value->bstrVal = SysAllocStringLen(text->second.data(), static_cast<UINT>(text->second.size()));
      return S_OK;
    }
    if (auto number = numbers.find(name); number != numbers.end()) {
      value->vt = VT_I4;
      value->lVal = number->second;
      return S_OK;
    }
    return E_INVALIDARG;
  }
  HRESULT Write(LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }
};

class TestSite final : public IOleClientSite, public Counted {
 public:
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return Up(); }
  ULONG Release() override { return Down(); }
};

class TestSink final : public IAdviseSink, public Counted {
 public:
  std::vector<std::string> calls;

  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return Up(); }
  ULONG Release() override { return Down(); }
  void OnRename(IMoniker*) override { calls.push_back("rename"); }
  void OnSave() override { calls.push_back("save"); }
  void OnClose() override { calls.push_back("close"); }
};

template <class Interface>
Interface* Query(IUnknown* object, REFIID iid) {
  void* found = nullptr;
  EXPECT_EQ(object->QueryInterface(iid, &found), S_OK);
  return static_cast<Interface*>(found);
}

class QelBrowserPlugInActiveXTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ZoketClientGetVersionString(), nullptr) << "the client library runs already";
    void* factory = nullptr;
    ASSERT_EQ(DllGetClassObject(CLSID_QelBrowserPlugInObject, IID_IClassFactory, &factory), S_OK);
    factory_ = static_cast<IClassFactory*>(factory);
  }
  void TearDown() override {
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    factory_->Release();
    EXPECT_EQ(ZoketModuleObjectCount.load(), 0) << "module objects left behind";
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    EXPECT_EQ(ZoketClientGetVersionString(), nullptr) << "the client library still runs";
  }

  IDispatch* NewControl() {
    void* control = nullptr;
    EXPECT_EQ(factory_->CreateInstance(nullptr, IID_IDispatch, &control), S_OK);
    return static_cast<IDispatch*>(control);
  }

  // A control loaded from a bag holding `texts`.
  IDispatch* LoadedControl(std::map<std::u16string, std::u16string> texts) {
    IDispatch* control = NewControl();
    TestPropertyBag bag;
    bag.texts = std::move(texts);
    auto* persist = Query<IPersistPropertyBag>(control, IID_IPersistPropertyBag);
    EXPECT_EQ(persist->Load(&bag, nullptr), S_OK);
    persist->Release();
    EXPECT_EQ(bag.references(), 0u);
    return control;
  }

  // Calls `get` through the dual interface; the reply, "(no reply)" when
  // there is none.
  static std::u16string Get(IDispatch* control, std::u16string_view request) {
    BSTR text = SysAllocStringLen(request.data(), static_cast<UINT>(request.size()));
    BSTR reply = nullptr;
    EXPECT_EQ(static_cast<IQelBrowserPlugIn*>(control)->get(text, &reply), S_OK);
    SysFreeString(text);
    if (reply == nullptr) return u"(no reply)";
    std::u16string result(reply, SysStringLen(reply));
    SysFreeString(reply);
    return result;
  }

  IClassFactory* factory_ = nullptr;
};

constexpr char16_t kVersionReply[] = u"{\"result\":\"ok\",\"data\":{\"version\":\"4.1.12.8\"}}";

TEST(QelBrowserPlugInActiveXModule, FailedQueriesLeaveNoObjectBehind) {
  void* object = &object;
  EXPECT_EQ(DllGetClassObject(IID_IDispatch, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(DllGetClassObject(CLSID_QelBrowserPlugInObject, IID_IDispatch, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(ZoketModuleObjectCount.load(), 0);

  ASSERT_EQ(DllGetClassObject(CLSID_QelBrowserPlugInObject, IID_IUnknown, &object), S_OK);
  auto* factory = static_cast<IClassFactory*>(object);
  EXPECT_EQ(factory->LockServer(1), E_NOTIMPL);
  EXPECT_EQ(factory->CreateInstance(factory, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IQelBrowserPlugIn, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(ZoketModuleObjectCount.load(), 1);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(ZoketModuleObjectCount.load(), 0);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(QelBrowserPlugInActiveXTest, InterfacesOfTheControl) {
  IDispatch* control = NewControl();
  auto* unknown = Query<IUnknown>(control, IID_IUnknown);
  EXPECT_EQ(unknown, static_cast<IUnknown*>(control));
  auto* persist = Query<IPersistPropertyBag>(control, IID_IPersistPropertyBag);
  auto* safety = Query<IObjectSafety>(control, IID_IObjectSafety);
  // The other tables answer for the control.
  EXPECT_EQ(Query<IUnknown>(persist, IID_IDispatch), unknown);
  EXPECT_EQ(Query<IUnknown>(safety, IID_IUnknown), unknown);
  auto* ole = Query<IOleObject>(safety, IID_IOleObject);
  ASSERT_NE(ole, nullptr);
  void* none = &none;
  EXPECT_EQ(ole->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);
  EXPECT_EQ(Query<IOleObject>(ole, IID_IUnknown), ole);
  EXPECT_EQ(control->QueryInterface(IID_IQelBrowserPlugIn, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(control->QueryInterface(IID_IOleClientSite, &none), E_NOINTERFACE);
  for (int i = 0; i < 3; ++i) unknown->Release();
  persist->Release();
  safety->Release();
  ole->Release();
  ole->Release();
  EXPECT_EQ(control->Release(), 0u);
}

TEST_F(QelBrowserPlugInActiveXTest, TheCompanionOutlivesTheControl) {
  IDispatch* control = LoadedControl({{u"zoketclientplugin_id", u"page"}});
  auto* ole = Query<IOleObject>(control, IID_IOleObject);
  TestSite site;
  EXPECT_EQ(ole->SetClientSite(&site), S_OK);
  EXPECT_EQ(control->Release(), 0u);
  EXPECT_EQ(ZoketModuleObjectCount.load(), 2);  // the factory and the companion
  // The element went with the control: its id is free again.
  IDispatch* next = LoadedControl({{u"zoketclientplugin_id", u"page"}});
  EXPECT_EQ(Get(next, u"api/GetVersion"), kVersionReply);
  next->Release();

  EXPECT_EQ(ole->Close(OLECLOSE_NOSAVE), S_OK);
  EXPECT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(site.references(), 1u);
  EXPECT_EQ(ole->Release(), 0u);
  EXPECT_EQ(site.references(), 0u);
}

TEST_F(QelBrowserPlugInActiveXTest, GetReachesTheElementsBridge) {
  IDispatch* idle = NewControl();
  EXPECT_EQ(Get(idle, u"api/GetVersion"), u"(no reply)");  // never loaded
  idle->Release();

  IDispatch* control = LoadedControl({{u"zoketclientplugin_id", u"page"}});
  EXPECT_EQ(Get(control, u"api/GetVersion"), kVersionReply);
  EXPECT_EQ(Get(control, u"api/GetVersion?name=\u00e9\u65e5\U0001F600"), kVersionReply);
  EXPECT_EQ(Get(control, u"api/NoSuchMethod"), u"(no reply)");
  EXPECT_EQ(Get(control, u"http://[bad"), u"(no reply)");
  EXPECT_EQ(Get(control, std::u16string(u"api/GetVersion\xD800", 15)), u"(no reply)");  // lone surrogate
  BSTR reply = nullptr;
  EXPECT_EQ(static_cast<IQelBrowserPlugIn*>(control)->get(nullptr, &reply), S_OK);
  EXPECT_EQ(reply, nullptr);
  EXPECT_EQ(static_cast<IQelBrowserPlugIn*>(control)->get(nullptr, nullptr), E_POINTER);
  control->Release();
}

// Malformed requests get no reply: a request longer than the limit (in
// UTF-16 units, before it is converted) and a NUL in the method name.
TEST_F(QelBrowserPlugInActiveXTest, MalformedRequestsGetNoReply) {
  IDispatch* control = LoadedControl({{u"zoketclientplugin_id", u"page"}});
  ZoketScriptBridgeSetRequestLimits(20, 0);
  EXPECT_EQ(Get(control, u"api/GetVersion?a=123"), kVersionReply);
  EXPECT_EQ(Get(control, u"api/GetVersion?a=1234"), u"(no reply)");
  EXPECT_EQ(Get(control, u"api/GetVersion?a=12\u00e9"), u"(no reply)");  // 20 units, but 21 bytes
  ZoketScriptBridgeSetRequestLimits(0, 0);
  EXPECT_EQ(Get(control, u"api/GetVersion%00junk"), u"(no reply)");
  control->Release();
}

// A page's whole round: the container creates the control, gives it its
// site, loads it, activates it in place, script calls `get` by name, and the
// container closes and releases it.
TEST_F(QelBrowserPlugInActiveXTest, AContainerEmbedsTheControlAndScriptCallsGet) {
  IDispatch* control = NewControl();
  auto* ole = Query<IOleObject>(control, IID_IOleObject);
  TestSite site;
  ASSERT_EQ(ole->SetClientSite(&site), S_OK);
  TestPropertyBag bag;
  bag.texts = {{u"zoketclientplugin_id", u"page"}};
  auto* persist = Query<IPersistPropertyBag>(control, IID_IPersistPropertyBag);
  ASSERT_EQ(persist->Load(&bag, nullptr), S_OK);
  persist->Release();
  const RECT position = {0, 0, 640, 480};
  EXPECT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, nullptr, &position), S_OK);

  UINT count = 0;
  EXPECT_EQ(control->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(control->GetTypeInfoCount(nullptr), E_INVALIDARG);
  ITypeInfo* typeInfo = nullptr;
  ASSERT_EQ(control->GetTypeInfo(0, 0, &typeInfo), S_OK);
  typeInfo->Release();
  OLECHAR name[] = u"GET";
  LPOLESTR names[] = {name};
  DISPID id = 0;
  EXPECT_EQ(control->GetIDsOfNames(IID_IDispatch, names, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);
  ASSERT_EQ(control->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  EXPECT_EQ(id, QEL_BROWSERPLUGIN_DISPID_GET);

  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_BSTR;
  argument.bstrVal = SysAllocString(u"api/GetVersion");
  DISPPARAMS params = {&argument, nullptr, 1, 0};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(control->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(result.bstrVal), kVersionReply);
  VariantClear(&result);
  VariantClear(&argument);

  EXPECT_EQ(ole->Close(OLECLOSE_NOSAVE), S_OK);
  EXPECT_EQ(ole->SetClientSite(nullptr), S_OK);
  ole->Release();
  EXPECT_EQ(control->Release(), 0u);
  EXPECT_EQ(site.references(), 0u);
  EXPECT_EQ(bag.references(), 0u);
}

TEST_F(QelBrowserPlugInActiveXTest, LoadTakesTheElementsTextParameters) {
  const std::u16string longest(259, u'x');
  struct Case {
    const char* what;
    std::map<std::u16string, std::u16string> texts;
    std::map<std::u16string, LONG> numbers;
    bool registered;
  };
  const Case cases[] = {
      {"no parameters", {}, {}, false},
      {"the page id", {{u"zoketclientplugin_id", u"page"}}, {}, true},
      {"an explicit MAIN", {{u"zoketclientplugin_id", u"page"}, {u"zoketclientplugin_type", u"MAIN"}}, {}, true},
      {"an id of 259 bytes", {{u"zoketclientplugin_id", longest}}, {}, true},
      {"an id too long to keep", {{u"zoketclientplugin_id", longest + u"\u00e9"}}, {}, false},
      {"an id that is no text", {}, {{u"zoketclientplugin_id", 7}}, false},
      {"a RENDERER without its MAIN",
       {{u"zoketclientplugin_id", u"page"}, {u"zoketclientplugin_type", u"RENDERER"}},
       {},
       false},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    IDispatch* control = NewControl();
    TestPropertyBag bag;
    bag.texts = item.texts;
    bag.numbers = item.numbers;
    auto* persist = Query<IPersistPropertyBag>(control, IID_IPersistPropertyBag);
    EXPECT_EQ(persist->Load(&bag, nullptr), S_OK);
    EXPECT_EQ(Get(control, u"api/GetVersion") == kVersionReply, item.registered);
    // One control is one element.
    EXPECT_EQ(persist->Load(&bag, nullptr), item.registered ? E_UNEXPECTED : S_OK);
    EXPECT_EQ(persist->Load(nullptr, nullptr), E_POINTER);
    persist->Release();
    control->Release();
  }

  // A second MAIN element under a taken id is refused.
  IDispatch* first = LoadedControl({{u"zoketclientplugin_id", u"page"}});
  IDispatch* second = LoadedControl({{u"zoketclientplugin_id", u"page"}});
  EXPECT_EQ(Get(second, u"api/GetVersion"), u"(no reply)");
  second->Release();
  first->Release();

  IDispatch* control = NewControl();
  auto* persist = Query<IPersistPropertyBag>(control, IID_IPersistPropertyBag);
  CLSID classId{};
  EXPECT_EQ(persist->GetClassID(&classId), E_NOTIMPL);
  EXPECT_EQ(persist->InitNew(), E_NOTIMPL);
  EXPECT_EQ(persist->Save(nullptr, 0, 0), E_NOTIMPL);
  persist->Release();
  control->Release();
}

TEST_F(QelBrowserPlugInActiveXTest, SafetyOptionsOnlyGrow) {
  IDispatch* control = NewControl();
  auto* safety = Query<IObjectSafety>(control, IID_IObjectSafety);
  DWORD supported = 9;
  DWORD enabled = 9;
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IOleObject, &supported, &enabled), E_FAIL);
  EXPECT_EQ(supported, 0u);
  EXPECT_EQ(enabled, 0u);

  EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IPersistPropertyBag, 2, 0), E_FAIL);
  EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IPersistStreamInit, 0, 0), S_OK);
  EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IPersistStorage, 7, 7), S_OK);  // sets both options
  EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IPersistPropertyBag, 2, 0), S_OK);
  EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, 1, 0), S_OK);
  EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IOleObject, 3, 3), E_FAIL);

  struct Case {
    const IID* iid;
    DWORD supported;
  };
  for (const Case& item : {Case{&IID_IDispatch, 1}, Case{&IID_IPersistStreamInit, 2}, Case{&IID_IPersistStorage, 2},
                           Case{&IID_IPersistPropertyBag, 2}}) {
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(*item.iid, &supported, &enabled), S_OK);
    EXPECT_EQ(supported, item.supported);
    EXPECT_EQ(enabled, item.supported);
  }
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, nullptr, &enabled), E_POINTER);
  safety->Release();
  control->Release();

  // A new control starts with no option.
  control = NewControl();
  safety = Query<IObjectSafety>(control, IID_IObjectSafety);
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
  EXPECT_EQ(enabled, 0u);
  EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, 1, 0), E_FAIL);
  EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, 1, 1), S_OK);
  safety->Release();
  control->Release();
}

TEST_F(QelBrowserPlugInActiveXTest, TheCompanionAnswersTheContainer) {
  IDispatch* control = NewControl();
  auto* ole = Query<IOleObject>(control, IID_IOleObject);

  DWORD status = 0;
  EXPECT_EQ(ole->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
  EXPECT_EQ(status, 0x20191u);
  EXPECT_EQ(ole->GetMiscStatus(DVASPECT_THUMBNAIL, &status), S_OK);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(ole->GetMiscStatus(DVASPECT_CONTENT, nullptr), E_POINTER);

  const RECT position = {10, 20, 330, 260};
  for (LONG verb = -8; verb <= 2; ++verb) {
    EXPECT_EQ(ole->DoVerb(verb, nullptr, nullptr, 0, nullptr, &position), verb >= -6 && verb <= 0 ? S_OK : E_NOTIMPL)
        << verb;
  }
  IEnumOLEVERB* verbs = nullptr;
  EXPECT_EQ(ole->EnumVerbs(&verbs), OLEOBJ_E_NOVERBS);

  // The site is kept until it is replaced.
  TestSite first;
  TestSite second;
  IOleClientSite* site = nullptr;
  EXPECT_EQ(ole->GetClientSite(&site), S_OK);
  EXPECT_EQ(site, nullptr);
  EXPECT_EQ(ole->SetClientSite(&first), S_OK);
  EXPECT_EQ(ole->GetClientSite(&site), S_OK);
  EXPECT_EQ(site, &first);
  EXPECT_EQ(first.references(), 2u);
  site->Release();
  EXPECT_EQ(ole->SetClientSite(&second), S_OK);
  EXPECT_EQ(first.references(), 0u);
  EXPECT_EQ(ole->SetClientSite(nullptr), S_OK);
  EXPECT_EQ(second.references(), 0u);
  EXPECT_EQ(ole->GetClientSite(nullptr), E_POINTER);

  // Connections hear of renames and closing until they are given up.
  TestSink sink;
  DWORD connection = 0;
  EXPECT_EQ(ole->Advise(&sink, &connection), S_OK);
  EXPECT_EQ(ole->SetMoniker(0, nullptr), S_OK);
  EXPECT_EQ(ole->Close(OLECLOSE_SAVEIFDIRTY), S_OK);
  EXPECT_EQ(ole->Unadvise(connection), S_OK);
  EXPECT_EQ(ole->Unadvise(connection), OLE_E_NOCONNECTION);
  EXPECT_EQ(ole->Close(OLECLOSE_NOSAVE), S_OK);
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"rename", "close"}));
  EXPECT_EQ(sink.references(), 0u);

  EXPECT_EQ(ole->SetHostNames(u"app", u"doc"), S_OK);
  SIZEL size{};
  CLSID classId{};
  EXPECT_EQ(ole->GetExtent(DVASPECT_CONTENT, &size), E_NOTIMPL);
  EXPECT_EQ(ole->SetExtent(DVASPECT_CONTENT, &size), E_NOTIMPL);
  EXPECT_EQ(ole->GetUserClassID(&classId), E_NOTIMPL);
  EXPECT_EQ(ole->Update(), E_NOTIMPL);
  EXPECT_EQ(ole->IsUpToDate(), E_NOTIMPL);
  ole->Release();
  control->Release();
}

}  // namespace
