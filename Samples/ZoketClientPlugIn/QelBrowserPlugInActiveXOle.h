// The control's companion OLE object: what a container activates in its
// page, with the container's site and advise connections. It lives until its
// own last release; the control holds one reference.
#pragma once

#include "Platform/QelPlatformComObject.h"
#include "Platform/QelPlatformOle.h"
#include "ZoketClientPlugIn/QelBrowserPlugInActiveXAllocated.h"

class CQelBrowserPlugInActiveXOle final
    : public QelPlatformObject<CQelBrowserPlugInActiveXOle, IOleObject, IID_IOleObject>,
      public QelBrowserPlugInActiveXAllocated {
 public:
  // With one reference for the caller; null without memory.
  static CQelBrowserPlugInActiveXOle* Create();

  HRESULT SetClientSite(IOleClientSite* site) override;
  HRESULT GetClientSite(IOleClientSite** site) override;
  HRESULT SetHostNames(LPCOLESTR application, LPCOLESTR document) override;
  HRESULT Close(DWORD saveOption) override;
  HRESULT SetMoniker(DWORD which, IMoniker* moniker) override;
  HRESULT GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  HRESULT InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override;
  HRESULT GetClipboardData(DWORD reserved, IDataObject** data) override;
  HRESULT DoVerb(LONG verb, MSG* message, IOleClientSite* site, LONG index, HWND parent, LPCRECT position) override;
  HRESULT EnumVerbs(IEnumOLEVERB** verbs) override;
  HRESULT Update() override;
  HRESULT IsUpToDate() override;
  HRESULT GetUserClassID(CLSID* classId) override;
  HRESULT GetUserType(DWORD form, LPOLESTR* userType) override;
  HRESULT SetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT GetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT Advise(IAdviseSink* sink, DWORD* connection) override;
  HRESULT Unadvise(DWORD connection) override;
  HRESULT EnumAdvise(IEnumSTATDATA** enumerator) override;
  HRESULT GetMiscStatus(DWORD aspect, DWORD* status) override;
  HRESULT SetColorScheme(LOGPALETTE* palette) override;

 private:
  explicit CQelBrowserPlugInActiveXOle(IOleAdviseHolder* adviseHolder);
  friend class QelPlatformReferences<CQelBrowserPlugInActiveXOle>;
  ~CQelBrowserPlugInActiveXOle();

  IOleAdviseHolder* adviseHolder_;
  IOleClientSite* site_ = nullptr;
};
