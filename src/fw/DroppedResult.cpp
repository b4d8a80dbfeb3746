#include "fw/DroppedResult.h"

#include <cstdio>

namespace tavoro {

HRESULT LogIfFailed(const char* pszCall, HRESULT hr) noexcept {
    if (FAILED(hr)) {
        char text[256];
        std::snprintf(text, sizeof(text), "Tavoro: %s failed: 0x%08lX\n", pszCall != nullptr ? pszCall : "?",
                      static_cast<unsigned long>(hr));
        OutputDebugStringA(text);
    }
    return hr;
}

LONG LogIfFailedWin32(const char* pszCall, LONG nError) noexcept {
    if (nError != ERROR_SUCCESS) {
        LogIfFailed(pszCall, HRESULT_FROM_WIN32(static_cast<DWORD>(nError)));
    }
    return nError;
}

} // namespace tavoro
