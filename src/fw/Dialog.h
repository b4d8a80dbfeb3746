// A modal dialog from a dialog template in the executable's resources, run by our own loop.
#pragma once

#include "fw/Wnd.h"

namespace tavoro {

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, HWND hParent = nullptr)
        : m_nIDTemplate(nIDTemplate), m_hWndParent(hParent) {}

    // Runs the dialog until EndDialog; returns its result, or -1 when it could not be created
    // (or a quit message ended the loop, which is posted again for the outer loop). The object
    // handles the window's messages from its creation (WM_CREATE included), and the window is
    // destroyed before DoModal returns, while the whole object still exists.
    //
    // The loop is ours rather than the system's so that a key aimed at a child window reaches
    // that window's object (and its ancestors', up to the dialog) before the dialog manager
    // turns Enter and Esc into IDOK and IDCANCEL: a hosted control must see its own keys.
    INT_PTR DoModal();
    // Ends the modal loop once the current message has been handled.
    void EndDialog(INT_PTR nResult);

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Returns TRUE to let the system put the focus on the first control. The base centres a
    // dialog that has an owner over that owner.
    virtual BOOL OnInitDialog();
    virtual void OnOK() { EndDialog(IDOK); }
    // Offered every message of the modal loop before the window it is aimed at (and that
    // window's ancestors) sees it: for keys that belong to the whole window, such as moving the
    // focus between its parts. TRUE when taken.
    virtual BOOL PreTranslateBeforeChildren(MSG*) { return FALSE; }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    // Sends IDOK and IDCANCEL clicks (and the same commands from keys or menus) to OnOK and OnCancel.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    UINT m_nIDTemplate;
    HWND m_hWndParent;

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void RunModalLoop();

    bool m_bEndModal = false;
    bool m_bInModalLoop = false;
    INT_PTR m_nModalResult = -1;
};

} // namespace tavoro
