#include "platform/Settings.h"

#include <windows.h>

#include <optional>
#include <vector>

#include "core/IniFile.h"
#include "core/StartupRules.h"
#include "fw/Handle.h"
#include "platform/FilePath.h"
#include "platform/WideString.h"

namespace tavoro {

namespace {

// The settings file's single-byte text is in the system's ANSI code page, as the platform's
// own profile reader takes it.
std::u16string DecodeAnsiCodePage(std::string_view bytes) { return DecodeCodePage(CP_ACP, bytes); }

// The file's first kSettingsReadSize bytes (all of a smaller file), or nothing when it is
// missing or cannot be read. A larger file is read only that far: its first 64 KB count.
std::optional<std::vector<std::uint8_t>> ReadSettingsHead(const std::wstring& path) {
    const CFileHandle file(CreateFileW(ToExtendedLengthPath(path).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> result;
    std::vector<std::uint8_t> bytes(kSettingsReadSize);
    std::size_t done = 0;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), bytes.data() + done, DWORD(bytes.size() - done), &read, nullptr)) {
            break;
        }
        done += read;
        if (read == 0 || done == bytes.size()) {
            bytes.resize(done);
            result = std::move(bytes);
            break;
        }
    }
    return result;
}

} // namespace

std::wstring CIniFile::ReadString(const std::wstring& section, const std::wstring& key,
                                  const std::wstring& defaultValue) const {
    std::optional<std::u16string> text;
    if (auto bytes = ReadSettingsHead(m_strPath)) {
        text = DecodeSettingsFile(*bytes, &DecodeAnsiCodePage);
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
    // Only the existence of the settings file is tested, not that of the skin. It is looked
    // for at any path length: a finder that gives up beyond 259 characters would silently drop
    // the settings of a program installed in a deep folder.
    WIN32_FIND_DATAW found;
    if (const CFindHandle find(FindFirstFileW(ToExtendedLengthPath(settingsPath).c_str(), &found)); find) {
        CIniFile ini;
        ini.SetPath(settingsPath);
        configuredName = ToU16(ini.ReadString(L"Main", L"Skin", L"main"));
    }
    return ToWide(SkinPathOf(dir, configuredName));
}

} // namespace tavoro
