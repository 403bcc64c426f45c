// The root interface's part of COM-style objects: the reference count, and
// QueryInterface for objects that offer one interface besides IUnknown. The
// creator holds the first reference; the last Release deletes the object as
// its own class (which names these bases as friends when its destructor is
// private).
#pragma once

#include "Platform/QelPlatformComInterfaces.h"

#include <atomic>

template <class Derived>
class QelPlatformReferences {
 protected:
  ULONG AddReference() { return ++count_; }
  ULONG ReleaseReference() {
    const ULONG left = --count_;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 private:
  std::atomic<ULONG> count_{1};
};

// An object whose interfaces are IUnknown and `Interface`, identified by
// `kInterfaceId`.
template <class Derived, class Interface, const IID& kInterfaceId>
class QelPlatformObject : public Interface, protected QelPlatformReferences<Derived> {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, kInterfaceId)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<Interface*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return this->AddReference(); }
  ULONG Release() override { return this->ReleaseReference(); }

 protected:
  ~QelPlatformObject() = default;
};
