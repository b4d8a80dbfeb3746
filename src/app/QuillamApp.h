// The application object: start-up, the single-instance rule and the one modal run.
#pragma once

#include <windows.h>

#include <string>

#include "fw/Handle.h"
#include "mainwnd/QuillamDlg.h"

namespace tavoro {

// The main dialog's start-up facts for a process started with this command line: the
// hidden-start flag is worked out here, once.
CQuillamDlgStartup MakeDialogStartup(std::wstring strInstanceName, std::wstring strCmdLine,
                                     std::wstring strSkinPath);

class CQuillamApp {
public:
    // Runs the program: records the start-up facts, then InitInstance and ExitInstance.
    int Run(HINSTANCE hInstance, const wchar_t* pszCmdLine);

    // Always FALSE: the main dialog's modal run is the whole life of the program, and a second
    // instance only activates the first one.
    BOOL InitInstance();
    int ExitInstance() { return 0; }

    HINSTANCE m_hInstance = nullptr;
    // The executable's base name: it names the instance semaphore and the instance property.
    std::wstring m_strExeName;
    // The command line after the program name, as the system gave it.
    std::wstring m_strCmdLine;

private:
    // Held open, never waited on, for the life of the process: only its existence matters.
    CHandle m_instanceSemaphore;
};

extern CQuillamApp theApp;

} // namespace tavoro
