#include "platform/ModulePath.h"
#include "app/QuillamApp.h"

#include <commctrl.h>

#include "platform/Settings.h"
#include "platform/SingleInstance.h"
#include "browser/BrowserHost.h"
#include "browser/OleInit.h"
#include "mainwnd/QuillamDlg.h"

namespace tavoro {

CQuillamApp theApp;

int CQuillamApp::Run(HINSTANCE hInstance, const wchar_t* pszCmdLine) {
    m_hInstance = hInstance;
    m_strCmdLine = pszCmdLine != nullptr ? pszCmdLine : L"";
    m_strExeName = GetInstanceName();
    InitInstance();
    return ExitInstance();
}

BOOL CQuillamApp::InitInstance() {
    SetLastError(ERROR_SUCCESS);
    HANDLE hSemaphore = CreateSemaphoreW(nullptr, 1, 1, m_strExeName.c_str());
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(hSemaphore);
        if (HWND hWnd = FindInstanceWindow(m_strExeName)) {
            ActivateInstanceWindow(hWnd);
        }
        return FALSE;
    }
    // Any other failure to create it counts as no other instance: start normally.
    m_hInstanceSemaphore = hSemaphore;

    INITCOMMONCONTROLSEX icc{};
    icc.dwSize = sizeof(icc);
    icc.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&icc);
    // Without OLE the browser window stays empty and the rest of the program works.
    COleInitializer ole;
    CBrowserHost::RegisterWindowClass();

    CQuillamDlg dlg({m_strExeName, m_strCmdLine, ResolveSkinPath(GetModuleDirectory())});
    dlg.DoModal();
    return FALSE;
}

} // namespace tavoro
