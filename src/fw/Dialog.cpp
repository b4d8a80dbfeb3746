#include "fw/Dialog.h"

#include <cwchar>

namespace tavoro {

namespace {

// The dialog being created on this thread, and the hook that catches its window. The window
// is taken over the moment it exists, so WM_NCCREATE and WM_CREATE reach the object, which a
// dialog procedure never sees.
thread_local CDialog* t_pPendingDialog = nullptr;
thread_local HHOOK t_hCreationHook = nullptr;

bool IsDialogClass(HWND hWnd) {
    wchar_t name[16] = {};
    return GetClassNameW(hWnd, name, 16) > 0 && std::wcscmp(name, L"#32770") == 0;
}

} // namespace

LRESULT CALLBACK CDialog::CreationHook(int nCode, WPARAM wParam, LPARAM lParam) {
    if (nCode == HCBT_CREATEWND && t_pPendingDialog != nullptr) {
        HWND hWnd = reinterpret_cast<HWND>(wParam);
        if (IsDialogClass(hWnd)) {
            CDialog* pDialog = t_pPendingDialog;
            t_pPendingDialog = nullptr;
            pDialog->SubclassWindow(hWnd);
        }
    }
    return CallNextHookEx(t_hCreationHook, nCode, wParam, lParam);
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT msg, WPARAM, LPARAM lParam) {
    // The object normally answers WM_INITDIALOG before the dialog procedure is asked. Should
    // the creation hook have missed the window, take it over here, late but working.
    if (msg == WM_INITDIALOG) {
        auto* pDialog = reinterpret_cast<CDialog*>(lParam);
        if (pDialog != nullptr && pDialog->m_hWnd == nullptr && pDialog->SubclassWindow(hWnd)) {
            return pDialog->OnInitDialog();
        }
    }
    return FALSE;
}

INT_PTR CDialog::DoModal() {
    // Dialogs nest (an About box over the main window): keep the outer one's state.
    CDialog* const pOuterPending = t_pPendingDialog;
    const HHOOK hOuterHook = t_hCreationHook;
    t_pPendingDialog = this;
    t_hCreationHook = SetWindowsHookExW(WH_CBT, &CreationHook, nullptr, GetCurrentThreadId());

    INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(m_nIDTemplate), m_hWndParent,
                                     &DialogProc, reinterpret_cast<LPARAM>(this));

    if (t_hCreationHook != nullptr) {
        UnhookWindowsHookEx(t_hCreationHook);
    }
    t_pPendingDialog = pOuterPending;
    t_hCreationHook = hOuterHook;
    return result;
}

LRESULT CDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        return OnInitDialog();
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
