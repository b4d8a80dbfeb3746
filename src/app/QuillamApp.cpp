#include "app/QuillamApp.h"

#include <commctrl.h>
#include <shlwapi.h>

#include "browser/BrowserFeatures.h"
#include "browser/BrowserHost.h"
#include "browser/OleInit.h"
#include "core/StartupRules.h"
#include "fw/DroppedResult.h"
#include "platform/ModulePath.h"
#include "platform/RunAtStartupRegistry.h"
#include "platform/Settings.h"
#include "platform/SingleInstance.h"
#include "platform/WideString.h"

namespace tavoro {

CQuillamApp theApp;

CQuillamDlgStartup MakeDialogStartup(std::wstring strInstanceName, std::wstring strCmdLine,
                                     std::wstring strSkinPath) {
    CQuillamDlgStartup startup;
    startup.bHiddenStart = IsHiddenStartCommandLine(ToU16(strCmdLine), &IsCrtSpace);
    startup.strInstanceName = std::move(strInstanceName);
    startup.strCmdLine = std::move(strCmdLine);
    startup.strSkinPath = std::move(strSkinPath);
    startup.showMessage = [](HWND hOwner, const std::wstring& text) {
        MessageBoxW(hOwner, text.c_str(), L"Tavoro", MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
    };
    return startup;
}

int CQuillamApp::Run(HINSTANCE hInstance, const wchar_t* pszCmdLine) {
    m_hInstance = hInstance;
    m_strCmdLine = pszCmdLine != nullptr ? pszCmdLine : L"";
    m_strExeName = GetInstanceName();
    InitInstance();
    return ExitInstance();
}

BOOL CQuillamApp::InitInstance() {
    const bool bHiddenStart = IsHiddenStartCommandLine(ToU16(m_strCmdLine), &IsCrtSpace);
    // A second try only when the instance that held the semaphore ended while this one waited
    // for its window (a quick restart): then this one is the program.
    for (int nTry = 0;; ++nTry) {
        DWORD error = ERROR_SUCCESS;
        const InstanceSemaphore semaphore = CreateInstanceSemaphore(m_strExeName, m_instanceSemaphore, error);
        const StartAction action = DecideStartAction(semaphore, bHiddenStart);
        if (action == StartAction::endQuietly) {
            return FALSE;
        }
        if (action == StartAction::activateInstance) {
            // The first instance may still be starting (a double click while the log-on start loads).
            if (HWND hWnd = WaitForInstanceWindow(m_strExeName, kInstanceWindowWaitMs, kInstanceWindowPollMs)) {
                ActivateInstanceWindow(hWnd);
                return FALSE;
            }
            if (nTry < 2 && !InstanceSemaphoreExists(m_strExeName)) {
                continue;
            }
            return FALSE;
        }
        if (action == StartAction::runAsFirstAndLog) {
            LogIfFailedWin32("CreateSemaphoreW for the single instance", LONG(error));
        }
        break;
    }

    INITCOMMONCONTROLSEX icc{};
    icc.dwSize = sizeof(icc);
    icc.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&icc);
    // Without OLE the browser window stays empty and the rest of the program works.
    COleInitializer ole;
    CBrowserHost::RegisterWindowClass();
    {
        // Before the dialog creates the control, which reads these once.
        const std::wstring modulePath = GetModuleFileNameString();
        CWin32Registry registry;
        PrepareBrowserControl(registry, PathFindFileNameW(modulePath.c_str()));
    }

    // The dialog's run-at-log-on item works on the machine's registry and this executable.
    CQuillamDlg dlg(MakeDialogStartup(m_strExeName, m_strCmdLine, ResolveSkinPath(GetModuleDirectory())));
    dlg.DoModal();
    return FALSE;
}

} // namespace tavoro
