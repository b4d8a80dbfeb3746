#include "browser/BrowserHost.h"

#include <ocidl.h>

#include "browser/BrowserIds.h"
#include "browser/BrowserSite.h"

namespace tavoro {

bool CBrowserHost::RegisterWindowClass() {
    // An empty page's colour shows until the control paints, and stays when there is none.
    return RegisterObjectClass<CBrowserHost>(kBrowserControlClass, 0,
                                             reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
}

IUnknown* CBrowserHost::GetControlUnknown() const {
    return m_bClosed ? nullptr : m_pControl;
}

int CBrowserHost::OnCreate(CREATESTRUCTW* pcs) {
    if (CWnd::OnCreate(pcs) == -1) {
        return -1;
    }
    CreateControl();
    return 0;
}

void CBrowserHost::CreateControl() {
    if (FAILED(CoCreateInstance(kClsidWebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                reinterpret_cast<void**>(&m_pControl))) ||
        m_pControl == nullptr) {
        m_pControl = nullptr;
        return;
    }
    m_pSite = new CBrowserSite(m_hWnd);
    DWORD dwMisc = 0;
    m_pControl->GetMiscStatus(DVASPECT_CONTENT, &dwMisc);
    const bool bSiteFirst = (dwMisc & OLEMISC_SETCLIENTSITEFIRST) != 0;
    if (bSiteFirst) {
        m_pControl->SetClientSite(m_pSite);
    }
    // The dialog template carries a state record for the control in the control's own format;
    // nothing in it matters to us, so the control starts from its defaults instead.
    IPersistStreamInit* pInit = nullptr;
    if (SUCCEEDED(m_pControl->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&pInit))) &&
        pInit != nullptr) {
        pInit->InitNew();
        pInit->Release();
    }
    if (!bSiteFirst) {
        m_pControl->SetClientSite(m_pSite);
    }
    RECT rc{};
    GetClientRect(m_hWnd, &rc);
    if (FAILED(m_pControl->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, m_pSite, 0, m_hWnd, &rc))) {
        // A control that cannot live in the window is no control: the window stays empty.
        m_pControl->Close(OLECLOSE_NOSAVE);
        ReleaseControl();
        return;
    }
    if (FAILED(m_pControl->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&m_pInPlaceObject)))) {
        m_pInPlaceObject = nullptr;
    }
    FitControl();
}

void CBrowserHost::FitControl() {
    if (m_pInPlaceObject == nullptr || m_bClosed) {
        return;
    }
    RECT rc{};
    GetClientRect(m_hWnd, &rc);
    m_pInPlaceObject->SetObjectRects(&rc, &rc);
}

HWND CBrowserHost::ControlWindow() const {
    HWND hWnd = nullptr;
    if (m_pInPlaceObject == nullptr || m_bClosed || FAILED(m_pInPlaceObject->GetWindow(&hWnd)) ||
        !IsChild(m_hWnd, hWnd)) {
        return nullptr;
    }
    return hWnd;
}

void CBrowserHost::FocusControl() {
    if (m_pControl == nullptr || m_bClosed) {
        return;
    }
    // UI activation lets the control put the focus into its page; a control that leaves it on
    // this window gets it handed to its own window.
    RECT rc{};
    GetClientRect(m_hWnd, &rc);
    m_pControl->DoVerb(OLEIVERB_UIACTIVATE, nullptr, m_pSite, 0, m_hWnd, &rc);
    if (GetFocus() == m_hWnd) {
        if (HWND hControl = ControlWindow()) {
            SetFocus(hControl);
        }
    }
}

void CBrowserHost::CloseControl() {
    if (m_pControl == nullptr || m_bClosed) {
        return;
    }
    m_bClosed = true;
    if (m_pInPlaceObject != nullptr) {
        m_pInPlaceObject->InPlaceDeactivate();
    }
    m_pControl->Close(OLECLOSE_NOSAVE);
}

void CBrowserHost::ReleaseControl() {
    if (m_pControl != nullptr) {
        m_pControl->SetClientSite(nullptr);
    }
    if (m_pInPlaceObject != nullptr) {
        m_pInPlaceObject->Release();
        m_pInPlaceObject = nullptr;
    }
    if (m_pSite != nullptr) {
        // The active object the frame was given is the control's too.
        m_pSite->Disconnect();
    }
    if (m_pControl != nullptr) {
        m_pControl->Release();
        m_pControl = nullptr;
    }
    if (m_pSite != nullptr) {
        m_pSite->Release();
        m_pSite = nullptr;
    }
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
    default:
        break;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

BOOL CBrowserHost::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST || m_pControl == nullptr || m_bClosed ||
        !IsChild(m_hWnd, pMsg->hwnd)) {
        return FALSE;
    }
    IOleInPlaceActiveObject* pActive = m_pSite != nullptr ? m_pSite->ActiveObject() : nullptr;
    if (pActive != nullptr) {
        pActive->AddRef();
    } else if (FAILED(m_pControl->QueryInterface(IID_IOleInPlaceActiveObject,
                                                 reinterpret_cast<void**>(&pActive)))) {
        pActive = nullptr;
    }
    HRESULT hr = S_FALSE;
    if (pActive != nullptr) {
        hr = pActive->TranslateAccelerator(pMsg);
        pActive->Release();
    }
    if (hr != S_OK) {
        TranslateMessage(pMsg);
        DispatchMessageW(pMsg);
    }
    return TRUE;
}

} // namespace tavoro
