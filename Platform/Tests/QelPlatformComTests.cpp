// The COM-style layer: identifiers, texts, variants, table dispatch, the
// advise holder and module paths.
#include "Platform/QelPlatformBstr.h"
#include "Platform/QelPlatformDispatch.h"
#include "Platform/QelPlatformModule.h"
#include "Platform/QelPlatformOle.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(QelPlatformGuid, TextIsTheBracedUpperCaseForm) {
  constexpr GUID guid = {0x0123ABCD, 0x4E5F, 0x00A1, {0xB2, 0xC3, 0x04, 0x05, 0xD6, 0xE7, 0xF8, 0x09}};
  char text[QEL_PLATFORM_GUID_TEXT_SIZE];
  QelPlatformGuidToText(guid, text);
  EXPECT_STREQ(text, "{0123ABCD-4E5F-00A1-B2C3-0405D6E7F809}");
  EXPECT_TRUE(IsEqualGUID(guid, guid));
  GUID other = guid;
  other.Data4[7] ^= 1;
  EXPECT_FALSE(IsEqualGUID(guid, other));
  EXPECT_FALSE(IsEqualGUID(IID_IUnknown, IID_IClassFactory));
}

TEST(QelPlatformBstr, KeepsItsLengthAndEmbeddedNuls) {
  const char16_t text[] = u"a\0b\u00e9\U0001F600";
  BSTR counted = SysAllocStringLen(text, 6);
  ASSERT_NE(counted, nullptr);
  EXPECT_EQ(SysStringLen(counted), 6u);
  EXPECT_EQ(std::u16string(counted, 6), std::u16string(text, 6));
  EXPECT_EQ(counted[6], u'\0');
  SysFreeString(counted);

  BSTR plain = SysAllocString(u"get");
  EXPECT_EQ(SysStringLen(plain), 3u);
  EXPECT_EQ(std::u16string(plain), u"get");
  SysFreeString(plain);

  BSTR zeroed = SysAllocStringLen(nullptr, 4);
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(SysStringLen(zeroed), 4u);
  EXPECT_EQ(std::u16string(zeroed, 4), std::u16string(4, u'\0'));
  SysFreeString(zeroed);

  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysAllocStringLen(nullptr, UINT_MAX), nullptr);
  SysFreeString(nullptr);
}

TEST(QelPlatformVariant, ClearFreesOwnedTextsOnly) {
  VARIANT variant;
  std::memset(&variant, 0xA5, sizeof variant);
  VariantInit(&variant);
  EXPECT_EQ(variant.vt, VT_EMPTY);
  EXPECT_EQ(variant.bstrVal, nullptr);  // a caller may ask for a text and clear what it got
  variant.vt = VT_BSTR;
  variant.bstrVal = SysAllocString(u"owned");  // LeakSanitizer sees it if Clear does not free it
  EXPECT_EQ(VariantClear(&variant), S_OK);
  EXPECT_EQ(variant.vt, VT_EMPTY);

  BSTR callers = SysAllocString(u"caller's");
  variant.vt = VT_BSTR | VT_BYREF;
  variant.pbstrVal = &callers;
  EXPECT_EQ(VariantClear(&variant), S_OK);
  EXPECT_EQ(std::u16string(callers), u"caller's");
  SysFreeString(callers);

  variant.vt = 9;  // an object: not a kind of this layer
  EXPECT_EQ(VariantClear(&variant), DISP_E_BADVARTYPE);
  EXPECT_EQ(variant.vt, 9);
}

// ---------------------------------------------------------------- dispatch

struct Echo {
  std::u16string last;
};

HRESULT InvokeSay(void* instance, VARIANTARG* arguments, VARIANT* result, UINT* argumentError) {
  if (arguments[0].vt != VT_BSTR) {
    if (argumentError != nullptr) *argumentError = 0;
    return DISP_E_TYPEMISMATCH;
  }
  static_cast<Echo*>(instance)->last = arguments[0].bstrVal;
  if (result != nullptr) {
    result->vt = VT_I4;
    result->lVal = static_cast<LONG>(SysStringLen(arguments[0].bstrVal));
  }
  return S_OK;
}

const QelPlatformDispatchMember kEchoMembers[] = {{u"say", 7, 1, InvokeSay}};

class QelPlatformDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(QelPlatformTypeInfoCreate(kEchoMembers, 1, &typeInfo_), S_OK); }
  void TearDown() override { EXPECT_EQ(typeInfo_->Release(), 0u); }

  DISPID IdOf(const char16_t* name) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = 0;
    const HRESULT found = DispGetIDsOfNames(typeInfo_, names, 1, &id);
    EXPECT_EQ(found == S_OK, id != DISPID_UNKNOWN);
    return id;
  }

  ITypeInfo* typeInfo_ = nullptr;
};

TEST_F(QelPlatformDispatchTest, NamesMatchIgnoringAsciiCase) {
  EXPECT_EQ(IdOf(u"say"), 7);
  EXPECT_EQ(IdOf(u"SaY"), 7);
  EXPECT_EQ(IdOf(u"sa"), DISPID_UNKNOWN);
  EXPECT_EQ(IdOf(u"says"), DISPID_UNKNOWN);
  EXPECT_EQ(IdOf(u"\u017fay"), DISPID_UNKNOWN);  // folding stops at ASCII

  // Argument names are never known.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"say"), const_cast<LPOLESTR>(u"text")};
  DISPID ids[2] = {0, 0};
  EXPECT_EQ(DispGetIDsOfNames(typeInfo_, names, 2, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 7);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
  EXPECT_EQ(DispGetIDsOfNames(typeInfo_, nullptr, 1, ids), E_POINTER);
  EXPECT_EQ(DispGetIDsOfNames(nullptr, names, 1, ids), E_INVALIDARG);
}

TEST_F(QelPlatformDispatchTest, InvokeChecksTheCallBeforeTheMember) {
  Echo echo;
  BSTR text = SysAllocString(u"hello");
  VARIANTARG argument;
  VariantInit(&argument);
  argument.vt = VT_BSTR;
  argument.bstrVal = text;
  DISPID named = 0;
  VARIANTARG number;
  VariantInit(&number);
  number.vt = VT_I4;

  struct Case {
    const char* what;
    DISPID id;
    WORD flags;
    DISPPARAMS params;
    HRESULT expected;
  };
  const Case cases[] = {
      {"method", 7, DISPATCH_METHOD, {&argument, nullptr, 1, 0}, S_OK},
      {"method or getter", 7, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {&argument, nullptr, 1, 0}, S_OK},
      {"getter only", 7, DISPATCH_PROPERTYGET, {&argument, nullptr, 1, 0}, DISP_E_MEMBERNOTFOUND},
      {"unknown id", 8, DISPATCH_METHOD, {&argument, nullptr, 1, 0}, DISP_E_MEMBERNOTFOUND},
      {"no argument", 7, DISPATCH_METHOD, {nullptr, nullptr, 0, 0}, DISP_E_BADPARAMCOUNT},
      {"named argument", 7, DISPATCH_METHOD, {&argument, &named, 1, 1}, DISP_E_NONAMEDARGS},
      {"missing arguments", 7, DISPATCH_METHOD, {nullptr, nullptr, 1, 0}, E_POINTER},
      {"number", 7, DISPATCH_METHOD, {&number, nullptr, 1, 0}, DISP_E_TYPEMISMATCH},
  };
  for (const Case& c : cases) {
    VARIANT result;
    VariantInit(&result);
    UINT argumentError = 99;
    DISPPARAMS params = c.params;
    EXPECT_EQ(DispInvoke(&echo, typeInfo_, c.id, c.flags, &params, &result, nullptr, &argumentError), c.expected)
        << c.what;
    EXPECT_EQ(argumentError, c.expected == DISP_E_TYPEMISMATCH ? 0u : 99u) << c.what;
    EXPECT_EQ(result.vt, c.expected == S_OK ? VT_I4 : VT_EMPTY) << c.what;
  }
  EXPECT_EQ(echo.last, u"hello");
  EXPECT_EQ(DispInvoke(&echo, typeInfo_, 7, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), E_POINTER);
  SysFreeString(text);
}

TEST_F(QelPlatformDispatchTest, TypeInformationIsAnObject) {
  void* object = nullptr;
  EXPECT_EQ(typeInfo_->QueryInterface(IID_ITypeInfo, &object), S_OK);
  EXPECT_EQ(object, typeInfo_);
  EXPECT_EQ(typeInfo_->Release(), 1u);
  EXPECT_EQ(typeInfo_->QueryInterface(IID_IDispatch, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(typeInfo_->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(QelPlatformTypeInfoCreate(kEchoMembers, 1, nullptr), E_POINTER);
}

// ------------------------------------------------------------ advise holder

class RecordingSink final : public IAdviseSink {
 public:
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references; }
  ULONG Release() override { return --references; }
  void OnRename(IMoniker* moniker) override { events.push_back(moniker != nullptr ? "rename" : "rename(none)"); }
  void OnSave() override { events.push_back("save"); }
  void OnClose() override { events.push_back("close"); }

  ULONG references = 1;
  std::vector<std::string> events;
};

TEST(QelPlatformAdviseHolder, NotifiesEachConnectionUntilItIsGivenUp) {
  IOleAdviseHolder* holder = nullptr;
  ASSERT_EQ(CreateOleAdviseHolder(&holder), S_OK);
  RecordingSink first;
  RecordingSink second;
  DWORD firstCookie = 0;
  DWORD secondCookie = 0;
  ASSERT_EQ(holder->Advise(&first, &firstCookie), S_OK);
  ASSERT_EQ(holder->Advise(&second, &secondCookie), S_OK);
  EXPECT_NE(firstCookie, 0u);
  EXPECT_NE(firstCookie, secondCookie);
  EXPECT_EQ(first.references, 2u);

  EXPECT_EQ(holder->SendOnClose(), S_OK);
  EXPECT_EQ(holder->SendOnSave(), S_OK);
  EXPECT_EQ(holder->Unadvise(firstCookie), S_OK);
  EXPECT_EQ(first.references, 1u);
  EXPECT_EQ(holder->Unadvise(firstCookie), OLE_E_NOCONNECTION);
  EXPECT_EQ(holder->Unadvise(0), OLE_E_NOCONNECTION);
  EXPECT_EQ(holder->SendOnRename(nullptr), S_OK);
  EXPECT_EQ(first.events, (std::vector<std::string>{"close", "save"}));
  EXPECT_EQ(second.events, (std::vector<std::string>{"close", "save", "rename(none)"}));

  // Cookies are not reused.
  DWORD third = 0;
  ASSERT_EQ(holder->Advise(&first, &third), S_OK);
  EXPECT_NE(third, firstCookie);
  EXPECT_EQ(holder->Advise(nullptr, &third), E_INVALIDARG);
  EXPECT_EQ(holder->Advise(&first, nullptr), E_POINTER);
  IEnumSTATDATA* enumerator = reinterpret_cast<IEnumSTATDATA*>(&first);
  EXPECT_EQ(holder->EnumAdvise(&enumerator), E_NOTIMPL);
  EXPECT_EQ(enumerator, nullptr);

  // The holder's end gives up every connection.
  EXPECT_EQ(holder->Release(), 0u);
  EXPECT_EQ(first.references, 1u);
  EXPECT_EQ(second.references, 1u);
}

TEST(QelPlatformOle, NoClassHasRegisteredVerbs) {
  IEnumOLEVERB* verbs = reinterpret_cast<IEnumOLEVERB*>(&verbs);
  EXPECT_EQ(OleRegEnumVerbs(IID_IOleObject, &verbs), OLEOBJ_E_NOVERBS);
  EXPECT_EQ(verbs, nullptr);
  EXPECT_EQ(OleRegEnumVerbs(IID_IOleObject, nullptr), E_POINTER);
}

// ------------------------------------------------------------ module paths

TEST(QelPlatformModule, FindsTheFileThatHoldsAnAddress) {
  char expected[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", expected, sizeof expected - 1);
  ASSERT_GT(length, 0);
  expected[length] = '\0';
  char path[PATH_MAX];
  ASSERT_TRUE(QelPlatformModuleGetPath(reinterpret_cast<const void*>(&InvokeSay), path, sizeof path));
  EXPECT_STREQ(path, expected);
  EXPECT_FALSE(QelPlatformModuleGetPath(reinterpret_cast<const void*>(&InvokeSay), path, 2));

  int onTheStack = 0;
  EXPECT_FALSE(QelPlatformModuleGetPath(&onTheStack, path, sizeof path));
}

}  // namespace
