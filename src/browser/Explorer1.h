// The dialog's handle on its browser control (control 1002): late-bound calls on the control,
// which do nothing while there is no control.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

#include "fw/Wnd.h"

namespace tavoro {

class CExplorer1 : public CWnd {
  public:
    // The control of the window this object is attached to; null when there is none.
    IUnknown* GetControlUnknown() const;

    // Navigate (DISPID 104): the URL and the four optional arguments, each absent when null.
    void Navigate(const std::wstring& strUrl, VARIANT* pFlags, VARIANT* pTargetFrameName, VARIANT* pPostData,
                  VARIANT* pHeaders);
    // The control's Silent property (DISPID 551).
    void SetSilent(BOOL bSilent);

    // Deactivates and closes the control ahead of the window's destruction.
    void CloseControl();
};

} // namespace tavoro
