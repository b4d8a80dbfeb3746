#include "browser/WebUIController.h"

#include <ocidl.h>

#include "browser/BrowserIds.h"
#include "core/NavigationRules.h"
#include "core/NewWindowRules.h"
#include "platform/WideString.h"
#include "fw/DroppedResult.h"

namespace tavoro {

namespace {

// Finds the DWebBrowserEvents2 connection point of pSource. A failed step's result is returned
// unchanged; a step that succeeds without giving a pointer ends the path with its success.
HRESULT FindEventsConnectionPoint(IUnknown* pSource, CComPtr<IConnectionPoint>& point) {
    point.Reset();
    if (pSource == nullptr) {
        return E_POINTER;
    }
    CComPtr<IConnectionPointContainer> container;
    HRESULT hr = container.QueryFrom(pSource, kIidConnectionPointContainer);
    if (!container) {
        return hr;
    }
    return point.KeepIfSucceeded(container->FindConnectionPoint(kIidDWebBrowserEvents2, point.Put()));
}

LONG s_nLiveControllers = 0;

// A URL argument as the control passes it: a string, or a variant or string by reference.
bool ReadUrlArgument(const VARIANT& v, std::wstring& url) {
    const VARIANT* p = &v;
    if (p->vt == (VT_VARIANT | VT_BYREF)) {
        p = p->pvarVal;
        if (p == nullptr) {
            return false;
        }
    }
    const BSTR* text = p->vt == VT_BSTR ? &p->bstrVal : p->vt == (VT_BSTR | VT_BYREF) ? p->pbstrVal : nullptr;
    if (text == nullptr) {
        return false;
    }
    url = *text != nullptr ? std::wstring(*text, SysStringLen(*text)) : std::wstring();
    return true;
}

} // namespace

CWebUIController::COwner::COwner() : m_p(new CWebUIController) {}

CWebUIController::COwner::~COwner() {
    // No more events, whoever still holds the object, and nothing left that reaches the owner.
    m_p->SetBrowser(nullptr);
    m_p->m_openInWindow = nullptr;
    m_p->m_openInDefaultBrowser = nullptr;
    m_p->m_onBeforeNavigate = nullptr;
    m_p->m_onNavigateError = nullptr;
    m_p->m_onNavigateComplete = nullptr;
    m_p->m_bOwnerGone = true;
    if (m_p->m_refCount == 0) {
        delete m_p;
    }
}

CWebUIController::CWebUIController() {
    ++s_nLiveControllers;
}

CWebUIController::~CWebUIController() {
    SetBrowser(nullptr);
    --s_nLiveControllers;
}

LONG CWebUIController::LiveCount() {
    return s_nLiveControllers;
}

HRESULT CWebUIController::SetBrowser(IWebBrowser2* pBrowser) {
    if (m_pBrowser) {
        LogIfFailed("DWebBrowserEvents2 Unadvise", DisconnectEvents(m_pBrowser.Get(), m_dwCookie));
        m_dwCookie = 0;
        m_pBrowser.Reset();
    }
    m_pBrowser = CComPtr<IWebBrowser2>(pBrowser);
    if (pBrowser == nullptr) {
        return S_OK;
    }
    return ConnectEvents(m_pBrowser.Get(), static_cast<DWebBrowserEvents2*>(this), &m_dwCookie);
}

STDMETHODIMP CWebUIController::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (SameGuid(riid, kIidDWebBrowserEvents2) || SameGuid(riid, kIidDispatch)) {
        *ppv = static_cast<DWebBrowserEvents2*>(this);
    } else if (SameGuid(riid, kIidDocHostUIHandler) || SameGuid(riid, kIidUnknown)) {
        // The object's identity is the handler, whichever interface is asked.
        *ppv = static_cast<IDocHostUIHandler*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CWebUIController::AddRef() {
    return ++m_refCount;
}

STDMETHODIMP_(ULONG) CWebUIController::Release() {
    // While its owner holds it, the owner decides its life; afterwards the last reference does.
    const ULONG n = --m_refCount;
    if (n == 0 && m_bOwnerGone) {
        delete this;
    }
    return n;
}

STDMETHODIMP CWebUIController::GetTypeInfoCount(UINT*) {
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::GetTypeInfo(UINT, LCID, ITypeInfo**) {
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS* pDispParams, VARIANT*,
                                      EXCEPINFO*, UINT*) {
    if (pDispParams == nullptr) {
        return E_INVALIDARG;
    }
    switch (dispIdMember) {
    case kDispidNavigateComplete2:
        break;
    case kDispidNewWindow3:
        return OnNewWindow3(*pDispParams);
    case kDispidNewWindow2:
        // A control without NewWindow3 says nothing of the page it would open: nothing opens.
        return CancelBy(*pDispParams, 0, 2);
    case kDispidBeforeNavigate2:
        // BeforeNavigate2(pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel).
        return OnTopFrameEvent(*pDispParams, 7, 6, 5, m_onBeforeNavigate);
    case kDispidNavigateError:
        // NavigateError(pDisp, URL, Frame, StatusCode, Cancel).
        return OnTopFrameEvent(*pDispParams, 5, 4, 3, m_onNavigateError);
    case kDispidWindowClosing:
        // WindowClosing(IsChildWindow, Cancel): a page closing itself would leave the page
        // area dead; the window stays as it is.
        return CancelBy(*pDispParams, 0, 2);
    default:
        return S_OK;
    }
    // NavigateComplete2(pDisp, URL): arguments are stored last first, so pDisp is rgvarg[1].
    if (pDispParams->cArgs < 2 || pDispParams->rgvarg == nullptr || pDispParams->rgvarg[1].vt != VT_DISPATCH) {
        return E_INVALIDARG;
    }
    // Every frame that finishes gets the handler, so sub-frames lose their borders too.
    AttachUIHandler(pDispParams->rgvarg[1].pdispVal, this);
    std::wstring url;
    if (m_onNavigateComplete && IsTopFrame(pDispParams->rgvarg[1]) && ReadUrlArgument(pDispParams->rgvarg[0], url)) {
        m_onNavigateComplete(url);
    }
    return S_OK;
}

bool CWebUIController::IsTopFrame(const VARIANT& v) const {
    if (v.vt != VT_DISPATCH || v.pdispVal == nullptr || !m_pBrowser) {
        return false;
    }
    const auto frame = ComQuery<IUnknown>(v.pdispVal, kIidUnknown);
    const auto top = ComQuery<IUnknown>(m_pBrowser.Get(), kIidUnknown);
    return frame && top && frame.Get() == top.Get();
}

HRESULT CWebUIController::OnTopFrameEvent(DISPPARAMS& params, UINT nArgs, UINT pDispIndex, UINT urlIndex,
                                          const std::function<bool(const std::wstring&)>& handler) {
    if (params.cArgs < nArgs || params.rgvarg == nullptr) {
        return E_INVALIDARG;
    }
    std::wstring url;
    if (!handler || !IsTopFrame(params.rgvarg[pDispIndex]) || !ReadUrlArgument(params.rgvarg[urlIndex], url)) {
        return S_OK;
    }
    // The handler may navigate, and a navigation may end in events that let this object go.
    AddRef();
    const bool bCancel = handler(url);
    const HRESULT hr = bCancel ? CancelBy(params, 0, nArgs) : S_OK;
    Release();
    return hr;
}

HRESULT CWebUIController::CancelBy(DISPPARAMS& params, UINT index, UINT nArgs) {
    if (params.cArgs < nArgs || params.rgvarg == nullptr || params.rgvarg[index].vt != (VT_BOOL | VT_BYREF) ||
        params.rgvarg[index].pboolVal == nullptr) {
        return E_INVALIDARG;
    }
    *params.rgvarg[index].pboolVal = VARIANT_TRUE;
    return S_OK;
}

HRESULT CWebUIController::OnNewWindow3(DISPPARAMS& params) {
    // NewWindow3(ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl), stored last first. The
    // control's own window is never made, whatever else the request turns out to be.
    const HRESULT hr = CancelBy(params, 3, 5);
    if (FAILED(hr)) {
        return hr;
    }
    const VARIANT& flags = params.rgvarg[2];
    const VARIANT& url = params.rgvarg[0];
    if ((flags.vt != VT_I4 && flags.vt != VT_UI4) || url.vt != VT_BSTR) {
        return E_INVALIDARG;
    }
    const std::wstring target = url.bstrVal != nullptr ? std::wstring(url.bstrVal, SysStringLen(url.bstrVal)) : L"";
    switch (DecideNewWindow(ToU16(target), std::uint32_t(flags.ulVal), m_ownPages)) {
    case NewWindowAction::openInWindow:
        if (m_openInWindow) {
            m_openInWindow(target);
        }
        break;
    case NewWindowAction::openInDefaultBrowser:
        if (m_openInDefaultBrowser) {
            m_openInDefaultBrowser(target);
        }
        break;
    case NewWindowAction::openNothing:
        break;
    }
    return S_OK;
}

STDMETHODIMP CWebUIController::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) {
    // Claims the menu was shown, so the browser shows none of its own.
    return S_OK;
}

STDMETHODIMP CWebUIController::GetHostInfo(DOCHOSTUIINFO* pInfo) {
    if (pInfo != nullptr) {
        // Pages are drawn at the screen's resolution (text and images sharp, layout in CSS
        // pixels as at 96 DPI), not as a 96-DPI bitmap.
        pInfo->dwFlags |= DOCHOSTUIFLAG_DPI_AWARE;
        if (!m_bShowBorder) {
            pInfo->dwFlags |= DOCHOSTUIFLAG_NO3DBORDER;
        }
        if (!m_bShowScrollBars) {
            pInfo->dwFlags |= DOCHOSTUIFLAG_SCROLL_NO;
        }
    }
    return S_OK;
}

// The rest is left to the browser's defaults; no out-parameter is touched.
STDMETHODIMP CWebUIController::ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                                      IOleInPlaceUIWindow*) {
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::HideUI() {
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::UpdateUI() {
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::EnableModeless(BOOL) {
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::OnDocWindowActivate(BOOL) {
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::OnFrameWindowActivate(BOOL) {
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) {
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::TranslateAccelerator(LPMSG lpMsg, const GUID*, DWORD) {
    // Taken here (S_OK), so the control never opens a browser window or dialog of its own.
    if (lpMsg != nullptr && lpMsg->message == WM_KEYDOWN &&
        IsKeyLeavingTheWindow(unsigned(lpMsg->wParam), GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_MENU) < 0)) {
        return S_OK;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::GetOptionKeyPath(LPOLESTR*, DWORD) {
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::GetDropTarget(IDropTarget*, IDropTarget**) {
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::GetExternal(IDispatch**) {
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::TranslateUrl(DWORD, LPWSTR, LPWSTR*) {
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::FilterDataObject(IDataObject*, IDataObject**) {
    return E_NOTIMPL;
}

HRESULT ConnectEvents(IUnknown* pSource, IUnknown* pSink, DWORD* pCookie) {
    CComPtr<IConnectionPoint> point;
    const HRESULT hr = FindEventsConnectionPoint(pSource, point);
    return point ? point->Advise(pSink, pCookie) : hr;
}

HRESULT DisconnectEvents(IUnknown* pSource, DWORD dwCookie) {
    CComPtr<IConnectionPoint> point;
    const HRESULT hr = FindEventsConnectionPoint(pSource, point);
    return point ? point->Unadvise(dwCookie) : hr;
}

void AttachUIHandler(IDispatch* pDisp, CWebUIController* pController) {
    const auto browser = ComQuery<IWebBrowser2>(pDisp, kIidWebBrowser2);
    if (!browser) {
        return;
    }
    CComPtr<IDispatch> document;
    const HRESULT hr = document.KeepIfSucceeded(browser->get_Document(document.Put()));
    if (FAILED(LogIfFailed("IWebBrowser2::get_Document", hr)) || !document) {
        return;
    }
    const auto customDoc = ComQuery<ICustomDoc>(document.Get(), kIidCustomDoc);
    if (!customDoc) {
        LogIfFailed("QueryInterface(ICustomDoc)", E_NOINTERFACE);
        return;
    }
    LogIfFailed("ICustomDoc::SetUIHandler",
                customDoc->SetUIHandler(pController != nullptr ? static_cast<IDocHostUIHandler*>(pController)
                                                               : nullptr));
}

} // namespace tavoro
