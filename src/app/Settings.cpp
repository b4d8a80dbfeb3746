#include "app/Settings.h"

#include <windows.h>

#include <climits>
#include <optional>
#include <vector>

#include "app/SingleInstance.h"
#include "core/IniFile.h"
#include "core/StartupRules.h"
#include "fw/WideString.h"

namespace tavoro {

namespace {

// The settings file's single-byte text is in the system's ANSI code page, as the platform's
// own profile reader takes it.
std::u16string DecodeAnsiCodePage(std::string_view bytes) { return DecodeCodePage(CP_ACP, bytes); }

// The whole file, or nothing when it is missing, unreadable or beyond the size limit.
std::optional<std::vector<std::uint8_t>> ReadSmallFile(const std::wstring& path) {
    HANDLE hFile =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> result;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(hFile, &size) && size.QuadPart >= 0 &&
        std::uint64_t(size.QuadPart) <= kMaxSettingsFileSize) {
        std::vector<std::uint8_t> bytes(size_t(size.QuadPart));
        DWORD read = 0;
        if (bytes.empty() || ReadFile(hFile, bytes.data(), DWORD(bytes.size()), &read, nullptr)) {
            bytes.resize(read);
            result = std::move(bytes);
        }
    }
    CloseHandle(hFile);
    return result;
}

} // namespace

std::wstring GetModuleDirectory() {
    return ToWide(ModuleDirectoryOf(ToU16(GetModuleFileNameString())));
}

std::wstring CIniFile::ReadString(const std::wstring& section, const std::wstring& key,
                                  const std::wstring& defaultValue) const {
    std::optional<std::u16string> text;
    if (auto bytes = ReadSmallFile(m_strPath)) {
        text = DecodeProfileText(*bytes, &DecodeAnsiCodePage);
    }
    std::optional<std::u16string_view> view;
    if (text) {
        view = *text;
    }
    return ToWide(ReadProfileString(view, ToU16(section), ToU16(key), ToU16(defaultValue)));
}

std::wstring ResolveSkinPath(const std::wstring& moduleDirectory) {
    const std::u16string dir = ToU16(moduleDirectory);
    const std::wstring settingsPath = ToWide(SettingsPathOf(dir));
    std::optional<std::u16string> configuredName;
    // Only the existence of the settings file is tested, not that of the skin.
    if (IsSearchablePath(ToU16(settingsPath))) {
        WIN32_FIND_DATAW found;
        HANDLE hFind = FindFirstFileW(settingsPath.c_str(), &found);
        if (hFind != INVALID_HANDLE_VALUE) {
            FindClose(hFind);
            CIniFile ini;
            ini.SetPath(settingsPath);
            configuredName = ToU16(ini.ReadString(L"Main", L"Skin", L"main"));
        }
    }
    return ToWide(SkinPathOf(dir, configuredName));
}

} // namespace tavoro
