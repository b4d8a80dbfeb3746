#include "fw/DroppedResult.h"

#include <cwchar>
#include <iterator>

namespace tavoro {

HRESULT LogIfFailed(const char* pszCall, HRESULT hr) noexcept {
    if (FAILED(hr)) {
        // The call names are ASCII literals; widened as they are.
        wchar_t text[256];
        std::swprintf(text, std::size(text), L"Tavoro: %hs failed: 0x%08lX\n", pszCall != nullptr ? pszCall : "?",
                      static_cast<unsigned long>(hr));
        OutputDebugStringW(text);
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
