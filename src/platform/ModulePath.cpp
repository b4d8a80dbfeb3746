#include "platform/ModulePath.h"

#include <windows.h>

#include <vector>

#include "core/StartupRules.h"
#include "platform/WideString.h"

namespace tavoro {

std::wstring GetModuleFileNameString() {
    // Grow the buffer until the path fits: a cut path would name another instance and folder.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0) {
            return {};
        }
        if (n < buffer.size()) {
            return std::wstring(buffer.data(), n);
        }
        if (buffer.size() >= 32768) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring GetModuleDirectory() {
    return ToWide(ModuleDirectoryOf(ToU16(GetModuleFileNameString())));
}

} // namespace tavoro
