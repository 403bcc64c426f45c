#include "Platform/QelPlatformOle.h"

#include "Platform/QelPlatformComObject.h"

#include <cstdlib>
#include <new>

namespace {

// Connections in the order they were made; a cookie is its slot's index
// plus one, and a slot given up stays empty, so cookies are never reused.
class AdviseHolder final : public QelPlatformObject<AdviseHolder, IOleAdviseHolder, IID_IOleAdviseHolder> {
 public:
  HRESULT Advise(IAdviseSink* sink, DWORD* connection) override {
    if (connection == nullptr) return E_POINTER;
    *connection = 0;
    if (sink == nullptr) return E_INVALIDARG;
    if (count_ == capacity_ && !Grow()) return E_OUTOFMEMORY;
    sink->AddRef();
    sinks_[count_++] = sink;
    *connection = static_cast<DWORD>(count_);
    return S_OK;
  }

  HRESULT Unadvise(DWORD connection) override {
    if (connection == 0 || connection > count_ || sinks_[connection - 1] == nullptr) return OLE_E_NOCONNECTION;
    IAdviseSink* sink = sinks_[connection - 1];
    sinks_[connection - 1] = nullptr;
    sink->Release();
    return S_OK;
  }

  // Connections are not enumerated here.
  HRESULT EnumAdvise(IEnumSTATDATA** enumerator) override {
    if (enumerator != nullptr) *enumerator = nullptr;
    return E_NOTIMPL;
  }

  HRESULT SendOnRename(IMoniker* moniker) override {
    ForEachSink([moniker](IAdviseSink* sink) { sink->OnRename(moniker); });
    return S_OK;
  }
  HRESULT SendOnSave() override {
    ForEachSink([](IAdviseSink* sink) { sink->OnSave(); });
    return S_OK;
  }
  HRESULT SendOnClose() override {
    ForEachSink([](IAdviseSink* sink) { sink->OnClose(); });
    return S_OK;
  }

 private:
  friend class QelPlatformReferences<AdviseHolder>;
  ~AdviseHolder() {
    for (std::size_t i = 0; i < count_; ++i) {
      if (sinks_[i] != nullptr) sinks_[i]->Release();
    }
    std::free(sinks_);
  }

  bool Grow() {
    const std::size_t capacity = capacity_ == 0 ? 4 : capacity_ * 2;
    if (capacity > UINT32_MAX) return false;  // cookies are 32-bit
    void* grown = std::realloc(sinks_, capacity * sizeof(IAdviseSink*));
    if (grown == nullptr) return false;
    sinks_ = static_cast<IAdviseSink**>(grown);
    capacity_ = capacity;
    return true;
  }

  // A sink may give up its connection while it is notified.
  template <class Notify>
  void ForEachSink(Notify notify) {
    for (std::size_t i = 0; i < count_; ++i) {
      IAdviseSink* sink = sinks_[i];
      if (sink == nullptr) continue;
      sink->AddRef();
      notify(sink);
      sink->Release();
    }
  }

  IAdviseSink** sinks_ = nullptr;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace

HRESULT CreateOleAdviseHolder(IOleAdviseHolder** holder) {
  if (holder == nullptr) return E_POINTER;
  *holder = new (std::nothrow) AdviseHolder();
  return *holder != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT OleRegEnumVerbs(REFCLSID, IEnumOLEVERB** verbs) {
  if (verbs == nullptr) return E_POINTER;
  *verbs = nullptr;
  return OLEOBJ_E_NOVERBS;
}
