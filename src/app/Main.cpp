#include <windows.h>

#include "app/QuillamApp.h"

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, PWSTR pszCmdLine, int) {
    return tavoro::theApp.Run(hInstance, pszCmdLine);
}
