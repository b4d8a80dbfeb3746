#include "browser/BrowserHost.h"

#include <ocidl.h>

#include "browser/BrowserIds.h"
#include "fw/DroppedResult.h"

namespace tavoro {

bool CBrowserHost::RegisterWindowClass() {
    // An empty page's colour shows until the control paints, and stays when there is none.
    return RegisterObjectClass<CBrowserHost>(kBrowserControlClass, 0,
                                             reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
}

IUnknown* CBrowserHost::GetControlUnknown() const {
    return m_bClosed ? nullptr : m_control.Get();
}

int CBrowserHost::OnCreate(CREATESTRUCTW* pcs) {
    if (CWnd::OnCreate(pcs) == -1) {
        return -1;
    }
    // The control's window covers the whole client area: painting under it only flashes the
    // class brush's colour on every resize.
    SetWindowLongPtrW(m_hWnd, GWL_STYLE, GetWindowLongPtrW(m_hWnd, GWL_STYLE) | WS_CLIPCHILDREN);
    CreateControl();
    return 0;
}

void CBrowserHost::CreateControl() {
    m_hrCreate = LogIfFailed("CoCreateInstance(WebBrowser)",
                             m_control.KeepIfSucceeded(CoCreateInstance(kClsidWebBrowser, nullptr,
                                                                        CLSCTX_INPROC_SERVER, IID_IOleObject,
                                                                        m_control.PutVoid())));
    if (FAILED(m_hrCreate) || !m_control) {
        m_hrCreate = FAILED(m_hrCreate) ? m_hrCreate : E_NOINTERFACE;
        return;
    }
    m_site.Attach(new CBrowserSite(m_hWnd));
    DWORD dwMisc = 0;
    LogIfFailed("IOleObject::GetMiscStatus", m_control->GetMiscStatus(DVASPECT_CONTENT, &dwMisc));
    const bool bSiteFirst = (dwMisc & OLEMISC_SETCLIENTSITEFIRST) != 0;
    if (bSiteFirst) {
        LogIfFailed("IOleObject::SetClientSite", m_control->SetClientSite(m_site.Get()));
    }
    // The dialog template carries a state record for the control in the control's own format;
    // nothing in it matters to us, so the control starts from its defaults instead.
    if (auto init = ComQuery<IPersistStreamInit>(m_control.Get(), IID_IPersistStreamInit)) {
        LogIfFailed("IPersistStreamInit::InitNew", init->InitNew());
    }
    if (!bSiteFirst) {
        LogIfFailed("IOleObject::SetClientSite", m_control->SetClientSite(m_site.Get()));
    }
    RECT rc{};
    GetClientRect(m_hWnd, &rc);
    m_hrCreate = LogIfFailed("DoVerb(OLEIVERB_INPLACEACTIVATE)",
                             m_control->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, m_site.Get(), 0, m_hWnd, &rc));
    if (FAILED(m_hrCreate)) {
        // A control that cannot live in the window is no control: the window stays empty.
        LogIfFailed("IOleObject::Close", m_control->Close(OLECLOSE_NOSAVE));
        ReleaseControl();
        return;
    }
    LogIfFailed("QueryInterface(IOleInPlaceObject)",
                m_inPlaceObject.QueryFrom(m_control.Get(), IID_IOleInPlaceObject));
    FitControl();
}

void CBrowserHost::FitControl() {
    if (!m_inPlaceObject || m_bClosed) {
        return;
    }
    RECT rc{};
    GetClientRect(m_hWnd, &rc);
    LogIfFailed("IOleInPlaceObject::SetObjectRects", m_inPlaceObject->SetObjectRects(&rc, &rc));
}

HWND CBrowserHost::ControlWindow() const {
    HWND hWnd = nullptr;
    if (!m_inPlaceObject || m_bClosed || FAILED(m_inPlaceObject->GetWindow(&hWnd)) || !IsChild(m_hWnd, hWnd)) {
        return nullptr;
    }
    return hWnd;
}

void CBrowserHost::FocusControl() {
    if (!m_control || m_bClosed) {
        return;
    }
    // UI activation lets the control put the focus into its page; a control that leaves it on
    // this window gets it handed to its own window.
    RECT rc{};
    GetClientRect(m_hWnd, &rc);
    LogIfFailed("DoVerb(OLEIVERB_UIACTIVATE)",
                m_control->DoVerb(OLEIVERB_UIACTIVATE, nullptr, m_site.Get(), 0, m_hWnd, &rc));
    if (GetFocus() == m_hWnd) {
        if (HWND hControl = ControlWindow()) {
            SetFocus(hControl);
        }
    }
}

void CBrowserHost::CloseControl() {
    if (!m_control || m_bClosed) {
        return;
    }
    m_bClosed = true;
    if (m_inPlaceObject) {
        LogIfFailed("IOleInPlaceObject::InPlaceDeactivate", m_inPlaceObject->InPlaceDeactivate());
    }
    LogIfFailed("IOleObject::Close", m_control->Close(OLECLOSE_NOSAVE));
}

void CBrowserHost::ReleaseControl() {
    if (m_control) {
        LogIfFailed("IOleObject::SetClientSite(null)", m_control->SetClientSite(nullptr));
    }
    m_inPlaceObject.Reset();
    if (m_site) {
        // The active object the frame was given is the control's too.
        m_site->Disconnect();
    }
    m_control.Reset();
    m_site.Reset();
}

void CBrowserHost::OnDestroy() {
    CloseControl();
    ReleaseControl();
    CWnd::OnDestroy();
}

LRESULT CBrowserHost::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SIZE:
        FitControl();
        break;
    case WM_SETFOCUS:
        FocusControl();
        return 0;
    case WM_ERASEBKGND:
        // Nothing to erase under the control; without one the empty page's colour shows.
        if (ControlWindow() != nullptr) {
            return 1;
        }
        break;
    default:
        break;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

BOOL CBrowserHost::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST || !m_control || m_bClosed ||
        !IsChild(m_hWnd, pMsg->hwnd)) {
        return FALSE;
    }
    CComPtr<IOleInPlaceActiveObject> active(m_site ? m_site->ActiveObject() : nullptr);
    if (!active) {
        active.QueryFrom(m_control.Get(), IID_IOleInPlaceActiveObject);
    }
    // S_FALSE (not taken) is the common answer, not a failure worth a line.
    const HRESULT hr = active ? active->TranslateAccelerator(pMsg) : S_FALSE;
    if (hr != S_OK) {
        TranslateMessage(pMsg);
        DispatchMessageW(pMsg);
    }
    return TRUE;
}

} // namespace tavoro
