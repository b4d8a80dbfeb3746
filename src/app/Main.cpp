#include <windows.h>

#include <cstdlib>

#include "app/QuillamApp.h"
#include "fw/Wnd.h"

// libstdc++'s default terminate handler prints the exception's demangled type to a console this
// window program does not have, and links the whole demangler in for it. Ending the same way
// without the message keeps both out of the executable.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
    std::abort();
}
} // namespace __gnu_cxx

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, PWSTR pszCmdLine, int) {
    // The window procedures catch their own; this catches what start-up throws outside them.
    try {
        return tavoro::theApp.Run(hInstance, pszCmdLine);
    } catch (...) {
        tavoro::LogUnhandledException("start-up");
        return 1;
    }
}
