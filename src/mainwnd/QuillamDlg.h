// The main window: a modal dialog that hides instead of closing and ends only on the tray's
// close command.
#pragma once

#include <windows.h>

#include "core/SkinObject.h"
#include "fw/Dialog.h"
#include "resource.h"

namespace tavoro {

class CQuillamDlg : public CDialog {
public:
    enum { IDD = IDD_QUILLAM_DIALOG };

    // Works out the skin path and loads the skin, before any window exists.
    CQuillamDlg();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    // Hides the window, unless the program is quitting: then it ends the dialog.
    void OnOK() override;
    // Hides the window; the dialog keeps running.
    void OnCancel() override;

    int OnCreate(CREATESTRUCTW* pcs) override;
    void OnNcPaint(HRGN hRgn) override;
    void OnSysCommand(UINT nID, LPARAM lParam) override;

    void OnTrayOpenMainPanel();
    void OnTrayClose();

    // Applies the skin's initial size and title (and will create the caption buttons).
    void CreateCaptionButtons();
    // Unmarks the window as the running instance before the dialog ends.
    void QuitCleanup();
    // Ends the dialogs this window owns (an open About box), so quitting does not wait on them.
    void EndOwnedDialogs();

    // Declaration order is destruction order, reversed: the tray icon goes first, the skin
    // after the window's parts.
    BOOL m_bQuitting = FALSE;
    // The browser's UI controller joins here, with the browser.
    HICON m_hIcon = nullptr;
    BOOL m_bSizing = FALSE;
    int m_nSizingHit = 0;
    CSkinObject m_skin;
    // The caption buttons, the browser wrapper and the tray icon join here, in that order.
    RECT m_rcSizing{};
};

} // namespace tavoro
