#include "browser/BrowserFeatures.h"

#include <windows.h>
#include <urlmon.h>

#include "core/BrowserFeatures.h"
#include "fw/DroppedResult.h"
#include "platform/WideString.h"

namespace tavoro {

void PrepareBrowserControl(IRegistry& registry, const std::wstring& exeFileName) {
    ApplyBrowserFeatures(registry, ToU16(exeFileName));

    // From the control's own library, loaded here a moment before the control loads it anyway:
    // the program links no more system libraries than it needs at start.
    using SetFeatureFn = HRESULT(WINAPI*)(INTERNETFEATURELIST, DWORD, BOOL);
    HMODULE urlmon = LoadLibraryW(L"urlmon.dll");
    const auto setFeature = urlmon != nullptr ? reinterpret_cast<SetFeatureFn>(reinterpret_cast<void*>(
                                                    GetProcAddress(urlmon, "CoInternetSetFeatureEnabled")))
                                              : nullptr;
    if (setFeature == nullptr) {
        LogIfFailed("CoInternetSetFeatureEnabled: not found", HRESULT_FROM_WIN32(GetLastError()));
        return;
    }
    LogIfFailed("CoInternetSetFeatureEnabled(FEATURE_DISABLE_NAVIGATION_SOUNDS)",
                setFeature(FEATURE_DISABLE_NAVIGATION_SOUNDS, SET_FEATURE_ON_PROCESS, TRUE));
}

} // namespace tavoro
