// The window of the browser control: a window class registered under the control's class id,
// so a dialog template creates it by name. Each window creates the control, activates it in
// place inside itself, keeps it filling the client area and tears it down with the window.
// Without OLE or without the control the window stays, empty.
#pragma once

#include <windows.h>
#include <ole2.h>

#include "browser/BrowserSite.h"
#include "fw/ComPtr.h"
#include "fw/Wnd.h"

namespace tavoro {

class CBrowserHost : public CWnd {
  public:
    // Registers the class under the control's class id; false when the name is taken by
    // another window procedure.
    static bool RegisterWindowClass();

    // The control, or null when it was not created or has been closed. No reference is added.
    IUnknown* GetControlUnknown() const;
    // How creating the control went: S_OK when it lives in the window, else the failing step's
    // result (OLE not initialised, the class not registered, its DLL missing ...).
    HRESULT CreationResult() const { return m_hrCreate; }
    // Deactivates and closes the control; it is released when the window goes. Once only.
    void CloseControl();

    // Key messages for the page go to the control first; those it does not take are
    // dispatched to the page directly, so that the dialog never turns Enter, Esc or Tab typed
    // into the page into its own default button, cancel or focus moves.
    BOOL PreTranslateMessage(MSG* pMsg) override;

  protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    int OnCreate(CREATESTRUCTW* pcs) override;
    void OnDestroy() override;

  private:
    void CreateControl();
    void FitControl();
    void FocusControl();
    void ReleaseControl();
    HWND ControlWindow() const;

    CComPtr<IOleObject> m_control;
    CComPtr<IOleInPlaceObject> m_inPlaceObject;
    CComPtr<CBrowserSite> m_site;
    bool m_bClosed = false;
    HRESULT m_hrCreate = E_FAIL;
};

} // namespace tavoro
