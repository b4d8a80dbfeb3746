#include "fw/Dialog.h"

#include "fw/CreationCatcher.h"

namespace tavoro {

namespace {

// The first owner up the parent chain that is a top-level window: a child cannot be disabled
// on its own behalf while its frame stays usable.
HWND TopLevelOwner(HWND hWnd) {
    while (hWnd != nullptr && (GetWindowLongPtrW(hWnd, GWL_STYLE) & WS_CHILD) != 0) {
        hWnd = GetParent(hWnd);
    }
    return hWnd;
}

void ShowNow(HWND hWnd) {
    ShowWindow(hWnd, SW_SHOWNORMAL);
    UpdateWindow(hWnd);
}

} // namespace

INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT msg, WPARAM, LPARAM lParam) {
    // The object normally answers WM_INITDIALOG before the dialog procedure is asked. Should
    // the creation hook have missed the window, take it over here, late but working.
    if (msg == WM_INITDIALOG) {
        auto* pDialog = reinterpret_cast<CDialog*>(lParam);
        try {
            if (pDialog != nullptr && pDialog->m_hWnd == nullptr && pDialog->SubclassWindow(hWnd)) {
                return pDialog->OnInitDialog();
            }
        } catch (...) {
            LogUnhandledException("dialog initialisation");
        }
    }
    return FALSE;
}

INT_PTR CDialog::DoModal() {
    if (m_hWnd != nullptr) {
        return -1;
    }
    HWND hOwner = TopLevelOwner(m_hWndParent);
    // Disabled before the dialog exists, so nothing can reach the owner in between.
    bool bEnableOwner = false;
    if (hOwner != nullptr && hOwner != GetDesktopWindow() && IsWindowEnabled(hOwner)) {
        EnableWindow(hOwner, FALSE);
        bEnableOwner = true;
    }
    m_bEndModal = false;
    m_nModalResult = -1;

    HWND hWnd = nullptr;
    {
        CCreationCatcher catcher(this, true);
        hWnd = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(m_nIDTemplate), hOwner,
                                  &DialogProc, reinterpret_cast<LPARAM>(this));
    }
    if (hWnd != nullptr && m_hWnd == hWnd) {
        m_bInModalLoop = true;
        RunModalLoop();
        m_bInModalLoop = false;
    }
    // The owner is enabled and activated before the dialog is hidden: hiding the active
    // window activates another one, and a still-disabled owner would be passed over for some
    // other program's window.
    if (bEnableOwner) {
        EnableWindow(hOwner, TRUE);
    }
    if (hOwner != nullptr && hWnd != nullptr && GetActiveWindow() == hWnd) {
        SetActiveWindow(hOwner);
    }
    if (hWnd != nullptr && IsWindow(hWnd)) {
        SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    }
    if (hWnd != nullptr && IsWindow(hWnd)) {
        ::DestroyWindow(hWnd);
    }
    return hWnd != nullptr ? m_nModalResult : -1;
}

void CDialog::RunModalLoop() {
    HWND hWnd = m_hWnd;
    // A dialog that is hidden when the loop starts is shown once the queue first runs dry (or
    // on the first key or caret message): a hidden start hides it again from its paint.
    bool bShowOnIdle = (GetWindowLongPtrW(hWnd, GWL_STYLE) & WS_VISIBLE) == 0;
    if (!bShowOnIdle) {
        // A shown dialog and its controls paint before the work queued while it was created
        // (an embedded control's first page, what its initialisation posted): paint messages
        // would otherwise wait behind all of it.
        RedrawWindow(hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    MSG msg{};
    while (!m_bEndModal && m_hWnd == hWnd) {
        if (bShowOnIdle && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            bShowOnIdle = false;
            ShowNow(hWnd);
            continue;
        }
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // The quit belongs to the outermost loop: leave, and let it see the quit too.
            PostQuitMessage(int(msg.wParam));
            m_nModalResult = -1;
            break;
        }
        if (got == -1) {
            break;
        }
        if (bShowOnIdle && (msg.message == 0x0118 /* caret blink timer */ || msg.message == WM_SYSKEYDOWN)) {
            bShowOnIdle = false;
            ShowNow(hWnd);
        }
        bool taken = false;
        try {
            taken = PreTranslateBeforeChildren(&msg) || WalkPreTranslateTree(hWnd, &msg);
        } catch (...) {
            // The message still gets its ordinary processing: a paint that is never
            // dispatched would come back for ever.
            LogUnhandledException("modal loop");
        }
        if (!taken && !(IsWindow(hWnd) && IsDialogMessageW(hWnd, &msg))) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

void CDialog::EndDialog(INT_PTR nResult) {
    m_nModalResult = nResult;
    m_bEndModal = true;
    // Wakes a loop that is waiting for a message, should the caller not run inside one.
    if (m_hWnd != nullptr) {
        PostMessageW(m_hWnd, WM_NULL, 0, 0);
    }
}

LRESULT CDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        return OnInitDialog();
    }
    if (msg == WM_DESTROY && m_bInModalLoop) {
        // Destroyed from outside while the loop may be waiting for a message (one sent from
        // another thread is handled inside that wait): wake it, so it sees the window gone.
        PostMessageW(nullptr, WM_NULL, 0, 0);
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

BOOL CDialog::OnInitDialog() {
    if (GetWindow(m_hWnd, GW_OWNER) != nullptr) {
        CenterWindow();
    }
    return TRUE;
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A control reports a click with code 0; menus and keys send the command with no control.
    if (HIWORD(wParam) != BN_CLICKED && lParam != 0) {
        return FALSE;
    }
    switch (LOWORD(wParam)) {
    case IDOK:
        OnOK();
        return TRUE;
    case IDCANCEL:
        OnCancel();
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace tavoro
