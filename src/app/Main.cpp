#include <windows.h>

#include "app/QuillamApp.h"
#include "fw/Wnd.h"

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, PWSTR pszCmdLine, int) {
    // The window procedures catch their own; this catches what start-up throws outside them.
    try {
        return tavoro::theApp.Run(hInstance, pszCmdLine);
    } catch (...) {
        tavoro::LogUnhandledException("start-up");
        return 1;
    }
}
