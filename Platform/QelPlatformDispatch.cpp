#include "Platform/QelPlatformDispatch.h"

#include "Platform/QelPlatformComObject.h"

#include <new>

namespace {

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool SameName(const OLECHAR* a, const OLECHAR* b) {
  for (; *a != 0 && *b != 0; ++a, ++b) {
    if (FoldAscii(*a) != FoldAscii(*b)) return false;
  }
  return *a == *b;
}

class TableTypeInfo final : public QelPlatformObject<TableTypeInfo, ITypeInfo, IID_ITypeInfo> {
 public:
  TableTypeInfo(const QelPlatformDispatchMember* members, UINT count) : members_(members), count_(count) {}

  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) override {
    if (count == 0) return S_OK;
    if (names == nullptr || ids == nullptr) return E_POINTER;
    const QelPlatformDispatchMember* member = names[0] != nullptr ? FindByName(names[0]) : nullptr;
    ids[0] = member != nullptr ? member->id : DISPID_UNKNOWN;
    for (UINT i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return member != nullptr && count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
  }

  HRESULT Invoke(void* instance, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT* argumentError) override {
    const QelPlatformDispatchMember* member = FindById(id);
    if (member == nullptr || (flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
    if (params == nullptr) return E_POINTER;
    if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    if (params->cArgs != member->argumentCount) return DISP_E_BADPARAMCOUNT;
    if (params->cArgs != 0 && params->rgvarg == nullptr) return E_POINTER;
    return member->invoke(instance, params->rgvarg, result, argumentError);
  }

 private:
  friend class QelPlatformReferences<TableTypeInfo>;
  ~TableTypeInfo() = default;

  const QelPlatformDispatchMember* FindByName(const OLECHAR* name) const {
    for (UINT i = 0; i < count_; ++i) {
      if (SameName(members_[i].name, name)) return &members_[i];
    }
    return nullptr;
  }
  const QelPlatformDispatchMember* FindById(DISPID id) const {
    for (UINT i = 0; i < count_; ++i) {
      if (members_[i].id == id) return &members_[i];
    }
    return nullptr;
  }

  const QelPlatformDispatchMember* members_;
  UINT count_;
};

}  // namespace

HRESULT QelPlatformTypeInfoCreate(const QelPlatformDispatchMember* members, UINT count, ITypeInfo** typeInfo) {
  if (typeInfo == nullptr) return E_POINTER;
  *typeInfo = new (std::nothrow) TableTypeInfo(members, count);
  return *typeInfo != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT DispGetIDsOfNames(ITypeInfo* typeInfo, LPOLESTR* names, UINT count, DISPID* ids) {
  if (typeInfo == nullptr) return E_INVALIDARG;
  return typeInfo->GetIDsOfNames(names, count, ids);
}

HRESULT DispInvoke(void* instance, ITypeInfo* typeInfo, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argumentError) {
  if (typeInfo == nullptr) return E_INVALIDARG;
  return typeInfo->Invoke(instance, id, flags, params, result, exception, argumentError);
}
