// The companion OLE object.
#include "ZoketClientPlugIn/QelBrowserPlugInActiveXOle.h"

#include "ZoketClientPlugIn/QelBrowserPlugInActiveX.h"
#include "ZoketClientPlugIn/QelBrowserPlugInActiveXIdentifiers.h"

#include <new>

namespace {

// Resized with its container, not linkable, active while visible, and given
// its site before it is loaded.
constexpr DWORD kContentStatus = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                                 OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST;

}  // namespace

CQelBrowserPlugInActiveXOle* CQelBrowserPlugInActiveXOle::Create() {
  IOleAdviseHolder* adviseHolder = nullptr;
  if (FAILED(CreateOleAdviseHolder(&adviseHolder))) return nullptr;
  auto* companion = new (std::nothrow) CQelBrowserPlugInActiveXOle(adviseHolder);
  if (companion == nullptr) adviseHolder->Release();
  return companion;
}

CQelBrowserPlugInActiveXOle::CQelBrowserPlugInActiveXOle(IOleAdviseHolder* adviseHolder) : adviseHolder_(adviseHolder) {
  ZoketModuleObjectCount.fetch_add(1);
}

CQelBrowserPlugInActiveXOle::~CQelBrowserPlugInActiveXOle() {
  if (site_ != nullptr) site_->Release();
  adviseHolder_->Release();
  ZoketModuleObjectCount.fetch_sub(1);
}

HRESULT CQelBrowserPlugInActiveXOle::SetClientSite(IOleClientSite* site) {
  if (site != nullptr) site->AddRef();
  if (site_ != nullptr) site_->Release();
  site_ = site;
  return S_OK;
}

HRESULT CQelBrowserPlugInActiveXOle::GetClientSite(IOleClientSite** site) {
  if (site == nullptr) return E_POINTER;
  if (site_ != nullptr) site_->AddRef();
  *site = site_;
  return S_OK;
}

HRESULT CQelBrowserPlugInActiveXOle::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

HRESULT CQelBrowserPlugInActiveXOle::Close(DWORD) {
  adviseHolder_->SendOnClose();
  return S_OK;
}

HRESULT CQelBrowserPlugInActiveXOle::SetMoniker(DWORD, IMoniker* moniker) {
  return adviseHolder_->SendOnRename(moniker);
}

// In-place activation is accepted; the element's render window and scene
// come with the renderers, so until then the control shows nothing of its
// own in the page.
HRESULT CQelBrowserPlugInActiveXOle::DoVerb(LONG verb, MSG*, IOleClientSite*, LONG, HWND, LPCRECT) {
  return verb >= OLEIVERB_DISCARDUNDOSTATE && verb <= OLEIVERB_PRIMARY ? S_OK : E_NOTIMPL;
}

HRESULT CQelBrowserPlugInActiveXOle::EnumVerbs(IEnumOLEVERB** verbs) {
  return OleRegEnumVerbs(CLSID_QelBrowserPlugInObject, verbs);
}

HRESULT CQelBrowserPlugInActiveXOle::Advise(IAdviseSink* sink, DWORD* connection) {
  return adviseHolder_->Advise(sink, connection);
}

HRESULT CQelBrowserPlugInActiveXOle::Unadvise(DWORD connection) { return adviseHolder_->Unadvise(connection); }

HRESULT CQelBrowserPlugInActiveXOle::EnumAdvise(IEnumSTATDATA** enumerator) {
  return adviseHolder_->EnumAdvise(enumerator);
}

HRESULT CQelBrowserPlugInActiveXOle::GetMiscStatus(DWORD aspect, DWORD* status) {
  if (status == nullptr) return E_POINTER;
  *status = aspect == DVASPECT_CONTENT ? kContentStatus : 0;
  return S_OK;
}

HRESULT CQelBrowserPlugInActiveXOle::GetMoniker(DWORD, DWORD, IMoniker**) { return E_NOTIMPL; }
HRESULT CQelBrowserPlugInActiveXOle::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }
HRESULT CQelBrowserPlugInActiveXOle::GetClipboardData(DWORD, IDataObject**) { return E_NOTIMPL; }
HRESULT CQelBrowserPlugInActiveXOle::Update() { return E_NOTIMPL; }
HRESULT CQelBrowserPlugInActiveXOle::IsUpToDate() { return E_NOTIMPL; }
HRESULT CQelBrowserPlugInActiveXOle::GetUserClassID(CLSID*) { return E_NOTIMPL; }
HRESULT CQelBrowserPlugInActiveXOle::GetUserType(DWORD, LPOLESTR*) { return E_NOTIMPL; }
HRESULT CQelBrowserPlugInActiveXOle::SetExtent(DWORD, SIZEL*) { return E_NOTIMPL; }
HRESULT CQelBrowserPlugInActiveXOle::GetExtent(DWORD, SIZEL*) { return E_NOTIMPL; }
HRESULT CQelBrowserPlugInActiveXOle::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }
