// The dialog's handle on its browser control (control 1002): late-bound calls on the control,
// which do nothing while there is no control.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

namespace tavoro {

class CBrowserHost;

// Not a window object of its own: it finds the host window's one object (CBrowserHost) each
// time, so it never outlives the control it reaches and puts nothing on the window.
class CExplorer1 {
  public:
    // Binds to the browser window that control nID of hParent is; false when there is none.
    bool BindDlgItem(UINT nID, HWND hParent);

    // The browser window this object is bound to; null when unbound.
    HWND m_hWnd = nullptr;

    // The control of the bound window; null when there is none (or it was closed). No
    // reference is added.
    IUnknown* GetControlUnknown() const;

    // How creating the control of the bound window went (CBrowserHost::CreationResult); a
    // failure when no browser window is bound.
    HRESULT CreationResult() const;

    // Navigate (DISPID 104): the URL and the four optional arguments, each absent when null.
    void Navigate(const std::wstring& strUrl, VARIANT* pFlags, VARIANT* pTargetFrameName, VARIANT* pPostData,
                  VARIANT* pHeaders);
    // The control's Silent property (DISPID 551).
    void SetSilent(BOOL bSilent);

    // Deactivates and closes the control ahead of the window's destruction.
    void CloseControl();

  private:
    CBrowserHost* Host() const;
};

} // namespace tavoro
