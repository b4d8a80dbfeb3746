#include "browser/BrowserSite.h"

#include <olectl.h>

namespace tavoro {

namespace {

LONG s_nLiveSites = 0;

} // namespace

CBrowserSite::CBrowserSite(HWND hWnd) : m_hWnd(hWnd) {
    ++s_nLiveSites;
}

CBrowserSite::~CBrowserSite() {
    --s_nLiveSites;
}

LONG CBrowserSite::LiveCount() {
    return s_nLiveSites;
}

void CBrowserSite::Disconnect() {
    m_activeObject.Reset();
    m_hWnd = nullptr;
}

STDMETHODIMP CBrowserSite::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite)) {
        *ppv = static_cast<IOleClientSite*>(this);
    } else if (IsEqualIID(riid, IID_IOleWindow) || IsEqualIID(riid, IID_IOleInPlaceSite)) {
        *ppv = static_cast<IOleInPlaceSite*>(this);
    } else if (IsEqualIID(riid, IID_IDispatch)) {
        *ppv = static_cast<IDispatch*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CBrowserSite::AddRef() {
    return ULONG(++m_nRefs);
}

STDMETHODIMP_(ULONG) CBrowserSite::Release() {
    const LONG n = --m_nRefs;
    if (n == 0) {
        delete this;
    }
    return ULONG(n);
}

STDMETHODIMP CBrowserSite::SaveObject() {
    // Nothing of the control's state is kept.
    return S_OK;
}

STDMETHODIMP CBrowserSite::GetMoniker(DWORD, DWORD, IMoniker** ppmk) {
    if (ppmk != nullptr) {
        *ppmk = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CBrowserSite::GetContainer(IOleContainer** ppContainer) {
    if (ppContainer != nullptr) {
        *ppContainer = nullptr;
    }
    return E_NOINTERFACE;
}

STDMETHODIMP CBrowserSite::ShowObject() {
    return S_OK;
}

STDMETHODIMP CBrowserSite::OnShowWindow(BOOL) {
    return S_OK;
}

STDMETHODIMP CBrowserSite::RequestNewObjectLayout() {
    return E_NOTIMPL;
}

STDMETHODIMP CBrowserSite::GetWindow(HWND* phwnd) {
    if (phwnd == nullptr) {
        return E_POINTER;
    }
    *phwnd = m_hWnd;
    return m_hWnd != nullptr ? S_OK : E_FAIL;
}

STDMETHODIMP CBrowserSite::ContextSensitiveHelp(BOOL) {
    return S_OK;
}

STDMETHODIMP CBrowserSite::CanInPlaceActivate() {
    return m_hWnd != nullptr ? S_OK : S_FALSE;
}

STDMETHODIMP CBrowserSite::OnInPlaceActivate() {
    return S_OK;
}

STDMETHODIMP CBrowserSite::OnUIActivate() {
    return S_OK;
}

STDMETHODIMP CBrowserSite::GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc,
                                            LPRECT lprcPosRect, LPRECT lprcClipRect,
                                            LPOLEINPLACEFRAMEINFO lpFrameInfo) {
    if (ppFrame == nullptr || ppDoc == nullptr || lprcPosRect == nullptr || lprcClipRect == nullptr) {
        return E_POINTER;
    }
    *ppFrame = &m_frame;
    m_frame.AddRef();
    // No document window of our own: the frame is the only UI window.
    *ppDoc = nullptr;
    RECT rc{};
    if (m_hWnd != nullptr) {
        GetClientRect(m_hWnd, &rc);
    }
    *lprcPosRect = rc;
    *lprcClipRect = rc;
    if (lpFrameInfo != nullptr) {
        lpFrameInfo->fMDIApp = FALSE;
        lpFrameInfo->hwndFrame = m_hWnd != nullptr ? GetAncestor(m_hWnd, GA_ROOT) : nullptr;
        lpFrameInfo->haccel = nullptr;
        lpFrameInfo->cAccelEntries = 0;
    }
    return S_OK;
}

STDMETHODIMP CBrowserSite::Scroll(SIZE) {
    return E_NOTIMPL;
}

STDMETHODIMP CBrowserSite::OnUIDeactivate(BOOL) {
    return S_OK;
}

STDMETHODIMP CBrowserSite::OnInPlaceDeactivate() {
    m_activeObject.Reset();
    return S_OK;
}

STDMETHODIMP CBrowserSite::DiscardUndoState() {
    return S_OK;
}

STDMETHODIMP CBrowserSite::DeactivateAndUndo() {
    return S_OK;
}

STDMETHODIMP CBrowserSite::OnPosRectChange(LPCRECT) {
    // The host window decides the control's place: it always fills the client area.
    return S_OK;
}

STDMETHODIMP CBrowserSite::GetTypeInfoCount(UINT* pctinfo) {
    if (pctinfo != nullptr) {
        *pctinfo = 0;
    }
    return S_OK;
}

STDMETHODIMP CBrowserSite::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
    if (ppTInfo != nullptr) {
        *ppTInfo = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CBrowserSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

STDMETHODIMP CBrowserSite::Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags, DISPPARAMS*, VARIANT* pVarResult,
                                  EXCEPINFO*, UINT*) {
    // The one ambient property a control needs from a host: it runs for a user, not a designer.
    if (dispIdMember == DISPID_AMBIENT_USERMODE && (wFlags & DISPATCH_PROPERTYGET) != 0 && pVarResult != nullptr) {
        VariantInit(pVarResult);
        pVarResult->vt = VT_BOOL;
        pVarResult->boolVal = VARIANT_TRUE;
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
}

STDMETHODIMP CBrowserSite::CFrame::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleWindow) ||
        IsEqualIID(riid, IID_IOleInPlaceUIWindow) || IsEqualIID(riid, IID_IOleInPlaceFrame)) {
        *ppv = static_cast<IOleInPlaceFrame*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

STDMETHODIMP CBrowserSite::CFrame::GetWindow(HWND* phwnd) {
    if (phwnd == nullptr) {
        return E_POINTER;
    }
    *phwnd = m_pSite->m_hWnd != nullptr ? GetAncestor(m_pSite->m_hWnd, GA_ROOT) : nullptr;
    return *phwnd != nullptr ? S_OK : E_FAIL;
}

STDMETHODIMP CBrowserSite::CFrame::SetBorderSpace(LPCBORDERWIDTHS pborderwidths) {
    // No toolbars: only "no space" can be granted.
    if (pborderwidths == nullptr) {
        return S_OK;
    }
    const RECT& b = *pborderwidths;
    return b.left == 0 && b.top == 0 && b.right == 0 && b.bottom == 0 ? S_OK : INPLACE_E_NOTOOLSPACE;
}

STDMETHODIMP CBrowserSite::CFrame::SetActiveObject(IOleInPlaceActiveObject* pActiveObject, LPCOLESTR) {
    m_pSite->m_activeObject = CComPtr<IOleInPlaceActiveObject>(pActiveObject);
    return S_OK;
}

} // namespace tavoro
