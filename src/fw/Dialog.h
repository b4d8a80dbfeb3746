// A modal dialog from a dialog template in the executable's resources.
#pragma once

#include "fw/Wnd.h"

namespace tavoro {

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, HWND hParent = nullptr)
        : m_nIDTemplate(nIDTemplate), m_hWndParent(hParent) {}

    // Runs the dialog until EndDialog; returns its result, or -1 when it could not be created.
    // The object handles the window's messages from its creation (WM_CREATE included).
    INT_PTR DoModal();
    void EndDialog(INT_PTR nResult) const { ::EndDialog(m_hWnd, nResult); }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Returns TRUE to let the system put the focus on the first control. The base centres a
    // dialog that has an owner over that owner.
    virtual BOOL OnInitDialog();
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    // Sends IDOK and IDCANCEL clicks (and the same commands from keys or menus) to OnOK and OnCancel.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    UINT m_nIDTemplate;
    HWND m_hWndParent;

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK CreationHook(int nCode, WPARAM wParam, LPARAM lParam);
};

} // namespace tavoro
