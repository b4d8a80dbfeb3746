// Takes over the next window this thread creates from its very first message (WM_NCCREATE),
// which a window made by the system's own code (a dialog, a control class) never shows us.
#pragma once

#include <windows.h>

#include "fw/Handle.h"

namespace tavoro {

class CWnd;

class CCreationCatcher {
public:
    // With bDialogOnly, windows of other classes made first (none, normally) are let through.
    CCreationCatcher(CWnd* pWnd, bool bDialogOnly);
    CCreationCatcher(const CCreationCatcher&) = delete;
    CCreationCatcher& operator=(const CCreationCatcher&) = delete;
    ~CCreationCatcher();

    bool Caught() const { return m_bCaught; }

private:
    static LRESULT CALLBACK Hook(int nCode, WPARAM wParam, LPARAM lParam);

    CWnd* m_pWnd;
    bool m_bDialogOnly;
    bool m_bCaught = false;
    // Removed the moment the window is caught, so no later creation on this thread pays for it.
    CHook m_hook;
    CCreationCatcher* m_pOuter; // catchers nest: a dialog opened while another is being created
};

} // namespace tavoro
